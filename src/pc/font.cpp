/*
 * Hands out the three character fonts, checked to be full, from a set given at the start or made
 * on the first call of fonts(). A set is stored only after the check, and once stored it is not
 * replaced. The shared mutex guards both steps across copies.
 */
#include "pc/font.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace pc {

namespace {

void checkFull(const FontSet& fonts) {
  for (const auto& [font, height] :
       {std::pair{&fonts.font8, 8}, std::pair{&fonts.font14, 14}, std::pair{&fonts.font16, 16}}) {
    if (font->height != height || font->rows.size() != 256 * std::size_t(height)) {
      throw std::invalid_argument("video adapter: the 8x" + std::to_string(height) +
                                  " font is not a full font of 256 glyphs");
    }
  }
}

}  // namespace

FontSource::FontSource(std::shared_ptr<const FontSet> fonts) : shared_(std::make_shared<Shared>()) {
  if (!fonts) throw std::invalid_argument("video adapter: no fonts given");
  checkFull(*fonts);
  shared_->fonts = std::move(fonts);
}

FontSource::FontSource(Maker make) : shared_(std::make_shared<Shared>()) {
  if (!make) throw std::invalid_argument("video adapter: no fonts given");
  shared_->make = std::move(make);
}

const FontSet& FontSource::fonts() const {
  // Held while make runs, so a second caller waits for the set instead of making another; make
  // must not call back into this source.
  const std::lock_guard lock(shared_->mutex);
  if (!shared_->fonts) {
    std::shared_ptr<const FontSet> fonts = shared_->make();
    if (!fonts) throw std::invalid_argument("video adapter: the fonts could not be made");
    checkFull(*fonts);
    shared_->fonts = std::move(fonts);
  }
  return *shared_->fonts;
}

const FontSet* FontSource::made() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->fonts.get();
}

bool FontSource::sameAs(const FontSource& other) const {
  if (shared_ == other.shared_) return true;
  // Two separate sources that have made nothing yet count as different.
  const FontSet* mine = made();
  return mine && mine == other.made();
}

}  // namespace pc
