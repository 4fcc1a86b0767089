#include "host/window/pc_keys.h"

#include <array>

#include "pc/cp437.h"

namespace host {

std::uint8_t ScanCodeForCharacter(char32_t ch) {
  struct Row {
    std::string_view plain, shifted;
    std::uint8_t first;
  };
  static constexpr std::array<Row, 4> kRows = {{
      {"1234567890-=", "!@#$%^&*()_+", 0x02},
      {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
      {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
      {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
  }};
  if (ch == ' ') return 0x39;
  if (ch == '\r') return scan::kEnter;
  if (ch == '\b') return scan::kBackspace;
  if (ch == '\t') return scan::kTab;
  if (ch == 27) return scan::kEsc;
  if (ch >= 0x80) return 0;
  for (const Row& row : kRows) {
    for (std::string_view keys : {row.plain, row.shifted}) {
      std::size_t i = keys.find(char(ch));
      if (i != std::string_view::npos) return std::uint8_t(row.first + i);
    }
  }
  return 0;
}

std::vector<pc::Key> KeysForText(std::string_view utf8) {
  std::vector<pc::Key> keys;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + std::size_t(extra) >= utf8.size()) {
      ++i;  // a stray byte: skipped
      continue;
    }
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(utf8[i + std::size_t(k)]);
      if ((cont >> 6) != 2) {
        ok = false;
        break;
      }
      c = (c << 6) | (cont & 0x3F);
    }
    if (!ok) {
      ++i;
      continue;
    }
    i += std::size_t(extra) + 1;
    if (auto code = pc::unicodeToCp437(c); code && *code != 0) {
      keys.push_back(pc::Key{*code, ScanCodeForCharacter(c)});
    }
  }
  return keys;
}

}  // namespace host
