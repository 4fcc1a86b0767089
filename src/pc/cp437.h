#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// Code page 437, the PC's character set, as Unicode: every one of the 256 codes has a glyph
// (0 is shown as a blank, 1-31 and 127 as the PC's pictographs ☺ ♥ ...).
char32_t cp437ToUnicode(std::uint8_t code);
std::optional<std::uint8_t> unicodeToCp437(char32_t ch);
// Appends one character as UTF-8.
void appendUtf8(std::string& out, char32_t ch);
// Decodes the UTF-8 character at text[i] into ch and moves i past it. A malformed sequence
// gives false and moves i one byte on.
bool nextUtf8(std::string_view text, std::size_t& i, char32_t& ch);
// Bytes of code page 437 as UTF-8 text.
std::string cp437ToUtf8(std::string_view text);
// The same appended to `out`.
void appendCp437AsUtf8(std::string& out, std::string_view text);
// UTF-8 text as code page 437 bytes; characters it lacks become '?'.
std::string utf8ToCp437(std::string_view text);

}  // namespace pc
