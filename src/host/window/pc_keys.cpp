/*
 * Looks a key code up in two tables: the first holds whatever Num Lock says, the second only while
 * Num Lock is off. A key found in neither gives no PC key.
 */
#include "host/window/pc_keys.h"

#include <array>

#include "pc/scan_codes.h"

namespace host {

namespace {

using pc::extendedKey;
namespace scan = pc::scan;

using SdlKey = pc::KeyMapping<SDL_Keycode>;

// The keypad's Enter belongs here and not with the keypad's other keys, because it means Enter in
// both Num Lock states.
constexpr std::array<SdlKey, 25> kSdlKeys = {{
    {SDLK_RETURN, pc::kEnterKey},
    {SDLK_KP_ENTER, pc::kEnterKey},
    {SDLK_ESCAPE, pc::kEscKey},
    {SDLK_BACKSPACE, pc::kBackspaceKey},
    {SDLK_TAB, pc::kTabKey},
    {SDLK_UP, extendedKey(scan::kUp)},
    {SDLK_DOWN, extendedKey(scan::kDown)},
    {SDLK_LEFT, extendedKey(scan::kLeft)},
    {SDLK_RIGHT, extendedKey(scan::kRight)},
    {SDLK_HOME, extendedKey(scan::kHome)},
    {SDLK_END, extendedKey(scan::kEnd)},
    {SDLK_PAGEUP, extendedKey(scan::kPgUp)},
    {SDLK_PAGEDOWN, extendedKey(scan::kPgDn)},
    {SDLK_INSERT, extendedKey(scan::kIns)},
    {SDLK_DELETE, extendedKey(scan::kDel)},
    {SDLK_F1, pc::functionKey(1)},
    {SDLK_F2, pc::functionKey(2)},
    {SDLK_F3, pc::functionKey(3)},
    {SDLK_F4, pc::functionKey(4)},
    {SDLK_F5, pc::functionKey(5)},
    {SDLK_F6, pc::functionKey(6)},
    {SDLK_F7, pc::functionKey(7)},
    {SDLK_F8, pc::functionKey(8)},
    {SDLK_F9, pc::functionKey(9)},
    {SDLK_F10, pc::functionKey(10)},
}};

// The keypad without Num Lock: its cursor and editing keys. (With Num Lock its digits arrive
// as text.)
constexpr std::array<SdlKey, 10> kKeypadKeys = {{
    {SDLK_KP_8, extendedKey(scan::kUp)},
    {SDLK_KP_2, extendedKey(scan::kDown)},
    {SDLK_KP_4, extendedKey(scan::kLeft)},
    {SDLK_KP_6, extendedKey(scan::kRight)},
    {SDLK_KP_7, extendedKey(scan::kHome)},
    {SDLK_KP_1, extendedKey(scan::kEnd)},
    {SDLK_KP_9, extendedKey(scan::kPgUp)},
    {SDLK_KP_3, extendedKey(scan::kPgDn)},
    {SDLK_KP_0, extendedKey(scan::kIns)},
    {SDLK_KP_PERIOD, extendedKey(scan::kDel)},
}};

}  // namespace

std::optional<pc::Key> PcKeyForKeydown(SDL_Keycode key, Uint16 mod) {
  // Only Num Lock is read from `mod`, so Alt+Enter gives plain Enter and Ctrl+F5 plain F5; a
  // caller that uses such combinations as hot keys has to pick them out before calling this.
  if (auto pcKey = pc::findKey(kSdlKeys, key)) return pcKey;
  // With Num Lock on, keypad 8 must give nothing here: its "8" arrives as text, and a cursor key
  // as well would make one press count twice.
  if (!(mod & KMOD_NUM)) return pc::findKey(kKeypadKeys, key);
  return std::nullopt;
}

}  // namespace host
