// Display selection, mode switching and the palette operations of the picture kit.
#include "kit/operations.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "kit/library_file.h"
#include "kit/pcx_format.h"
#include "pc/video.h"
#include "runtime/runtime.h"

namespace kit {

namespace {

// The ten display types, by code.
constexpr std::array<DisplayType, 10> kDisplays{{
    {"CGA 320x200x4       ", 0x04, 320, 200, 4, 1, Memory::Cga, 80, 0x4000},
    {"CGA 640x200x2       ", 0x06, 640, 200, 2, 1, Memory::Cga, 80, 0x4000},
    {"EGA 320x200x16      ", 0x0D, 320, 200, 16, 4, Memory::Planar, 40, 0x2000},
    {"EGA 640x200x16      ", 0x0E, 640, 200, 16, 4, Memory::Planar, 80, 0x4000},
    {"EGA 640x350x2       ", 0x0F, 640, 350, 2, 1, Memory::Planar, 80, 0x8000},
    {"EGA 640x350x16      ", 0x10, 640, 350, 16, 4, Memory::Planar, 80, 0x8000},
    {"VGA 640x480x2       ", 0x11, 640, 480, 2, 1, Memory::Planar, 80, 0x10000},
    {"VGA 640x480x16      ", 0x12, 640, 480, 16, 4, Memory::Planar, 80, 0x10000},
    {"VGA 320x200x256     ", 0x13, 320, 200, 256, 1, Memory::Linear, 320, 0x10000},
    {"Hercules 720x348x2  ", -1, 720, 348, 2, 1, Memory::Hercules, 90, 0x8000},
}};

constexpr int kTextMode = 0x03;
constexpr long kPaletteOffset = 16;  // the 16-colour palette within the PCX header
constexpr std::size_t kPaletteSize = 48;

// The EGA colour (bits rgbRGB) of an 8-bit triple: bit 6 of each component gives its
// one-third step, bit 3 its two-thirds step, so 00h, 55h, AAh, FFh map to the four levels.
std::uint8_t egaColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto bit = [](std::uint8_t v, int n) { return (v >> n) & 1; };
  return std::uint8_t(bit(r, 6) << 5 | bit(g, 6) << 4 | bit(b, 6) << 3 | bit(r, 3) << 2 |
                      bit(g, 3) << 1 | bit(b, 3));
}

std::string hexBytes(const kit::PaletteWords& palette, int count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t v = PaletteByte(palette, i);
    out += kDigits[v >> 4];
    out += kDigits[v & 15];
  }
  return out;
}

}  // namespace

const DisplayType* FindDisplay(int code) {
  return code >= 0 && code < int(kDisplays.size()) ? &kDisplays[std::size_t(code)] : nullptr;
}

int PaletteBytes(int code) {
  switch (code) {
    case 0:
      return 2;
    case 1:
      return 1;
    case 2:
    case 3:
    case 4:
    case 5:
      return 17;
    case 6:
    case 7:
    case 8:
      return 48;
    default:
      return 0;  // Hercules: no palette
  }
}

std::uint8_t PaletteByte(const kit::PaletteWords& palette, int index) {
  const auto word = std::uint16_t(palette[std::size_t(index / 2)]);
  return std::uint8_t(index % 2 == 0 ? word & 0xFF : word >> 8);
}

void SetPaletteByte(kit::PaletteWords& palette, int index, std::uint8_t value) {
  auto word = std::uint16_t(palette[std::size_t(index / 2)]);
  word = index % 2 == 0 ? std::uint16_t((word & 0xFF00) | value)
                        : std::uint16_t((word & 0x00FF) | (value << 8));
  palette[std::size_t(index / 2)] = std::int16_t(word);
}

std::int16_t SetDisplay(Kit& kit, std::int16_t code) {
  if (!FindDisplay(code)) return kNoDisplay;
  kit.selectedDisplay = code;
  return kDone;
}

std::int16_t SetDisplayMode(Kit& kit, std::int16_t mode) {
  const DisplayType* display = FindDisplay(kit.selectedDisplay);
  if (!display) return kNoDisplay;
  if (mode == 0) {
    kit.rt.setVideoMode(kTextMode);
    return kDone;
  }
  if (mode != 1) return kWrongMode;
  if (display->videoMode < 0) return kWrongMode;  // the adapter has no Hercules mode
  // Only a change of mode touches the screen: the show's own mode is kept as it stands.
  if (kit.rt.machine().video.mode() == display->videoMode) return kDone;
  return kit.rt.setVideoMode(display->videoMode) ? kDone : kWrongMode;
}

std::int16_t ReadLibraryPalette(Kit& kit, std::int16_t code, const Text& library,
                                const Text& picture, kit::PaletteWords& palette) {
  if (!FindDisplay(code)) return kNoDisplay;
  LibraryPicture found;
  if (std::int16_t status = OpenLibraryPicture(kit, library, picture, found); status != kDone) {
    return status;
  }
  // The palette must lie inside this picture's data, not in whatever follows it.
  std::array<std::uint8_t, kPaletteSize> rgb{};
  if (found.size < kPaletteOffset + kPaletteSize ||
      ::pread(found.file, rgb.data(), rgb.size(), off_t(found.data + kPaletteOffset)) !=
          ssize_t(rgb.size())) {
    return kReadFailed;
  }

  switch (code) {
    case 0:
      SetPaletteByte(palette, 0, std::uint8_t(rgb[0] >> 4));  // background colour
      SetPaletteByte(palette, 1, std::uint8_t(rgb[3] >> 5));  // palette choice
      break;
    case 1:
      SetPaletteByte(palette, 0, std::uint8_t(rgb[0] >> 4));
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      for (int n = 0; n < 16; ++n) {
        SetPaletteByte(palette, n, egaColour(rgb[3 * n], rgb[3 * n + 1], rgb[3 * n + 2]));
      }
      SetPaletteByte(palette, 16, 0);  // border colour
      break;
    case 6:
    case 7:
    case 8:
      for (int i = 0; i < int(kPaletteSize); ++i) {
        SetPaletteByte(palette, i, std::uint8_t(rgb[std::size_t(i)] >> 2));
      }
      break;
    default:  // Hercules: monochrome, nothing to read into the buffer
      break;
  }
  return kDone;
}

std::int16_t ApplyPalette(Kit& kit, const kit::PaletteWords& palette) {
  const int code = kit.selectedDisplay;
  if (!FindDisplay(code)) return kNoDisplay;
  pc::VideoAdapter& video = kit.rt.machine().video;
  auto byte = [&](int i) { return PaletteByte(palette, i); };
  switch (code) {
    case 6:
    case 7:
    case 8:
      // Each palette entry keeps pointing where it points; the colour register behind it
      // takes the picture's colour, so index n shows colour n.
      for (int n = 15; n >= 0; --n) {
        video.setDac(video.paletteRegister(n), byte(3 * n), byte(3 * n + 1), byte(3 * n + 2));
      }
      break;
    case 2:
    case 3:
    case 5:
      for (int n = 0; n < 16; ++n) video.setPaletteRegister(n, byte(n));
      video.setBorder(byte(16));
      break;
    case 0: {
      const CgaPaletteChoice choice = CgaChoice(byte(0), byte(1));
      video.setCgaPalette(choice.palette, choice.backgroundValue());
      break;
    }
    default:  // the two-colour CGA and EGA displays and Hercules: the adapter lacks them
      return kWrongMode;
  }
  kit.rt.emit(runtime::EventKind::Palette,
              {{"display", std::int64_t(code)}, {"bytes", hexBytes(palette, PaletteBytes(code))}});
  return kDone;
}

}  // namespace kit
