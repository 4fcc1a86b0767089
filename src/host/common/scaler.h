#pragma once
// The adapter's frame as the window and the web page show it: each pixel repeated `scale`
// times across, and down the screen either the same (square pixels) or stretched to a 4:3
// picture as a monitor showed every mode.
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

// Scales a frame to DisplaySize. Rows that fall on the boundary of two source rows in a
// stretch get a blend of both in proportion to their overlap, so every line keeps its weight
// and text stays even; all others are exact copies.
imaging::Image ScaleFrame(const pc::Frame& frame, int scale, bool aspect);

}  // namespace host
