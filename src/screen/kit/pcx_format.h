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
};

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
