#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace pc {

// A monochrome character-generator font of 256 glyphs in code page 437 order, 8 pixels wide.
// Row y of glyph c is one byte, bit 7 the leftmost pixel. Pure data: loading it from a font
// file is the run-time layer's job (runtime/fonts.h).
struct Font {
  int height = 0;                  // 8, 14 or 16
  std::vector<std::uint8_t> rows;  // 256 * height bytes
  std::uint8_t row(std::uint8_t code, int y) const {
    return (y >= 0 && y < height) ? rows[std::size_t(code) * std::size_t(height) + std::size_t(y)] : 0;
  }
};

// The three ROM fonts an adapter needs: 8x8, 8x14 and 8x16.
struct FontSet {
  Font font8;
  Font font14;
  Font font16;
  const Font& forHeight(int h) const { return h >= 16 ? font16 : h >= 14 ? font14 : font8; }
};

}  // namespace pc
