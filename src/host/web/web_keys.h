#pragma once
// The browser's keys as the PC's: a keydown's key name (KeyboardEvent.key) mapped onto the PC
// keyboard's scan codes (pc/scan_codes.h), as the window maps SDL's key codes.
#include <optional>
#include <string_view>

#include "pc/keyboard.h"

namespace host {

// The PC key of one keydown: Enter, ESC, Backspace, Tab, the cursor and editing keys and
// F1-F10 by name; a key that types one character gives that character in code page 437 with
// its scan code. None for keys the PC lacks (modifiers alone, F11, characters code page 437
// lacks), nor for keys held with Ctrl, Alt or Meta, which belong to the browser.
std::optional<pc::Key> PcKeyForKeydown(std::string_view key, bool ctrl, bool alt, bool meta);

}  // namespace host
