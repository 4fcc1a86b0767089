#pragma once
// The PC keyboard's view of keys: BIOS scan codes (set 1) of the keys the show can be given,
// shared by the front-ends that read a real keyboard.
#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"

namespace host {

// Scan codes of the keys that come as extended keys (character 0).
namespace scan {
inline constexpr std::uint8_t kEsc = 0x01;
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab = 0x0F;
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kF1 = 0x3B;  // F1..F10 are 3Bh..44h
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;
}  // namespace scan

inline pc::Key ExtendedKey(std::uint8_t scanCode) {
  return pc::Key{0, scanCode};
}
inline pc::Key FunctionKey(int n) {
  return ExtendedKey(std::uint8_t(scan::kF1 + (n - 1)));
}

// The scan code of the US-layout key that types `ch` (0 when there is none: the character
// came from another layout, as Alt with the keypad gives it on a PC).
std::uint8_t ScanCodeForCharacter(char32_t ch);

// The PC keys for typed text (UTF-8): each character in code page 437 with its scan code;
// characters code page 437 lacks are left out.
std::vector<pc::Key> KeysForText(std::string_view utf8);

}  // namespace host
