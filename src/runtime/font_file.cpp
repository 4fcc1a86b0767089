/*
 * Converts a font set to and from one flat byte string. Writer and reader both walk kHeights, so
 * its order is part of the format: changing it makes existing files unreadable. Reading checks the
 * signature, each height byte and the exact total length, and throws FontError rather than return
 * a partly filled set.
 */
#include "runtime/font_file.h"

#include <fstream>
#include <iterator>
#include <string>

#include "runtime/fonts.h"

namespace runtime {

namespace {

constexpr std::string_view kMagic = "DVFONTS1";
constexpr int kHeights[] = {8, 14, 16};

}  // namespace

std::string FontFileBytes(const pc::FontSet& fonts) {
  std::string bytes(kMagic);
  for (int height : kHeights) {
    const pc::Font& font = fonts.forHeight(height);
    bytes += char(height);
    bytes.append(reinterpret_cast<const char*>(font.rows.data()), font.rows.size());
  }
  return bytes;
}

std::shared_ptr<const pc::FontSet> FontsFromFileBytes(std::string_view bytes,
                                                      const std::string& name) {
  if (bytes.substr(0, kMagic.size()) != kMagic) {
    throw FontError(name + " is not a font file of the player (it does not start with " +
                    std::string(kMagic) + ")");
  }
  auto set = std::make_shared<pc::FontSet>();
  std::size_t at = kMagic.size();
  for (int height : kHeights) {
    // One byte per row for 256 glyphs: height 14 takes 3584 bytes, plus its height byte.
    const std::size_t size = 256 * std::size_t(height);
    // The order matters: the first test makes bytes[at] valid and keeps the unsigned subtraction
    // from wrapping.
    if (at >= bytes.size() || std::uint8_t(bytes[at]) != height || bytes.size() - at - 1 < size) {
      throw FontError(name + " is cut short or damaged: its 8x" + std::to_string(height) +
                      " font is missing");
    }
    pc::Font& font = height == 8 ? set->font8 : height == 14 ? set->font14 : set->font16;
    font.height = height;
    font.rows.assign(bytes.begin() + std::ptrdiff_t(at + 1),
                     bytes.begin() + std::ptrdiff_t(at + 1 + size));
    at += 1 + size;
  }
  // After all three fonts, at is 8 + 2049 + 3585 + 4097 = 9739, the only length accepted.
  if (at != bytes.size()) throw FontError(name + " has bytes after its last font");
  return set;
}

std::shared_ptr<const pc::FontSet> ReadFontFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FontError("font file " + path.string() + " not found");
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw FontError("font file " + path.string() + " cannot be read");
  return FontsFromFileBytes(bytes, "font file " + path.string());
}

}  // namespace runtime
