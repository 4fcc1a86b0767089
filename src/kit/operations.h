#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "kit/kit.h"
#include "runtime/runtime.h"

namespace kit {

using runtime::Text;

// The five operations of the picture kit; each returns a kit status.
std::int16_t SetDisplay(Kit& kit, std::int16_t code);
std::int16_t SetDisplayMode(Kit& kit, std::int16_t mode);
std::int16_t ReadLibraryPalette(Kit& kit, std::int16_t code, const Text& library,
                                const Text& picture, kit::PaletteWords& palette);
std::int16_t ApplyPalette(Kit& kit, const kit::PaletteWords& palette);
std::int16_t ShowLibraryPicture(Kit& kit, const Text& library, const Text& picture, std::int16_t x,
                                std::int16_t y, std::int16_t page);

// Draws the PCX picture held in `picture` (its header and image data, which may end early) at
// (x, y) of display page `page`, as ShowLibraryPicture draws a library's picture, with the same
// statuses; it records no event.
std::int16_t DrawPcxPicture(Kit& kit, std::span<const std::uint8_t> picture, int x, int y,
                            int page);

// The library's name key of a picture name: upper case, stem padded with blanks to 8.
Text NameKey(const Text& name);
// Walks the open library from its start to the entry of `picture`; on 0 the file stands at
// the first byte of the picture's data, and `size` (when given) holds the entry's size.
std::int16_t FindLibraryEntry(std::FILE* library, const Text& picture,
                              std::uint32_t* size = nullptr);

// How a display's picture memory is laid out.
enum class Memory {
  Planar,    // bit planes at A000h, one bit a pixel per plane
  Cga,       // B800h, even rows from 0, odd rows from 2000h
  Linear,    // A000h, one byte a pixel
  Hercules,  // B000h, four interleaved banks
};

// One entry of the kit's display table.
struct DisplayType {
  std::string_view name;  // padded with blanks to 20 characters
  int videoMode;          // BIOS video mode; -1 when set by programming the adapter directly
  int width, height;      // pixels
  int colours;
  int planes;
  Memory memory;
  int bytesPerRow;  // bytes of one screen row in one plane
  int pageSize;     // bytes of one display page
};

// The display of `code` (0 to 9), or nullptr.
const DisplayType* FindDisplay(int code);

// How many bytes of the palette buffer ReadLibraryPalette fills for display `code`.
int PaletteBytes(int code);

// The palette buffer as the bytes the kit uses, from its first byte on (little-endian words).
std::uint8_t PaletteByte(const kit::PaletteWords& palette, int index);
void SetPaletteByte(kit::PaletteWords& palette, int index, std::uint8_t value);

}  // namespace kit
