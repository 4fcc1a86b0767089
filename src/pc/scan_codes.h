#pragma once
// The PC keyboard's scan codes (set 1, as the BIOS buffer holds them next to the character)
// and the US-layout key that types each character. Every source of keys (the window, the
// terminal, the key script) turns its keys into the PC's through this one table.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"

namespace pc {

namespace scan {
inline constexpr std::uint8_t kEsc = 0x01;
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab = 0x0F;
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kSpace = 0x39;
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

// A key that comes as an extended key: character 0 and its scan code (arrows, editing keys,
// function keys).
constexpr Key extendedKey(std::uint8_t scanCode) {
  return Key{0, scanCode};
}
// F1..F10.
constexpr Key functionKey(int n) {
  return extendedKey(std::uint8_t(scan::kF1 + (n - 1)));
}

// The keys that type a control character.
inline constexpr Key kEnterKey{13, scan::kEnter};
inline constexpr Key kEscKey{27, scan::kEsc};
inline constexpr Key kBackspaceKey{8, scan::kBackspace};
inline constexpr Key kTabKey{9, scan::kTab};

// One row of a front-end's map of its own key codes onto the PC's keys.
template <typename Code>
struct KeyMapping {
  Code code;
  Key key;
};

// The PC key a front-end's key code maps to in `map`, if any.
template <typename Code, std::size_t N>
constexpr std::optional<Key> findKey(const std::array<KeyMapping<Code>, N>& map, Code code) {
  for (const KeyMapping<Code>& entry : map) {
    if (entry.code == code) return entry.key;
  }
  return std::nullopt;
}

// The scan code of the US-layout key that types `ch` (shifted characters share the key of
// their unshifted one); 0 when there is none: the character came from another layout, as Alt
// with the keypad gives it on a PC.
std::uint8_t scanCodeForCharacter(char32_t ch);

// The key that types a character: its code page 437 code and scan code. None for a character
// code page 437 lacks, or for NUL (which would read as an extended key).
std::optional<Key> keyForCharacter(char32_t ch);

// The keys for typed text (UTF-8), one a character; characters code page 437 lacks and
// malformed bytes are left out.
std::vector<Key> keysForText(std::string_view utf8);

}  // namespace pc
