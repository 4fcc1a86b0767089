#pragma once
// The layout of CGA memory (B800h) in the 320 x 200 and 640 x 200 modes: the even pixel rows
// from offset 0, the odd rows from kCgaOddBank, 80 bytes a row, the leftmost pixel in the top
// bits of its byte.
#include <cstddef>

namespace pc {

inline constexpr std::size_t kCgaOddBank = 0x2000;
inline constexpr std::size_t kCgaBytesPerRow = 80;

// Where pixel row y (0-199) starts in CGA memory.
constexpr std::size_t cgaRowOffset(std::size_t y) {
  return (y & 1) * kCgaOddBank + (y >> 1) * kCgaBytesPerRow;
}

}  // namespace pc
