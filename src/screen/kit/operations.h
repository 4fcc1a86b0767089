#pragma once
#include <cstdint>
#include <cstdio>

#include "screen/kit/kit.h"
#include "show/state.h"

namespace kit {

using runtime::Text;

// The five operations of the picture kit; each returns a kit status.
std::int16_t SetDisplay(Kit& kit, std::int16_t code);
std::int16_t SetDisplayMode(Kit& kit, std::int16_t mode);
std::int16_t ReadLibraryPalette(Kit& kit, std::int16_t code, const Text& library,
                                const Text& picture, show::PaletteWords& palette);
std::int16_t ApplyPalette(Kit& kit, const show::PaletteWords& palette);
std::int16_t ShowLibraryPicture(Kit& kit, const Text& library, const Text& picture,
                                std::int16_t x, std::int16_t y, std::int16_t page);

// The library's name key of a picture name: upper case, stem padded with blanks to 8.
Text NameKey(const Text& name);
// Walks the open library from its start to the entry of `picture`; on 0 the file stands at
// the first byte of the picture's data.
std::int16_t FindLibraryEntry(std::FILE* library, const Text& picture);

}  // namespace kit
