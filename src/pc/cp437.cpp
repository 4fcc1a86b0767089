#include "pc/cp437.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace pc {

namespace {

// The glyph of every code as the PC's character generator draws it. Code 0 has an empty glyph
// and is shown as a blank.
constexpr std::array<char32_t, 256> kUnicode = {
    // 00h-1Fh: the pictographs
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    // 20h-7Fh: ASCII, with 7Fh the house
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  //
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  //
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    // 80h-FFh: accented letters, box drawing, Greek and mathematics
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// Other characters commonly used for the same glyphs (Greek beta for sharp s, the
// mathematical forms of the Greek letters, ...).
constexpr std::pair<char32_t, std::uint8_t> kAliases[] = {
    {0x03B2, 0xE1}, {0x2126, 0xEA}, {0x03BC, 0xE6}, {0x2205, 0xED},
    {0x2208, 0xEE}, {0x2211, 0xE4}, {0x220E, 0xFE}, {0x25AA, 0xFE},
};

// The reverse table, sorted by character: built once.
const std::array<std::pair<char32_t, std::uint8_t>, 256>& reverseTable() {
  static const auto table = [] {
    std::array<std::pair<char32_t, std::uint8_t>, 256> t{};
    for (int c = 0; c < 256; ++c) t[std::size_t(c)] = {kUnicode[std::size_t(c)], std::uint8_t(c)};
    // Where two codes share a character (0 and 20h share the blank) the lower stays first;
    // lookups of ASCII never reach this table anyway.
    std::stable_sort(t.begin(), t.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return t;
  }();
  return table;
}

}  // namespace

void appendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += char(ch);
  } else if (ch < 0x800) {
    out += char(0xC0 | (ch >> 6));
    out += char(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += char(0xE0 | (ch >> 12));
    out += char(0x80 | ((ch >> 6) & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  } else {
    out += char(0xF0 | (ch >> 18));
    out += char(0x80 | ((ch >> 12) & 0x3F));
    out += char(0x80 | ((ch >> 6) & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  }
}

// Decodes one UTF-8 character at text[i], advancing i. A malformed sequence yields nothing
// (returns false) and skips one byte.
bool nextUtf8(std::string_view text, std::size_t& i, char32_t& ch) {
  auto byte = [&](std::size_t k) { return std::uint8_t(text[k]); };
  std::uint8_t lead = byte(i);
  int extra = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    ch = lead;
    ++i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, ch = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, ch = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, ch = lead & 0x07, min = 0x10000;
  } else {
    ++i;
    return false;
  }
  if (i + std::size_t(extra) >= text.size()) {
    ++i;
    return false;
  }
  for (int k = 1; k <= extra; ++k) {
    std::uint8_t b = byte(i + std::size_t(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    ch = (ch << 6) | (b & 0x3F);
  }
  if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += std::size_t(extra) + 1;
  return true;
}

char32_t cp437ToUnicode(std::uint8_t code) {
  return kUnicode[code];
}

std::optional<std::uint8_t> unicodeToCp437(char32_t ch) {
  // Plain ASCII, control characters included, is its own code.
  if (ch < 0x80) return std::uint8_t(ch);
  const auto& table = reverseTable();
  auto it = std::lower_bound(table.begin(), table.end(), ch,
                             [](const auto& entry, char32_t c) { return entry.first < c; });
  if (it != table.end() && it->first == ch) return it->second;
  for (const auto& [alias, code] : kAliases) {
    if (alias == ch) return code;
  }
  return std::nullopt;
}

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  appendCp437AsUtf8(out, text);
  return out;
}

void appendCp437AsUtf8(std::string& out, std::string_view text) {
  // Every code's UTF-8 bytes, worked out once (at most three: all of them lie in the first
  // 65536 characters), the count in the last byte.
  static const auto kBytes = [] {
    std::array<std::array<char, 4>, 256> t{};
    for (std::size_t c = 0; c < t.size(); ++c) {
      std::string bytes;
      appendUtf8(bytes, kUnicode[c]);
      std::copy(bytes.begin(), bytes.end(), t[c].begin());
      t[c][3] = char(bytes.size());
    }
    return t;
  }();
  std::size_t at = out.size();
  out.resize(at + 3 * text.size());
  for (char c : text) {
    const std::array<char, 4>& bytes = kBytes[std::uint8_t(c)];
    std::memcpy(&out[at], bytes.data(), 3);
    at += std::size_t(bytes[3]);
  }
  out.resize(at);
}

std::string utf8ToCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t ch = 0;
    if (!nextUtf8(text, i, ch)) {
      out += '?';
      continue;
    }
    auto code = unicodeToCp437(ch);
    out += code ? char(*code) : '?';
  }
  return out;
}

}  // namespace pc
