// The terminal's keyboard: curses' key codes and the terminal's control characters as the
// PC's keys.
#include "host/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#ifndef NCURSES_WIDECHAR
// This must come before curses.h, which declares its wide-character functions only when it is set.
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace {

using host::PcKeyForTerminalKey;

TEST(TerminalKeys, CursesKeysAndControlCharactersBecomeThePcsKeys) {
  struct Case {
    // Curses key codes and characters share numbers, so the code alone is ambiguous: KEY_UP is
    // 259, which as a character is U+0103.
    bool isKeyCode;
    unsigned code;
    pc::Key expected;
  };
  // An expected key is a character and a scan code. Keys that type nothing have character 0, and é
  // has scan code 0 because it comes from no key of its own. Both 127 and 8 must give Backspace,
  // since terminals differ in which they send, and both CR and LF must give Enter.
  const Case cases[] = {
      {true, KEY_UP, {0, 0x48}},
      {true, KEY_DOWN, {0, 0x50}},
      {true, KEY_LEFT, {0, 0x4B}},
      {true, KEY_RIGHT, {0, 0x4D}},
      {true, KEY_HOME, {0, 0x47}},
      {true, KEY_END, {0, 0x4F}},
      {true, KEY_PPAGE, {0, 0x49}},
      {true, KEY_NPAGE, {0, 0x51}},
      {true, KEY_IC, {0, 0x52}},
      {true, KEY_DC, {0, 0x53}},
      {true, KEY_BACKSPACE, {8, 0x0E}},
      {true, KEY_ENTER, {13, 0x1C}},
      {true, unsigned(KEY_F(1)), {0, 0x3B}},
      {true, unsigned(KEY_F(10)), {0, 0x44}},
      {false, 27, {27, 0x01}},
      {false, '\r', {13, 0x1C}},
      {false, '\n', {13, 0x1C}},
      {false, 127, {8, 0x0E}},
      {false, 8, {8, 0x0E}},
      {false, '\t', {9, 0x0F}},
      {false, 'q', {'q', 0x10}},
      {false, U'é', {0x82, 0}},
  };
  for (const Case& c : cases) {
    const host::TerminalKey k = PcKeyForTerminalKey(c.isKeyCode, c.code);
    // Stops the test before an empty optional is dereferenced on the next line.
    ASSERT_TRUE(k.key.has_value()) << c.code;
    EXPECT_EQ(*k.key, c.expected) << c.code;
    EXPECT_FALSE(k.resized || k.interrupt) << c.code;
  }
}

TEST(TerminalKeys, ResizeAndCtrlCAreNoKeysAndOtherKeysAreDropped) {
  // F2, F3 and F8 are the viewer's (pause, fast-forward, speech): the show never gets them.
  for (auto [code, command] : {std::pair{KEY_F(2), host::TerminalCommand::Pause},
                               std::pair{KEY_F(3), host::TerminalCommand::FastForward},
                               std::pair{KEY_F(8), host::TerminalCommand::ToggleSpeech}}) {
    const host::TerminalKey k = PcKeyForTerminalKey(true, unsigned(code));
    EXPECT_EQ(k.command, command);
    EXPECT_FALSE(k.key);
  }
  const host::TerminalKey resize = PcKeyForTerminalKey(true, KEY_RESIZE);
  EXPECT_TRUE(resize.resized);
  EXPECT_FALSE(resize.key);
  const host::TerminalKey ctrlC = PcKeyForTerminalKey(false, 3);
  EXPECT_TRUE(ctrlC.interrupt);
  EXPECT_FALSE(ctrlC.key);
  // F11 the PC lacked; Ctrl+A is no key the show reads; the euro sign is not in code page 437.
  for (auto [isKeyCode, code] : {std::pair{true, unsigned(KEY_F(11))}, std::pair{false, 1u},
                                 std::pair{false, unsigned(U'€')}}) {
    const host::TerminalKey k = PcKeyForTerminalKey(isKeyCode, code);
    EXPECT_FALSE(k.key || k.resized || k.interrupt) << code;
  }
}

}  // namespace
