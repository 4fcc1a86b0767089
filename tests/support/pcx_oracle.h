#pragma once
// A plain drawer of PCX pictures, to check the picture kit's against: what DrawPcxPicture
// must leave in video memory, worked out one decoded byte and one memory byte at a time, with
// none of the kit's batches, wide stores or decoding in place. Its rules:
//   - the image data decodes as PCX run-length codes (C0h and up: a run of the low six bits'
//     count of the next byte; below: the byte itself), runs going on across plane lines and
//     rows;
//   - each row is one plane line for each of the display's planes, in plane order, each of the
//     header's bytes a line; rows from y on, the rows at and below the screen's last neither
//     decoded nor drawn, rows above its top decoded and dropped;
//   - planar displays take a line's first (width x bits a pixel + 7) / 8 bytes (at most the
//     line's), from byte floor(x / 8) of the row on, the last through a mask when the width ends
//     inside it and the line holds it; CGA displays take the whole line from byte
//     floor(x / pixels a byte) of the row on;
//   - nothing is clipped at the sides: a line goes on into the memory after its row; bytes that
//     fall outside the memory are dropped, as are the rows of a page before the first;
//   - when the data ends inside the bytes a line draws, that line is left as it was and every
//     line before it stays drawn; when it ends in a line's bytes past them, the line is drawn;
//     either way the status is "read failed".
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "kit/operations.h"

namespace pc {
class VideoAdapter;
}

namespace dvtest {

// The video memory pictures are drawn into: the four planes of the 16-colour modes and the
// CGA memory of mode 04h, each the adapter's size.
struct VideoMemory {
  VideoMemory();
  std::array<std::vector<std::uint8_t>, 4> planes;
  std::vector<std::uint8_t> cga;
};

// The adapter's memory for `display`: the planes of a planar display (the CGA memory left as
// it is), or the CGA memory of a CGA one (the planes left as they are). The adapter is in the
// display's mode.
void ReadVideoMemory(pc::VideoAdapter& video, const kit::DisplayType& display, VideoMemory& memory);

// Draws `picture` (a PCX header and its image data, which may end early) at (x, y) of display
// page `page` into `memory`, as the kit draws it with `display` selected and its video mode in
// force, and returns the kit's status. `display` is a planar or a CGA one.
std::int16_t DrawPcxPlainly(const kit::DisplayType& display, std::span<const std::uint8_t> picture,
                            int x, int y, int page, VideoMemory& memory);

}  // namespace dvtest
