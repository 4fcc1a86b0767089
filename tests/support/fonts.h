#pragma once
// Fonts for an emulated PC under test, so that no test needs the PC font files.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "pc/font.h"

namespace dvtest {

// The three fonts at their heights with every glyph empty: for tests that read the screen as
// text and never look at a glyph's pixels.
inline std::shared_ptr<const pc::FontSet> BlankFonts() {
  auto fonts = std::make_shared<pc::FontSet>();
  for (auto [font, h] : {std::pair{&fonts->font8, 8}, {&fonts->font14, 14}, {&fonts->font16, 16}})
    *font = pc::Font{h, std::vector<std::uint8_t>(std::size_t(256 * h))};
  return fonts;
}

// The three fonts with a glyph for every code that differs from row to row, from code to code
// and from font to font, so that a glyph drawn from the wrong row, code or font shows. As in
// the PC's fonts, the blank (20h) is empty, the full block (DBh) fills its cell and the lower
// half block (DCh) fills the cell's lower half. Made once and shared, like the PC's fonts.
inline std::shared_ptr<const pc::FontSet> DrawnFonts() {
  static const std::shared_ptr<const pc::FontSet> drawn = [] {
    auto fonts = std::make_shared<pc::FontSet>();
    for (auto [font, h] :
         {std::pair{&fonts->font8, 8}, {&fonts->font14, 14}, {&fonts->font16, 16}}) {
      *font = pc::Font{h, std::vector<std::uint8_t>(std::size_t(256 * h))};
      for (int code = 0; code < 256; ++code) {
        for (int y = 0; y < h; ++y) {
          std::uint8_t bits = std::uint8_t((code * 37 + y * 11 + h) ^ (y * 0x49));
          if (bits == 0) bits = 0x81;  // ink in every row
          if (code == 0x20) bits = 0;
          if (code == 0xDB) bits = 0xFF;
          if (code == 0xDC) bits = y >= h / 2 ? 0xFF : 0;
          font->rows[std::size_t(code * h + y)] = bits;
        }
      }
    }
    return fonts;
  }();
  return drawn;
}

}  // namespace dvtest
