// Key files of any bytes through the headless front-end's parser: a key file is either read
// whole or refused with KeyScriptError naming a line of the file; no other exception escapes.
#include "host/headless/key_script.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (char c : content)
    if (c == '\n') ++lines;
  try {
    const host::KeyScript script = host::ParseKeyScript(content, "keys.txt");
    for (const host::KeyEvent& ev : script.events) {
      dvfuzz::Check(ev.line >= 1 && std::size_t(ev.line) <= lines, "an event on no line");
      // A key event gives keys; a viewer's control (pause, fast, go) gives none and lasts a
      // while instead.
      const bool control = ev.kind == host::KeyEventKind::Pause ||
                           ev.kind == host::KeyEventKind::Fast || ev.kind == host::KeyEventKind::Go;
      if (control) {
        dvfuzz::Check(ev.keys.empty(), "a viewer's control that gives keys");
        dvfuzz::Check(ev.length >= 0, "a viewer's control of a negative length");
      } else {
        dvfuzz::Check(!ev.keys.empty(), "an event without keys");
      }
      dvfuzz::Check(ev.seconds >= 0, "an event at a negative time");
      if (ev.kind == host::KeyEventKind::On)
        dvfuzz::Check(!ev.text.empty(), "an \"on\" event without its text");
    }
  } catch (const host::KeyScriptError& e) {
    dvfuzz::Check(e.line() >= 1 && std::size_t(e.line()) <= lines,
                  "a refusal naming a line the file does not have");
    dvfuzz::Check(std::string_view(e.what()).find("keys.txt") != std::string_view::npos,
                  "a refusal that does not name the key file");
  }
  // The KEYS part alone.
  try {
    (void)host::ParseKeys(content);
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
