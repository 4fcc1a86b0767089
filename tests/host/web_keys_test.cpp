#include "host/web/web_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pc/scan_codes.h"

namespace {

// The browser's key names reach the show as the PC's keys, through the one scan-code table.
TEST(WebKeys, KeydownNamesBecomeThePcsKeys) {
  const struct {
    std::string key;
    std::optional<pc::Key> expected;
  } cases[] = {
      {"Enter", pc::kEnterKey},
      {"Escape", pc::kEscKey},
      {"Backspace", pc::kBackspaceKey},
      {"ArrowUp", pc::extendedKey(pc::scan::kUp)},
      {"PageDown", pc::extendedKey(pc::scan::kPgDn)},
      {"F1", pc::functionKey(1)},
      {"F10", pc::functionKey(10)},
      {"a", pc::Key{'a', 0x1E}},
      {"A", pc::Key{'A', 0x1E}},
      {" ", pc::Key{' ', pc::scan::kSpace}},
      {"?", pc::Key{'?', 0x35}},
      {"\xC3\xA9", pc::Key{0x82, 0}},      // é: code page 437's, from no key of a US keyboard
      {"\xE2\x95\x94", pc::Key{0xC9, 0}},  // ╔
      {"F11", std::nullopt},
      {"Shift", std::nullopt},
      {"Dead", std::nullopt},
      {"Unidentified", std::nullopt},
      {"\xE2\x82\xAC", std::nullopt},  // €: code page 437 lacks it
      {"ab", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::PcKeyForKeydown(c.key, false, false, false), c.expected) << c.key;
  }
}

TEST(WebKeys, KeysHeldWithCtrlAltOrMetaAreTheBrowsers) {
  for (auto [ctrl, alt, meta] :
       {std::tuple{true, false, false}, {false, true, false}, {false, false, true}}) {
    EXPECT_EQ(host::PcKeyForKeydown("r", ctrl, alt, meta), std::nullopt);
    EXPECT_EQ(host::PcKeyForKeydown("Enter", ctrl, alt, meta), std::nullopt);
  }
}

}  // namespace
