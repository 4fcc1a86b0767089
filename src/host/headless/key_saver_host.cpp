/*
 * Writes the keys pressed in a run to a text file, one line for each batch, with the clock's time.
 * The host wraps another: each hook lets the inner host act first, then compares the keyboard's
 * press count with the count seen last and saves the new keys. A write error ends the saving but
 * not the run.
 */
#include "host/headless/key_saver_host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host/headless/output_file.h"
#include "runtime/runtime.h"

namespace host {

// At 1.5 s, the keys a, Enter and one with ch 0 and scan 0x48 give: at 1.500000000 "a\r\048"
std::string SavedKeyLine(double seconds, const std::vector<pc::Key>& keys) {
  char time[48];
  std::snprintf(time, sizeof time, "at %.9f \"", seconds);
  std::string line = time;
  for (const pc::Key& k : keys) {
    char escaped[8];
    if (k.ch == 0) {
      std::snprintf(escaped, sizeof escaped, "\\0%02X", k.scan);
    } else if (k.ch == '\r') {
      std::snprintf(escaped, sizeof escaped, "\\r");
    } else if (k.ch == '"' || k.ch == '\\') {
      std::snprintf(escaped, sizeof escaped, "\\%c", char(k.ch));
    } else if (k.ch >= 32 && k.ch < 127) {
      std::snprintf(escaped, sizeof escaped, "%c", char(k.ch));
    } else {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", k.ch);
    }
    line += escaped;
  }
  return line + "\"";
}

SavedKeys::SavedKeys(const std::filesystem::path& path, bool replace, std::ostream* messages)
    : path_(path), messages_(messages) {
  try {
    file_ = OpenOutputFile(path, replace);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("cannot save the keys to " + path.string() + ": " + e.what());
  }
  static constexpr const char* kHeader =
      "# Keys of a run of dvdemo, on the show's clock: give them back with --keys.\n";
  if (std::fputs(kHeader, file_.get()) < 0 || std::fflush(file_.get()) != 0) failed_ = true;
}

void SavedKeys::add(double seconds, const std::vector<pc::Key>& keys) {
  if (failed_) return;
  const std::string line = SavedKeyLine(seconds, keys) + "\n";
  // Flushed line by line, so the keys saved so far are in the file even if the run ends abruptly.
  if (std::fwrite(line.data(), 1, line.size(), file_.get()) == line.size() &&
      std::fflush(file_.get()) == 0)
    return;
  failed_ = true;
  if (messages_) {
    *messages_ << "dvdemo: cannot save the keys to " << path_.string() << ": "
               << std::strerror(errno) << "; the show goes on without saving them" << std::endl;
  }
}

void KeySaverHost::save(runtime::Runtime& rt) {
  const pc::Keyboard& keyboard = rt.machine().keyboard;
  const std::uint64_t fresh = keyboard.presses() - seen_;
  seen_ = keyboard.presses();
  if (fresh == 0) return;
  // Asks for no more keys than the keyboard holds: 7 presses with 5 seen and 4 keys held give 2.
  const std::size_t n = std::min<std::size_t>(std::size_t(fresh), keyboard.size());
  saved_.add(rt.now(), keyboard.newest(n));
}

void KeySaverHost::pump(runtime::Runtime& rt) {
  inner_.pump(rt);
  save(rt);
}

void KeySaverHost::awaitTyping(runtime::Runtime& rt) {
  inner_.awaitTyping(rt);
  save(rt);
}

bool KeySaverHost::pumpWhileCommandRuns(runtime::Runtime& rt) {
  // The answer is held back so that the keys of this call are saved before the caller acts on it.
  const bool stop = inner_.pumpWhileCommandRuns(rt);
  save(rt);
  return stop;
}

}  // namespace host
