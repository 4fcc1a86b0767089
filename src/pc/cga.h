#pragma once
// The layout of CGA memory (B800h) in the 320 x 200 and 640 x 200 modes: the even pixel rows
// from offset 0, the odd rows from kCgaOddBank, 80 bytes a row, the leftmost pixel in the top
// bits of its byte. And the four colours of mode 04h.
#include <array>
#include <cstddef>

#include "pc/colours.h"

namespace pc {

inline constexpr std::size_t kCgaOddBank = 0x2000;
inline constexpr std::size_t kCgaBytesPerRow = 80;

// Where pixel row y (0-199) starts in CGA memory.
constexpr std::size_t cgaRowOffset(std::size_t y) {
  return (y & 1) * kCgaOddBank + (y >> 1) * kCgaBytesPerRow;
}

// The PC colours of pixel values 1 to 3 in the two palettes of mode 04h: palette 0 green,
// red and brown, palette 1 cyan, magenta and light grey; intensity adds 8 to each.
inline constexpr std::array<std::array<int, 3>, 2> kCgaPaletteColours = {{{2, 4, 6}, {3, 5, 7}}};

// What the four pixel values of mode 04h show for a palette (0 or 1) and a background value:
// its low four bits are the colour of pixel value 0, its bit 4 makes 1 to 3 intense.
constexpr std::array<Rgb, 4> cgaColours(int palette, int background) {
  const int intense = (background & 0x10) ? 8 : 0;
  const auto& chosen = kCgaPaletteColours[std::size_t(palette & 1)];
  return {kPcColours[std::size_t(background & 0xF)], kPcColours[std::size_t(chosen[0] + intense)],
          kPcColours[std::size_t(chosen[1] + intense)],
          kPcColours[std::size_t(chosen[2] + intense)]};
}

}  // namespace pc
