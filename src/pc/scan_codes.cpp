#include "pc/scan_codes.h"

#include <array>

#include "pc/cp437.h"

namespace pc {

namespace {

// The rows of character keys of a US keyboard: the characters of each row, unshifted and
// shifted, from the scan code of its first key on.
struct KeyRow {
  std::string_view plain, shifted;
  std::uint8_t first;
};
constexpr std::array<KeyRow, 4> kKeyRows = {{
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
}};

// The keys of the characters outside the rows.
struct KeyOfCharacter {
  char32_t ch;
  std::uint8_t scan;
};
constexpr std::array<KeyOfCharacter, 5> kOtherKeys = {{
    {U' ', scan::kSpace},
    {U'\r', scan::kEnter},
    {U'\b', scan::kBackspace},
    {U'\t', scan::kTab},
    {27, scan::kEsc},
}};

}  // namespace

std::uint8_t scanCodeForCharacter(char32_t ch) {
  for (const KeyOfCharacter& key : kOtherKeys) {
    if (key.ch == ch) return key.scan;
  }
  if (ch == 0 || ch >= 0x80) return 0;
  for (const KeyRow& row : kKeyRows) {
    for (std::string_view keys : {row.plain, row.shifted}) {
      const std::size_t i = keys.find(char(ch));
      if (i != std::string_view::npos) return std::uint8_t(row.first + i);
    }
  }
  return 0;
}

std::optional<Key> keyForCharacter(char32_t ch) {
  const std::optional<std::uint8_t> code = unicodeToCp437(ch);
  if (!code || *code == 0) return std::nullopt;
  return Key{*code, scanCodeForCharacter(ch)};
}

std::vector<Key> keysForText(std::string_view utf8) {
  std::vector<Key> keys;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t ch = 0;
    if (!nextUtf8(utf8, i, ch)) continue;  // a stray byte: skipped
    if (const std::optional<Key> key = keyForCharacter(ch)) keys.push_back(*key);
  }
  return keys;
}

}  // namespace pc
