#pragma once
// The key script of a headless run: which keys to put into the keyboard buffer, and when.
//
// One event a line; blank lines and lines starting with # are skipped:
//   at SECONDS KEYS        put KEYS in once the machine's clock reaches SECONDS
//   input KEYS             put KEYS in the next time the program waits for typed keys with an
//                          empty buffer (a line entry, the key after an error report)
//   on "TEXT" +SECONDS KEYS  put KEYS in SECONDS after TEXT next comes onto the screen: written
//                          in one piece, or shown on one of the screen's rows however it was
//                          written (word by word, letter by letter); a text that stays on the
//                          screen counts once (+SECONDS may be left out: 0)
// and the viewer's own keys, which the program never sees:
//   pause SECONDS FOR      once the machine's clock reaches SECONDS, the viewer pauses the show
//                          for FOR seconds of their own time (the show's clock stands still)
//   fast SECONDS FOR       once the machine's clock reaches SECONDS, the viewer holds
//                          fast-forward for FOR seconds of their own time
//   go FOR                 the next time the show stands still by itself (--step), the viewer
//                          goes on after FOR seconds of their own time
// KEYS runs to the end of the line, blanks at both ends dropped, or stands in double quotes
// (then every blank inside counts). Escapes in KEYS and TEXT: \r Enter, \e ESC, \b backspace,
// \t tab, \\, \", \xNN any character code, \0NN an extended key (character 0, scan code NN);
// NN are two hex digits. Other characters are UTF-8 and stand for their code page 437 code.
// Events of each kind fire in the order of the file. SECONDS are at most a day (86400); a line
// is at most kLongestKeyLine bytes and the file at most kLargestKeyScript.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"

namespace host {

enum class KeyEventKind { At, Input, On, Pause, Fast, Go };

// The furthest time a key script names, in seconds: a day.
inline constexpr double kLatestKeySeconds = 86400;
// The longest line of a key script, and the largest key script file, in bytes.
inline constexpr std::size_t kLongestKeyLine = 64 * 1024;
inline constexpr std::uint64_t kLargestKeyScript = 1024 * 1024;

struct KeyEvent {
  KeyEventKind kind = KeyEventKind::At;
  int line = 0;        // its line in the key script, from 1
  double seconds = 0;  // at, pause, fast: the machine time; on: the delay after the text
  double length = 0;   // pause, fast, go: how long, in the viewer's seconds
  std::string text;    // on: the text to wait for, UTF-8
  std::vector<pc::Key> keys;
  std::string source;  // the line as written, for messages
};

struct KeyScript {
  std::vector<KeyEvent> events;
};

// A line the key script cannot use; what() names the script and the line number.
class KeyScriptError : public std::runtime_error {
 public:
  KeyScriptError(const std::string& message, int line) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// Parses a whole key script; `name` is how messages call it (usually the file's name).
// Throws KeyScriptError for the first malformed line.
KeyScript ParseKeyScript(std::string_view content, const std::string& name = "key script");
// Reads and parses a key script file. Throws KeyScriptError (also when it cannot be read).
KeyScript LoadKeyScript(const std::filesystem::path& file);

// The keys of a KEYS text with its escapes. Throws std::invalid_argument saying what is wrong.
std::vector<pc::Key> ParseKeys(std::string_view keys);

}  // namespace host
