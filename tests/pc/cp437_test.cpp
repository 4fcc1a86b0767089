#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp437, KnownCodesShowTheirGlyphs) {
  struct Case {
    int code;
    char32_t ch;
  };
  const Case cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x03, U'♥'},      {0x0D, U'♪'}, {0x1F, U'▼'}, {0x20, U' '},
      {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'},      {0x80, U'Ç'}, {0x9B, U'¢'}, {0xA8, U'¿'},
      {0xB0, U'░'}, {0xB1, U'▒'}, {0xB2, U'▓'},      {0xB3, U'│'}, {0xBA, U'║'}, {0xBB, U'╗'},
      {0xBC, U'╝'}, {0xC4, U'─'}, {0xC8, U'╚'},      {0xC9, U'╔'}, {0xCD, U'═'}, {0xDB, U'█'},
      {0xDF, U'▀'}, {0xE0, U'α'}, {0xE1, U'ß'},      {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'},
      {0xFB, U'√'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(pc::cp437ToUnicode(std::uint8_t(c.code)), c.ch);
  }
}

// Every code but 0 (the blank it shares with 20h) goes to UTF-8 and comes back unchanged:
// no two codes share a character and every character is found again.
TEST(Cp437, EveryCodeRoundTripsThroughUtf8) {
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    std::string one(1, char(code));
    EXPECT_EQ(pc::utf8ToCp437(pc::cp437ToUtf8(one)), one);
    EXPECT_EQ(pc::unicodeToCp437(pc::cp437ToUnicode(std::uint8_t(code))), std::uint8_t(code));
  }
  EXPECT_EQ(pc::cp437ToUtf8(std::string(1, '\0')), " ");
}

TEST(Cp437, ConvertsWholeTexts) {
  const std::string bytes = "\xC9\xCD\xBB Caf\x82 \x01";
  EXPECT_EQ(pc::cp437ToUtf8(bytes), "╔═╗ Café ☺");
  EXPECT_EQ(pc::utf8ToCp437("╔═╗ Café ☺"), bytes);
}

TEST(Cp437, PlainAsciiIsItsOwnCode) {
  std::string ascii;
  for (int c = 0; c < 128; ++c) ascii += char(c);
  EXPECT_EQ(pc::utf8ToCp437(ascii), ascii);
}

TEST(Cp437, UnknownAndMalformedInputBecomesQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string cp437;
  };
  const Case cases[] = {
      {"€", "?"},                       // a character the code page lacks
      {"日本", "??"},                   // several
      {"a\x80z", "a?z"},                // a stray continuation byte
      {"a\xE2\x95", "a??"},             // a sequence cut short at the end
      {"\xE2(z", "?(z"},                // a sequence broken by an ordinary byte
      {"\xC1\x81", "??"},               // an overlong form of 'A'
      {"\xED\xA0\x80", "???"},          // a surrogate
      {"\xF0\x9F\x98\x80 ok", "? ok"},  // a character outside the basic plane
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(pc::utf8ToCp437(c.utf8), c.cp437);
  }
  EXPECT_EQ(pc::unicodeToCp437(U'€'), std::nullopt);
}

TEST(Cp437, CommonLookAlikesFindTheirCodes) {
  EXPECT_EQ(pc::unicodeToCp437(U'β'), 0xE1);  // beta for sharp s
  EXPECT_EQ(pc::unicodeToCp437(U'Ω'), 0xEA);  // ohm sign for omega
  EXPECT_EQ(pc::unicodeToCp437(U'μ'), 0xE6);  // Greek mu for micro sign
}

}  // namespace
