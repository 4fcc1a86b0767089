#pragma once
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "pc/font.h"

namespace runtime {

// The PC ROM fonts, rendered from the pixel-exact TrueType faces of Debian's fonts-pc package
// (Px_IBM_VGA8.ttf for 8x16, Px_IBM_EGA8.ttf for 8x14, Px_IBM_CGA.ttf for 8x8) through FreeType
// to exact monochrome bitmaps, in code page 437 order. Loaded once and shared, on the first
// call (a run's machine calls it when it first needs a glyph: see Options::fonts).
// A missing font throws FontError with a message that names the package to install.
//
// In the web player there is no FreeType: the same bitmaps come from the prebuilt font file
// (runtime/font_file.h) that the native build wrote, which the page puts in kPcFontDirectory.
class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::shared_ptr<const pc::FontSet> LoadPcFonts();

#ifdef __EMSCRIPTEN__
// Where the web page puts the prebuilt font file, and its name.
inline constexpr const char* kPcFontDirectory = "/dvdemo";
inline constexpr const char* kPrebuiltFontName = "pcfonts.bin";
#else
// Where fonts-pc installs its faces.
inline constexpr const char* kPcFontDirectory = "/usr/share/fonts/pc";
#endif
// The same three fonts from another directory, rendered afresh on every call (not cached).
std::shared_ptr<const pc::FontSet> LoadPcFontsFrom(const std::filesystem::path& directory);

}  // namespace runtime
