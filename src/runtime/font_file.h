#pragma once
// The PC ROM fonts as one prebuilt bitmap file, for a player that has no FreeType (the web
// player): the native build renders the fonts once (runtime/fonts.h) and writes them here.
//
// The file: the 8 bytes "DVFONTS1", then the 8x8, 8x14 and 8x16 fonts, each as one byte of
// its height followed by its 256 glyphs of that many rows (a byte a row, bit 7 leftmost).
#include <filesystem>
#include <memory>
#include <string_view>

#include "pc/font.h"

namespace runtime {

// The bytes of the file for a font set.
std::string FontFileBytes(const pc::FontSet& fonts);
// A font set from the file's bytes; throws FontError (runtime/fonts.h) saying what is wrong.
std::shared_ptr<const pc::FontSet> FontsFromFileBytes(std::string_view bytes,
                                                      const std::string& name = "font file");
// Reads a font file; throws FontError.
std::shared_ptr<const pc::FontSet> ReadFontFile(const std::filesystem::path& path);

}  // namespace runtime
