#pragma once
// The window's keys as the PC's: SDL's key codes of the keys that do not come as text, mapped
// onto the PC keyboard's scan codes (pc/scan_codes.h). Typed text arrives as text input and
// becomes keys through pc::keysForText.
#include <SDL.h>

#include <optional>

#include "pc/keyboard.h"

namespace host {

// The PC key for a key press that is not text: Enter, ESC, Backspace, Tab, the cursor and
// editing keys and F1-F10 (the keypad's when Num Lock is off). Letters, digits and symbols
// come as text input instead, in whatever layout the user has.
std::optional<pc::Key> PcKeyForKeydown(SDL_Keycode key, Uint16 mod);

}  // namespace host
