// The PC keyboard's table: the scan code of the key that types a character, and typed text
// as the keys the BIOS buffer holds.
#include "pc/scan_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ScanCodes, EveryCharacterHasTheScanCodeOfItsUsKey) {
  struct Case {
    char32_t ch;
    std::uint8_t scan;
  };
  const Case cases[] = {
      {13, 0x1C},
      {27, 0x01},
      {8, 0x0E},
      {9, 0x0F},
      {' ', 0x39},
      {'1', 0x02},
      {'!', 0x02},
      {'=', 0x0D},
      {'q', 0x10},
      {'Q', 0x10},
      {'}', 0x1B},
      {'a', 0x1E},
      {'~', 0x29},
      {'\\', 0x2B},
      {'m', 0x32},
      {'/', 0x35},
      {'?', 0x35},
      // No US key types these: characters of other layouts, NUL, DEL.
      {0x82, 0},
      {U'é', 0},
      {0, 0},
      {127, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::scanCodeForCharacter(c.ch), c.scan) << "character " << std::uint32_t(c.ch);
  }
}

TEST(ScanCodes, TypedTextBecomesCodePage437WhateverTheLayout) {
  struct Case {
    std::string utf8;
    std::vector<pc::Key> expected;
  };
  const Case cases[] = {
      {"a", {{'a', 0x1E}}},
      {"A", {{'A', 0x1E}}},
      {"@", {{'@', 0x03}}},
      {"7", {{'7', 0x08}}},
      {"\r", {{13, 0x1C}}},
      // What a German, French or Spanish keyboard prints, AltGr included.
      {"\xC3\xA9", {{0x82, 0}}},                     // é
      {"\xC3\xBC\xC3\x9F", {{0x81, 0}, {0xE1, 0}}},  // üß
      {"\xC3\xB1", {{0xA4, 0}}},                     // ñ
      {"\xC2\xA3", {{0x9C, 0}}},                     // £
      {"{", {{'{', 0x1A}}},
      // Characters the PC lacks are left out; a broken sequence is skipped byte by byte.
      {"\xE2\x82\xAC", {}},  // €
      {"x\xC3", {{'x', 0x2D}}},
      {"\xFFok", {{'o', 0x18}, {'k', 0x25}}},
      {"\xC1\x81z", {{'z', 0x2C}}},            // an overlong form of 'A'
      {std::string("\0b", 2), {{'b', 0x30}}},  // NUL would read as an extended key
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::keysForText(c.utf8), c.expected) << c.utf8;
  }
}

}  // namespace
