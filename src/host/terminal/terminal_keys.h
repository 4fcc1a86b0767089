#pragma once
// The terminal's keys as the PC's: curses' key codes and the control characters a terminal
// sends, mapped onto the PC keyboard's scan codes (pc/scan_codes.h); any other character
// becomes the key that types it.
#include <optional>

#include "pc/keyboard.h"

namespace host {

// The terminal's own keys, which the show never sees: F2 pauses and goes on, F3 held (its
// repeats coming) runs the show fast, F8 turns the speech on and off.
enum class TerminalCommand { None, Pause, FastForward, ToggleSpeech };

// What one key read from curses stands for.
struct TerminalKey {
  std::optional<pc::Key> key;  // the PC key, if it is one
  TerminalCommand command = TerminalCommand::None;
  bool resized = false;    // the terminal changed its size
  bool interrupt = false;  // Ctrl+C, when the terminal hands it over as a character
};

// A key as wget_wch returned it: `isKeyCode` when it returned KEY_CODE_YES (then `code` is a
// curses key code such as KEY_UP), else `code` is a character.
TerminalKey PcKeyForTerminalKey(bool isKeyCode, unsigned code);

}  // namespace host
