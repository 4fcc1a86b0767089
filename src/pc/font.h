#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pc {

// A monochrome character-generator font of 256 glyphs in code page 437 order, 8 pixels wide.
// Row y of glyph c is one byte, bit 7 the leftmost pixel. Pure data: loading it from a font
// file is the run-time layer's job (runtime/fonts.h).
struct Font {
  int height = 0;                  // 8, 14 or 16
  std::vector<std::uint8_t> rows;  // 256 * height bytes
  std::uint8_t row(std::uint8_t code, int y) const {
    return (y >= 0 && y < height) ? rows[std::size_t(code) * std::size_t(height) + std::size_t(y)]
                                  : 0;
  }
};

// The three ROM fonts an adapter needs: 8x8, 8x14 and 8x16.
struct FontSet {
  Font font8;
  Font font14;
  Font font16;
  const Font& forHeight(int h) const { return h >= 16 ? font16 : h >= 14 ? font14 : font8; }
};

// Where an adapter's fonts come from: a set made already, or one made the first time a glyph
// is needed. Making the fonts (rendering them from font files) costs far more than everything
// else a start of the program does, and a run that never puts a glyph on the screen (a show
// that stops at once, a run nobody sees or records in text mode) never needs them.
//
// Copies share one set: an adapter copied before the first glyph and the original make the
// fonts once between them, whichever asks first.
class FontSource {
 public:
  using Maker = std::function<std::shared_ptr<const FontSet>()>;

  // The fonts given. Throws std::invalid_argument when fonts is null or a font is not a full
  // 256-glyph font of its height.
  explicit FontSource(std::shared_ptr<const FontSet> fonts);
  // Fonts that `make` makes on first use. Throws std::invalid_argument when make is empty.
  explicit FontSource(Maker make);

  // The fonts, made now if they have not been. What `make` throws passes to the caller, and
  // the next call tries again; a set that is not full throws std::invalid_argument.
  const FontSet& fonts() const;
  // Whether both give the very same glyphs: the same source, or the same set made already.
  // Makes nothing.
  bool sameAs(const FontSource& other) const;

 private:
  struct Shared {
    std::mutex mutex;
    Maker make;
    std::shared_ptr<const FontSet> fonts;
  };
  const FontSet* made() const;
  std::shared_ptr<Shared> shared_;
};

}  // namespace pc
