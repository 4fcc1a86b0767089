// The window's keyboard: its keys as the PC's, and the window's own keys.
#include <gtest/gtest.h>

#include "host/window/pc_keys.h"
#include "host/window/window_host.h"

namespace {

TEST(WindowKeys, EditingCursorAndFunctionKeysBecomeThePcsKeys) {
  struct Case {
    SDL_Keycode key;
    // SDL's KMOD bits held during the press. Every row has 0, so the Num Lock case is checked on
    // its own after the loops.
    Uint16 mod;
    // ASCII code first, then scan code: Enter is {13, 0x1C}. Cursor and function keys have no
    // character, so their first value is 0 and the scan code alone tells them apart.
    pc::Key expected;
  };
  const Case cases[] = {
      {SDLK_RETURN, 0, {13, 0x1C}},
      {SDLK_KP_ENTER, 0, {13, 0x1C}},
      {SDLK_ESCAPE, 0, {27, 0x01}},
      {SDLK_BACKSPACE, 0, {8, 0x0E}},
      {SDLK_TAB, 0, {9, 0x0F}},
      {SDLK_UP, 0, {0, 0x48}},
      {SDLK_DOWN, 0, {0, 0x50}},
      {SDLK_LEFT, 0, {0, 0x4B}},
      {SDLK_RIGHT, 0, {0, 0x4D}},
      {SDLK_HOME, 0, {0, 0x47}},
      {SDLK_END, 0, {0, 0x4F}},
      {SDLK_PAGEUP, 0, {0, 0x49}},
      {SDLK_PAGEDOWN, 0, {0, 0x51}},
      {SDLK_INSERT, 0, {0, 0x52}},
      {SDLK_DELETE, 0, {0, 0x53}},
      {SDLK_F1, 0, {0, 0x3B}},
      {SDLK_F5, 0, {0, 0x3F}},
      {SDLK_F10, 0, {0, 0x44}},
      // The keypad without Num Lock is the cursor block.
      {SDLK_KP_8, 0, {0, 0x48}},
      {SDLK_KP_3, 0, {0, 0x51}},
      {SDLK_KP_PERIOD, 0, {0, 0x53}},
  };
  for (const Case& c : cases) {
    const auto k = host::PcKeyForKeydown(c.key, c.mod);
    // Must be an ASSERT: the next line dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(k.has_value()) << SDL_GetKeyName(c.key);
    EXPECT_EQ(*k, c.expected) << SDL_GetKeyName(c.key);
  }
  // Letters, and the keypad with Num Lock, come as text instead; F11 and F12 the PC lacked.
  for (SDL_Keycode key : {SDLK_a, SDLK_1, SDLK_SPACE, SDLK_F11, SDLK_F12, SDLK_LSHIFT}) {
    EXPECT_FALSE(host::PcKeyForKeydown(key, 0)) << SDL_GetKeyName(key);
  }
  // The same key gave cursor up, {0, 0x48}, in the table; only the modifier differs here.
  EXPECT_FALSE(host::PcKeyForKeydown(SDLK_KP_8, KMOD_NUM));
}

TEST(WindowKeys, AltEnterCtrlF5AndCtrlF6AreTheWindowsOwn) {
  using host::WindowCommand;
  // SDL has a separate bit for the left and right Alt, so a match on one side only would fail one
  // of these two lines.
  EXPECT_EQ(host::CommandForKey(SDLK_RETURN, KMOD_LALT), WindowCommand::ToggleFullscreen);
  EXPECT_EQ(host::CommandForKey(SDLK_RETURN, KMOD_RALT), WindowCommand::ToggleFullscreen);
  EXPECT_EQ(host::CommandForKey(SDLK_F5, KMOD_LCTRL), WindowCommand::Screenshot);
  EXPECT_EQ(host::CommandForKey(SDLK_F6, KMOD_RCTRL), WindowCommand::ToggleRecording);
  // Without the modifier, Enter and F5 stay the show's own keys, as the first test maps them.
  EXPECT_EQ(host::CommandForKey(SDLK_RETURN, 0), WindowCommand::None);
  EXPECT_EQ(host::CommandForKey(SDLK_F5, 0), WindowCommand::None);
  // A modifier is held but it is the wrong one, so accepting any nonzero modifier would fail here.
  EXPECT_EQ(host::CommandForKey(SDLK_F6, KMOD_SHIFT), WindowCommand::None);
}

}  // namespace
