/*
 * Turns the text of a key script into events in file order, and escaped key text into keys.
 * ParseKeyScript cuts the content into lines and hands those that are neither blank nor # lines to
 * ParseLine, which picks the kind by the first word and leaves times, quoted text and keys to the
 * helpers. The helpers know nothing of line numbers and throw std::invalid_argument;
 * ParseKeyScript catches it and throws a KeyScriptError with the script's name, the number and the
 * line. ParseKeys has no such step, so its callers get the std::invalid_argument itself.
 */
#include "host/headless/key_script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "files/files.h"
#include "pc/cp437.h"
#include "pc/scan_codes.h"

namespace host {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The result is a view into the same characters, so it must not outlive the text under s; a text
// of blanks alone gives an empty view.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hex digits at s[i], s[i + 1].
int HexByte(std::string_view s, std::size_t i) {
  // An escape cut short, such as \x as the last two characters, gives i == s.size(), so the length
  // is checked before either digit is read.
  if (i + 1 >= s.size()) return -1;
  int hi = HexValue(s[i]);
  int lo = HexValue(s[i + 1]);
  // "1B" gives 1 * 16 + 11 = 27. A valid result is at most 255 and fits a std::uint8_t, which the
  // casts in DecodeKeys rely on.
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// The character of a one-letter escape (\r Enter, \e ESC, \b backspace, \t tab, \\, \").
std::optional<std::uint8_t> EscapedCharacter(char letter) {
  static constexpr std::pair<char, std::uint8_t> kEscapes[] = {
      {'r', 13}, {'e', 27}, {'b', 8}, {'t', 9}, {'\\', '\\'}, {'"', '"'},
  };
  for (const auto& [escape, code] : kEscapes) {
    if (escape == letter) return code;
  }
  return std::nullopt;
}

// Decodes escapes and UTF-8 into keys; `allowExtended` admits \0NN.
std::vector<pc::Key> DecodeKeys(std::string_view s, bool allowExtended) {
  std::vector<pc::Key> keys;
  auto plain = [&](std::uint8_t code) { keys.push_back({code, pc::scanCodeForCharacter(code)}); };
  // The loop has no step of its own: each branch moves i past what it read, by the bytes of the
  // UTF-8 character, 2 for a one-letter escape and 4 for \x1B or \048.
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '\\') {
      // nextUtf8 moves i on, so the start is kept for the message to quote all the bytes of the
      // character.
      const std::size_t start = i;
      char32_t cp = 0;
      if (!pc::nextUtf8(s, i, cp)) throw std::invalid_argument("not valid UTF-8 text");
      auto code = pc::unicodeToCp437(cp);
      if (!code) {
        throw std::invalid_argument("the character " + std::string(s.substr(start, i - start)) +
                                    " has no code in the PC's character set");
      }
      plain(*code);
      continue;
    }
    if (i + 1 >= s.size()) throw std::invalid_argument("a \\ at the end with nothing to escape");
    const char e = s[i + 1];
    if (const auto code = EscapedCharacter(e)) {
      plain(*code);
      i += 2;
      continue;
    }
    switch (e) {
      case 'x': {
        int v = HexByte(s, i + 2);
        if (v < 0) throw std::invalid_argument("\\x needs two hex digits, as in \\x1B");
        plain(std::uint8_t(v));
        i += 4;
        break;
      }
      case '0': {
        // The text of an "on" line is compared by characters only, and an extended key has none,
        // so it is refused there.
        if (!allowExtended) throw std::invalid_argument("an extended key \\0NN is not text");
        int v = HexByte(s, i + 2);
        if (v < 0) {
          throw std::invalid_argument("\\0 needs two hex digits of a scan code, as in \\048");
        }
        // The scan code is taken as given and not looked up from a character: \048 gives character
        // 0 with scan code 0x48.
        keys.push_back({0, std::uint8_t(v)});
        i += 4;
        break;
      }
      default:
        throw std::invalid_argument("unknown escape \\" + std::string(1, e) +
                                    " (known: \\r \\e \\b \\t \\\\ \\\" \\xNN \\0NN)");
    }
  }
  return keys;
}

// A quoted string at the start of `s` (which begins with "): its raw content (escapes still
// in) and the rest after the closing quote.
std::pair<std::string_view, std::string_view> Quoted(std::string_view s) {
  // Starts after the opening quote and steps over whatever follows a backslash, so \" does not
  // close the string: "a\"b" +2 gives the content a\"b and the rest " +2". A backslash at the very
  // end runs i past the size and ends in the throw below.
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (s[i] == '"') return {s.substr(1, i - 1), s.substr(i + 1)};
  }
  throw std::invalid_argument("a quotation mark is not closed");
}

// The first blank-separated word of s, and the rest.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view s) {
  s = TrimBlanks(s);
  std::size_t end = 0;
  while (end < s.size() && !IsBlank(s[end])) ++end;
  // The rest still has its leading blanks, which the callers trim. With no word left both views
  // are empty, so a missing time reaches Seconds as an empty token and is refused there.
  return {s.substr(0, end), s.substr(end)};
}

double Seconds(std::string_view token, const char* what) {
  // Digits with at most one decimal point, nothing else (no sign, no exponent).
  const bool plain =
      std::count(token.begin(), token.end(), '.') <= 1 &&
      std::any_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      std::all_of(token.begin(), token.end(),
                  [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  // The check above keeps out forms strtod would accept, such as "1e3", "inf" or "+5", while
  // "12.5", ".5" and "5." pass. The token is a view with no terminating zero, hence the copy into
  // a string.
  const double value = plain ? std::strtod(std::string(token).c_str(), nullptr) : -1;
  // A very long run of digits passes as plain but overflows to infinity, which isfinite catches.
  if (!plain || !std::isfinite(value) || value < 0) {
    throw std::invalid_argument(std::string(what) +
                                " must be a number of seconds, 0 or more (not \"" +
                                std::string(token) + "\")");
  }
  // A key due later than that would only keep a headless run waiting for ever.
  if (value > kLatestKeySeconds) {
    throw std::invalid_argument(std::string(what) + " is more than a day (" +
                                std::to_string(int(kLatestKeySeconds)) + " seconds)");
  }
  return value;
}

// KEYS: quoted, or the rest of the line with blanks at both ends dropped.
std::vector<pc::Key> KeysOf(std::string_view rest) {
  rest = TrimBlanks(rest);
  if (rest.empty()) throw std::invalid_argument("no keys given");
  // Quotation marks count only when they come first; elsewhere in unquoted keys they are ordinary
  // characters. Blanks inside the quotes are kept, so " a " gives three keys.
  std::string_view raw = rest;
  if (rest.front() == '"') {
    auto [content, after] = Quoted(rest);
    if (!TrimBlanks(after).empty()) {
      throw std::invalid_argument("something follows the quoted keys: \"" +
                                  std::string(TrimBlanks(after)) + "\"");
    }
    raw = content;
  }
  std::vector<pc::Key> keys = DecodeKeys(raw, true);
  // Quoted keys can be empty though the rest of the line was not: "" gets this far and is refused
  // here.
  if (keys.empty()) throw std::invalid_argument("no keys given");
  return keys;
}

// Fills in the kind and the fields that kind uses; the others keep their defaults, and
// ParseKeyScript adds the line number and source.
KeyEvent ParseLine(std::string_view line) {
  KeyEvent ev;
  auto [keyword, rest] = FirstWord(line);
  if (keyword == "at") {
    ev.kind = KeyEventKind::At;
    auto [time, keys] = FirstWord(rest);
    ev.seconds = Seconds(time, "the time after \"at\"");
    ev.keys = KeysOf(keys);
  } else if (keyword == "input") {
    ev.kind = KeyEventKind::Input;
    ev.keys = KeysOf(rest);
  } else if (keyword == "on") {
    ev.kind = KeyEventKind::On;
    rest = TrimBlanks(rest);
    if (rest.empty() || rest.front() != '"') {
      throw std::invalid_argument("\"on\" needs the text to wait for in quotation marks");
    }
    auto [text, after] = Quoted(rest);
    // The text goes to code page 437 bytes and back to UTF-8, so a character has one spelling
    // however the script wrote it: \x82 and é both become é.
    std::string bytes;
    for (const pc::Key& k : DecodeKeys(text, false)) bytes.push_back(char(k.ch));
    if (bytes.empty()) throw std::invalid_argument("the text to wait for is empty");
    ev.text = pc::cp437ToUtf8(bytes);
    after = TrimBlanks(after);
    // A + here is read as the start of a delay, so keys that themselves begin with + must stand in
    // quotes. Without a delay, seconds stays 0. Blanks after the + are dropped, so "+ 2" is the
    // same as "+2".
    if (!after.empty() && after.front() == '+') {
      auto [delay, keys] = FirstWord(after.substr(1));
      ev.seconds = Seconds(delay, "the delay after \"+\"");
      after = keys;
    }
    ev.keys = KeysOf(after);
  } else if (keyword == "pause" || keyword == "fast") {
    ev.kind = keyword == "pause" ? KeyEventKind::Pause : KeyEventKind::Fast;
    auto [time, more] = FirstWord(rest);
    auto [length, after] = FirstWord(more);
    ev.seconds = Seconds(time, "the time after \"pause\" or \"fast\"");
    ev.length = Seconds(length, "how long it lasts");
    if (!TrimBlanks(after).empty()) {
      throw std::invalid_argument("something follows how long it lasts: \"" +
                                  std::string(TrimBlanks(after)) + "\"");
    }
  } else if (keyword == "go") {
    ev.kind = KeyEventKind::Go;
    auto [length, after] = FirstWord(rest);
    ev.length = Seconds(length, "the wait after \"go\"");
    if (!TrimBlanks(after).empty()) {
      throw std::invalid_argument("something follows the wait: \"" +
                                  std::string(TrimBlanks(after)) + "\"");
    }
  } else {
    throw std::invalid_argument("unknown event \"" + std::string(keyword) +
                                "\" (known: at, input, on, pause, fast, go)");
  }
  return ev;
}

}  // namespace

std::vector<pc::Key> ParseKeys(std::string_view keys) {
  return DecodeKeys(keys, true);
}

KeyScript ParseKeyScript(std::string_view content, const std::string& name) {
  KeyScript script;
  int number = 0;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    // Without a final newline, end is the size and start passes it, which ends the loop; a final
    // newline adds no empty line after it.
    start = end + 1;
    // Counted before blank and # lines are skipped, so the numbers match those an editor shows.
    ++number;
    // Takes off the carriage return of a CRLF line end before the length is checked, so it does
    // not count towards the limit.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kLongestKeyLine) {
      throw KeyScriptError(name + ": line " + std::to_string(number) + " is longer than " +
                               std::to_string(kLongestKeyLine) + " bytes",
                           number);
    }
    std::string_view body = TrimBlanks(line);
    if (body.empty() || body.front() == '#') continue;
    try {
      KeyEvent ev = ParseLine(body);
      ev.line = number;
      ev.source = std::string(body);
      script.events.push_back(std::move(ev));
    } catch (const std::invalid_argument& e) {
      throw KeyScriptError(
          name + ": line " + std::to_string(number) + ": " + e.what() + ": " + std::string(body),
          number);
    }
  }
  return script;
}

KeyScript LoadKeyScript(const std::filesystem::path& file) {
  std::string text;
  try {
    text = files::ReadRegularFile(file, kLargestKeyScript);
  } catch (const files::FileError& e) {
    throw KeyScriptError(std::string(e.what()) + " (the key script)", 0);
  }
  return ParseKeyScript(text, file.string());
}

}  // namespace host
