#include "runtime/fonts.h"

#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>

#ifdef __EMSCRIPTEN__
#include "runtime/font_file.h"
#else
#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "pc/cp437.h"
#endif

namespace runtime {

#ifdef __EMSCRIPTEN__

std::shared_ptr<const pc::FontSet> LoadPcFontsFrom(const std::filesystem::path& directory) {
  return ReadFontFile(directory / kPrebuiltFontName);
}

#else

namespace {

constexpr const char* kPackageHint = "install the Debian package \"fonts-pc\"";

// FreeType's functions, from the library opened when the fonts are first rendered rather than
// when the program starts: a run that draws no glyph never loads FreeType and the libraries it
// needs (loading them was a third of what an empty start cost).
struct FreeType {
  decltype(&FT_Init_FreeType) initFreeType;
  decltype(&FT_Done_FreeType) doneFreeType;
  decltype(&FT_New_Face) newFace;
  decltype(&FT_Done_Face) doneFace;
  decltype(&FT_Set_Pixel_Sizes) setPixelSizes;
  decltype(&FT_Get_Char_Index) getCharIndex;
  decltype(&FT_Load_Glyph) loadGlyph;
};

// FreeType's library as Debian's libfreetype6 installs it (the name it has had since 2.0).
constexpr const char* kFreeTypeLibrary = "libfreetype.so.6";

FreeType openFreeType() {
  void* library = ::dlopen(kFreeTypeLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    throw FontError(std::string("the FreeType library cannot be opened (") +
                    (why ? why : kFreeTypeLibrary) +
                    "): install the Debian package \"libfreetype6\"");
  }
  // Kept open for the rest of the run: the fonts are rendered once.
  auto symbol = [library](auto& function, const char* name) {
    void* address = ::dlsym(library, name);
    if (!address) {
      throw FontError(std::string("the FreeType library ") + kFreeTypeLibrary + " lacks " + name);
    }
    function = reinterpret_cast<std::remove_reference_t<decltype(function)> >(address);
  };
  FreeType ft{};
  symbol(ft.initFreeType, "FT_Init_FreeType");
  symbol(ft.doneFreeType, "FT_Done_FreeType");
  symbol(ft.newFace, "FT_New_Face");
  symbol(ft.doneFace, "FT_Done_Face");
  symbol(ft.setPixelSizes, "FT_Set_Pixel_Sizes");
  symbol(ft.getCharIndex, "FT_Get_Char_Index");
  symbol(ft.loadGlyph, "FT_Load_Glyph");
  return ft;
}

// Opened on first use; an open that fails throws and is tried again on the next call.
const FreeType& freeType() {
  static const FreeType ft = openFreeType();
  return ft;
}

struct LibraryCloser {
  void operator()(FT_Library library) const { freeType().doneFreeType(library); }
};
struct FaceCloser {
  void operator()(FT_Face face) const { freeType().doneFace(face); }
};
using LibraryHandle = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;
using FaceHandle = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

// Renders one pixel font into a 256-glyph, 8-pixel-wide cell font of the given height.
//
// The faces are outlines drawn on a grid of whole pixels: one em holds (ascender - descender)
// pixel rows, and a face rendered at exactly that many pixels per em gives the ROM bitmaps
// pixel for pixel. Each glyph bitmap is placed by its top edge relative to the ascender, so a
// glyph that reaches from the ascender to the descender (the blocks, the vertical lines of the
// box-drawing set) fills the cell from its first row to its last.
pc::Font renderFont(FT_Library library, const std::filesystem::path& file, int cellHeight) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw FontError("font file " + file.string() + " not found: " + kPackageHint);
  }
  FT_Face rawFace = nullptr;
  if (freeType().newFace(library, file.c_str(), 0, &rawFace) != 0) {
    throw FontError("font file " + file.string() + " cannot be read as a font: " + kPackageHint);
  }
  FaceHandle face(rawFace);

  const long unitsPerEm = face->units_per_EM;
  const long emHeight = long(face->ascender) - long(face->descender);  // font units
  if (unitsPerEm <= 0 || emHeight <= 0) {
    throw FontError("font file " + file.string() + " has no usable metrics");
  }
  // Pixels per em so that ascender - descender spans exactly one cell, and then every glyph
  // must advance by exactly 8 pixels.
  const long ppem = (long(cellHeight) * unitsPerEm + emHeight / 2) / emHeight;
  if (ppem <= 0 || emHeight * ppem != long(cellHeight) * unitsPerEm ||
      long(face->max_advance_width) * ppem != 8 * unitsPerEm) {
    throw FontError("font file " + file.string() + " is not a pixel font of 8x" +
                    std::to_string(cellHeight) + " cells: " + kPackageHint);
  }
  if (freeType().setPixelSizes(face.get(), 0, FT_UInt(ppem)) != 0) {
    throw FontError("font file " + file.string() + " cannot be set to " + std::to_string(ppem) +
                    " pixels");
  }
  const long ascenderPixels = long(face->ascender) * ppem / unitsPerEm;

  pc::Font font;
  font.height = cellHeight;
  font.rows.assign(256 * std::size_t(cellHeight), 0);
  for (int code = 0; code < 256; ++code) {
    char32_t ch = pc::cp437ToUnicode(std::uint8_t(code));
    if (code == 0 || ch == U' ' || ch == 0xA0) continue;  // the blank glyphs
    FT_UInt index = freeType().getCharIndex(face.get(), FT_ULong(ch));
    if (index == 0) continue;  // the face lacks it: a blank cell
    if (freeType().loadGlyph(face.get(), index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
      throw FontError("font file " + file.string() + ": glyph for code " + std::to_string(code) +
                      " cannot be rendered");
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.rows > 0) {
      throw FontError("font file " + file.string() + " did not render to a monochrome bitmap");
    }
    for (unsigned by = 0; by < bitmap.rows; ++by) {
      const long y = ascenderPixels - slot->bitmap_top + long(by);
      if (y < 0 || y >= cellHeight) continue;
      // A negative pitch means the bitmap is stored bottom row first.
      const unsigned char* line =
          bitmap.pitch >= 0 ? bitmap.buffer + std::size_t(bitmap.pitch) * by
                            : bitmap.buffer + std::size_t(-bitmap.pitch) * (bitmap.rows - 1 - by);
      std::uint8_t bits = 0;
      for (unsigned bx = 0; bx < bitmap.width; ++bx) {
        if (((line[bx / 8] >> (7 - bx % 8)) & 1) == 0) continue;
        const long x = slot->bitmap_left + long(bx);
        if (x >= 0 && x < 8) bits |= std::uint8_t(0x80 >> x);
      }
      font.rows[std::size_t(code) * std::size_t(cellHeight) + std::size_t(y)] = bits;
    }
  }
  return font;
}

}  // namespace

std::shared_ptr<const pc::FontSet> LoadPcFontsFrom(const std::filesystem::path& directory) {
  FT_Library rawLibrary = nullptr;
  if (freeType().initFreeType(&rawLibrary) != 0) {
    throw FontError("the FreeType library cannot start");
  }
  LibraryHandle library(rawLibrary);
  auto set = std::make_shared<pc::FontSet>();
  set->font16 = renderFont(library.get(), directory / "Px_IBM_VGA8.ttf", 16);
  set->font14 = renderFont(library.get(), directory / "Px_IBM_EGA8.ttf", 14);
  set->font8 = renderFont(library.get(), directory / "Px_IBM_CGA.ttf", 8);
  return set;
}

#endif

std::shared_ptr<const pc::FontSet> LoadPcFonts() {
  // Rendered on first use; a failed load throws and is tried again on the next call.
  static const std::shared_ptr<const pc::FontSet> fonts = LoadPcFontsFrom(kPcFontDirectory);
  return fonts;
}

}  // namespace runtime
