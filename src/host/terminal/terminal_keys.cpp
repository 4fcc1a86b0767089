#include "host/terminal/terminal_keys.h"

#include <array>

// ncursesw
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include "pc/scan_codes.h"

namespace host {

namespace {

using pc::extendedKey;
namespace scan = pc::scan;

using CursesKey = pc::KeyMapping<unsigned>;

// Curses' key codes of the keys that do not come as characters.
// F2, F3 and F8 are the viewer's own (TerminalCommand), never the show's.
constexpr std::array<CursesKey, 19> kKeyCodes = {{
    {KEY_UP, extendedKey(scan::kUp)},      {KEY_DOWN, extendedKey(scan::kDown)},
    {KEY_LEFT, extendedKey(scan::kLeft)},  {KEY_RIGHT, extendedKey(scan::kRight)},
    {KEY_HOME, extendedKey(scan::kHome)},  {KEY_END, extendedKey(scan::kEnd)},
    {KEY_PPAGE, extendedKey(scan::kPgUp)}, {KEY_NPAGE, extendedKey(scan::kPgDn)},
    {KEY_IC, extendedKey(scan::kIns)},     {KEY_DC, extendedKey(scan::kDel)},
    {KEY_BACKSPACE, pc::kBackspaceKey},    {KEY_ENTER, pc::kEnterKey},
    {KEY_F(1), pc::functionKey(1)},        {KEY_F(4), pc::functionKey(4)},
    {KEY_F(5), pc::functionKey(5)},        {KEY_F(6), pc::functionKey(6)},
    {KEY_F(7), pc::functionKey(7)},        {KEY_F(9), pc::functionKey(9)},
    {KEY_F(10), pc::functionKey(10)},
}};

// The control characters a terminal sends for the PC's keys: Return or Line Feed for Enter,
// Delete or Backspace for Backspace.
constexpr std::array<CursesKey, 6> kControlCharacters = {{
    {27, pc::kEscKey},
    {'\r', pc::kEnterKey},
    {'\n', pc::kEnterKey},
    {127, pc::kBackspaceKey},
    {8, pc::kBackspaceKey},
    {'\t', pc::kTabKey},
}};

constexpr unsigned kCtrlC = 3;

}  // namespace

TerminalKey PcKeyForTerminalKey(bool isKeyCode, unsigned code) {
  TerminalKey out;
  if (isKeyCode) {
    out.resized = code == unsigned(KEY_RESIZE);
    if (code == unsigned(KEY_F(2))) out.command = TerminalCommand::Pause;
    if (code == unsigned(KEY_F(3))) out.command = TerminalCommand::FastForward;
    if (code == unsigned(KEY_F(8))) out.command = TerminalCommand::ToggleSpeech;
    if (out.command != TerminalCommand::None) return out;
    out.key = pc::findKey(kKeyCodes, code);
    return out;
  }
  if (code == kCtrlC) {
    out.interrupt = true;
    return out;
  }
  out.key = pc::findKey(kControlCharacters, code);
  // Other control characters are not keys the show reads.
  if (!out.key && code >= 32) out.key = pc::keyForCharacter(char32_t(code));
  return out;
}

}  // namespace host
