#pragma once
// The header of a PCX picture: 128 bytes starting with the manufacturer byte 0Ah, the window,
// the 16-colour palette and the bytes of one plane line. The kit reads the pictures it draws,
// pcllib writes and lists them, and dvscript checks them, all through this one description.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "pc/colours.h"

namespace kit {

inline constexpr std::size_t kPcxHeaderSize = 128;
inline constexpr std::uint8_t kPcxManufacturer = 0x0A;

// The header fields of a PCX picture.
struct PcxInfo {
  int version = 0;
  int encoding = 0;
  int bitsPerPixel = 0;
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  int planes = 0;
  int bytesPerLine = 0;
  std::array<pc::Rgb, 16> palette{};
  int width() const { return xMax - xMin + 1; }
  int height() const { return yMax - yMin + 1; }
  // A four-colour picture for the CGA's 320 x 200 mode: 2 bits a pixel in one plane.
  bool isCga() const { return bitsPerPixel == 2 && planes == 1; }
};

// The colours a four-colour CGA picture asks for. Its header's palette holds them in two
// bytes: the top four bits of the first (the red of colour 0) are the background colour, the
// top three bits of the fourth (the red of colour 1) the palette choice, whose value 1 or 3
// makes pixel values 1 to 3 intense and 2 or 3 takes palette 1 rather than 0 (4 more, the
// colour-burst bit, changes nothing).
struct CgaPaletteChoice {
  int palette = 0;  // 0: green, red, brown; 1: cyan, magenta, light grey
  bool intense = false;
  int background = 0;  // the PC colour of pixel value 0, 0-15
  bool operator==(const CgaPaletteChoice&) const = default;
  // The adapter's background value: the colour, and bit 4 for the intensity.
  int backgroundValue() const { return (background & 0x0F) | (intense ? 0x10 : 0); }
};

// The choice from the header's two values as they stand shifted down (the background byte
// by 4 bits, the choice byte by 5).
inline constexpr CgaPaletteChoice CgaChoice(int backgroundBits, int choiceBits) {
  const int choice = choiceBits >= 4 ? choiceBits - 4 : choiceBits;
  return {choice <= 1 ? 0 : 1, choice == 1 || choice >= 3, backgroundBits & 0x0F};
}
inline constexpr CgaPaletteChoice CgaChoiceOf(const std::array<pc::Rgb, 16>& palette) {
  return CgaChoice(palette[0].r >> 4, palette[1].r >> 5);
}
// A header palette that asks for `choice`: the two bytes set, every other one 0.
inline constexpr std::array<pc::Rgb, 16> CgaHeaderPalette(CgaPaletteChoice choice) {
  std::array<pc::Rgb, 16> palette{};
  palette[0].r = std::uint8_t((choice.background & 0x0F) << 4);
  palette[1].r = std::uint8_t(((choice.palette & 1) * 2 + (choice.intense ? 1 : 0)) << 5);
  return palette;
}

// The header of `bytes`, or nothing when they are not a PCX picture (shorter than its
// 128-byte header, or not starting with 0Ah).
inline std::optional<PcxInfo> ReadPcxHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kPcxHeaderSize || bytes[0] != kPcxManufacturer) return std::nullopt;
  auto word = [&](std::size_t at) { return int(bytes[at]) | int(bytes[at + 1]) << 8; };
  PcxInfo info;
  info.version = bytes[1];
  info.encoding = bytes[2];
  info.bitsPerPixel = bytes[3];
  info.xMin = word(4);
  info.yMin = word(6);
  info.xMax = word(8);
  info.yMax = word(10);
  for (std::size_t n = 0; n < 16; ++n)
    info.palette[n] = {bytes[16 + 3 * n], bytes[17 + 3 * n], bytes[18 + 3 * n]};
  info.planes = bytes[65];
  info.bytesPerLine = word(66);
  return info;
}

}  // namespace kit
