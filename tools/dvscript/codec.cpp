/*
 * Turns plain script text into stored bytes and back. On the way in, plainLinesFromText cuts UTF-8
 * into code page 437 lines and encodeScript shifts each character by its position and adds the
 * line ends. On the way out, splitStoredLines cuts the bytes and decodeLine undoes the shift, once
 * undecodableColumn has found nothing wrong. No state is kept between calls, and a refusal travels
 * as a ScriptError whose line and column count from 1, so the loops add one to their indexes.
 */
#include "dvscript/codec.h"

#include <cstdint>
#include <cstdio>

#include "pc/cp437.h"
#include "script/script.h"

namespace dvscript {

namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kEndOfFile = 26;

std::string where(int line, int column) {
  std::string s = "line " + std::to_string(line);
  if (column > 0) s += ", column " + std::to_string(column);
  return s;
}

// The longest line of lower-case letters that can be stored: 'z' (122) at column 133.
constexpr int kLongestLowerCaseLine = 255 - 'z';

// How many characters from the start of `plain` can be stored.
int longestStorable(std::string_view plain) {
  // Codes are read as unsigned, because a plain char may be negative above 127. The index of the
  // first misfit equals the number of characters before it: in a line of 'z', index 133 is
  // position 134 and 122 + 134 = 256, so 133 is returned.
  for (std::size_t i = 0; i < plain.size(); ++i)
    if (static_cast<std::uint8_t>(plain[i]) + int(i + 1) > 255) return int(i);
  return int(plain.size());
}

std::string codeName(int code) {
  switch (code) {
    case 9:
      return "a tab";
    case 10:
      return "a line feed";
    case 13:
      return "a carriage return";
    case 26:
      return "code 26 (end of file)";
    default:
      return "control code " + std::to_string(code);
  }
}

// One plain line of UTF-8 as code page 437 characters.
std::string lineToCp437(std::string_view utf8, int lineNumber) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Each code point adds exactly one byte to `out`, so this counts characters, not UTF-8 bytes,
    // and matches the position encodeLine will use.
    const int column = static_cast<int>(out.size()) + 1;
    char32_t cp = 0;
    if (!pc::nextUtf8(utf8, i, cp)) throw ScriptError(lineNumber, column, "the text is not UTF-8");
    // A carriage return that is not part of a CR LF line end also arrives here and is refused.
    if (cp < 0x20 || cp == 0x7F)
      throw ScriptError(lineNumber, column,
                        codeName(int(cp)) +
                            " cannot be shown by the show; write its picture "
                            "character instead, or a blank");
    const auto code = pc::unicodeToCp437(cp);
    if (!code) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", unsigned(cp));
      throw ScriptError(lineNumber, column,
                        std::string("the character ") + hex + " is not in code page 437");
    }
    out += static_cast<char>(*code);
  }
  return out;
}

// Why the character at index i cannot be stored, in characters of the plain line: a stored
// line holds each character's code plus its position, which must stay at most 255, so a
// character of code c can stand no further in than column 255 - c.
std::string tooFarIntoTheLine(std::string_view plain, std::size_t i) {
  const int code = static_cast<std::uint8_t>(plain[i]);
  const std::string shown = pc::cp437ToUtf8(plain.substr(i, 1));
  // Only code 255 gets here: even at column 1 it would need 256.
  if (255 - code < 1)
    return "\"" + shown + "\" (code " + std::to_string(code) +
           ") cannot be stored in a script at all; write another character";
  return "the line is " + std::to_string(plain.size()) + " characters long, and \"" + shown +
         "\" cannot be stored further in than column " + std::to_string(255 - code) +
         " (lower-case letters up to column " + std::to_string(kLongestLowerCaseLine) +
         "); shorten the line to at most " + std::to_string(longestStorable(plain)) +
         " characters, or split it";
}

}  // namespace

ScriptError::ScriptError(int line, int column, const std::string& reason)
    : std::runtime_error(where(line, column) + ": " + reason),
      line_(line),
      column_(column),
      reason_(reason) {}

std::string encodeLine(std::string_view plain, int lineNumber) {
  std::string stored;
  stored.reserve(plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const int position = static_cast<int>(i + 1);
    const int plainCode = static_cast<std::uint8_t>(plain[i]);
    const int code = plainCode + position;
    // Tested before the cast below, which would wrap 256 round to 0 and lose the character.
    if (code > 255) throw ScriptError(lineNumber, position, tooFarIntoTheLine(plain, i));
    // Positions start at 1, so only plain codes below 26 can land on these values: code 3 at
    // position 7 gives 10. A blank (32) or anything above it never does.
    if (code == kCarriageReturn || code == kEndOfFile || code == kLineFeed)
      throw ScriptError(lineNumber, position,
                        "character code " + std::to_string(plainCode) + " at this position " +
                            "would be stored as " + codeName(code) +
                            ", which would break the line there");
    stored += static_cast<char>(code);
  }
  return stored;
}

std::string encodeScript(const std::vector<std::string>& plainLines) {
  std::string out;
  for (std::size_t n = 0; n < plainLines.size(); ++n) {
    out += encodeLine(plainLines[n], static_cast<int>(n + 1));
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> plainLinesFromText(std::string_view utf8) {
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A line feed at the very end opens no further line: "a\n" gives one line, while "a\n\nb" gives
  // three, the middle one empty.
  while (start < utf8.size()) {
    std::size_t end = utf8.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = utf8.size();
    std::string_view line = utf8.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(lineToCp437(line, static_cast<int>(lines.size() + 1)));
    // For an unended last line this goes one past the size, which ends the loop.
    start = end + 1;
  }
  return lines;
}

std::string plainLinesToText(const std::vector<std::string>& plainLines) {
  std::string out;
  for (const auto& line : plainLines) {
    out += pc::cp437ToUtf8(line);
    out += '\n';
  }
  return out;
}

std::vector<std::string> splitStoredLines(std::string_view bytes) {
  // The cut comes before the splitting, so whatever follows code 26 is ignored, even in the middle
  // of a line.
  const std::size_t eof = bytes.find(kEndOfFile);
  if (eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find(kCarriageReturn, start);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(start));
      break;
    }
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
    // Only a line feed directly after the carriage return is skipped; one anywhere else stays in
    // its line as a stored character.
    if (start < bytes.size() && bytes[start] == kLineFeed) ++start;
  }
  return lines;
}

int undecodableColumn(std::string_view stored) {
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // Taking the position off such a code would go below 0. A code equal to its position passes
    // and gives 0. A byte holds at most 255, so no character from column 256 on can pass.
    if (static_cast<std::uint8_t>(stored[i]) < i + 1) return static_cast<int>(i + 1);
  }
  return 0;
}

std::string decodeLine(std::string_view stored, int lineNumber) {
  if (const int column = undecodableColumn(stored)) {
    const int code = static_cast<std::uint8_t>(stored[std::size_t(column - 1)]);
    throw ScriptError(lineNumber, column,
                      "stored code " + std::to_string(code) +
                          " is smaller than its position and cannot be decoded");
  }
  // The check above guarantees that every code handed over is at least its position.
  return script::DecodeLine(std::string(stored));
}

std::vector<std::string> decodeScript(std::string_view bytes) {
  std::vector<std::string> plain;
  const auto stored = splitStoredLines(bytes);
  // The first line that cannot be decoded throws, so the caller gets all lines or none.
  for (std::size_t n = 0; n < stored.size(); ++n)
    plain.push_back(decodeLine(stored[n], static_cast<int>(n + 1)));
  return plain;
}

}  // namespace dvscript
