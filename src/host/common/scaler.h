#pragma once
// The adapter's frame as the window and the web page show it: each pixel repeated `scale`
// times across, and down the screen either the same (square pixels) or stretched to a 4:3
// picture as a monitor showed every mode.
#include <cstdint>
#include <vector>

#include "imaging/png.h"
#include "pc/video.h"

namespace host {

struct DisplayGeometry {
  int width = 0;
  int height = 0;
};

// The size the window shows a frame at. Frames three or more times as wide as high (the
// 640 x 200 text screen of a CGA) are line-doubled, as the adapter scanned them twice.
DisplayGeometry DisplaySize(int frameWidth, int frameHeight, int scale, bool aspect);

// The scales the window offers, and the room a window's title bar and frame take beyond its
// picture.
inline constexpr int kLargestScale = 8;
inline constexpr int kDecorationHeight = 48;

// The largest scale (1 to kLargestScale) at which the largest picture of any mode (640 x 480,
// and so every mode, stretched or not) fits the usable screen `usable` with the window's title
// bar; 1 when even that does not fit.
int LargestFittingScale(DisplayGeometry usable, bool aspect);

// How a picture fills the room it is shown in: Sharp is the largest size that fits, keeping the
// picture's shape; Integer the largest whole multiple that fits.
enum class Scaling { Sharp, Integer };

// Where a frame goes in a room, and how it gets there: the frame is scaled by the whole number
// `wholeScale` (ScaleFrame), then, when the box is not that size, smoothly to the box. The box
// is centred in the room.
struct FramePlacement {
  int x = 0, y = 0, width = 0, height = 0;
  int wholeScale = 1;
  bool smooth() const;    // the box is not the whole-scaled frame's size
  DisplayGeometry whole;  // the whole-scaled frame's size
};

// The box of a frame of frameWidth x frameHeight in `room`. `exactScale` (1 or more) asks for
// that whole multiple whatever the room; 0 leaves it to `scaling`. A frame that does not fit
// at scale 1 (or at its exact scale) is shrunk smoothly to fit, keeping its shape.
//
// Sharp scaling scales by whole numbers to the smallest multiple at least the box's size, then
// down by the last fraction: within a PC pixel the scaled pixels are all one colour, so the
// smoothing only blends the one screen pixel on each boundary, and every PC pixel is k or
// k + 1 screen pixels wide, crisp in its middle.
FramePlacement PlaceFrame(int frameWidth, int frameHeight, DisplayGeometry room, bool aspect,
                          Scaling scaling, int exactScale);

// Scales a frame to DisplaySize. Rows that fall on the boundary of two source rows in a
// stretch get a blend of both in proportion to their overlap, so every line keeps its weight
// and text stays even; all others are exact copies.
imaging::Image ScaleFrame(const pc::Frame& frame, int scale, bool aspect);
// The same into `out`, whose pixels are kept when the size is the same (a video's frames).
void ScaleFrame(const pc::Frame& frame, int scale, bool aspect, imaging::Image& out);

// A picture of at most 256 colours: an index a pixel into `palette`.
struct PaletteImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;
  std::vector<pc::Rgb> palette;
};

// ScaleFrame's picture made from the colour indices of the frame: the frame's 16 colours come
// first, then each blend a stretch makes of two colours at one weight, so the picture has the
// same colours as ScaleFrame's; past 256 colours a blend takes the nearest one already in the
// palette. `out` is kept as for ScaleFrame.
void ScaleIndexed(const pc::IndexedFrame& frame, int scale, bool aspect, PaletteImage& out);

}  // namespace host
