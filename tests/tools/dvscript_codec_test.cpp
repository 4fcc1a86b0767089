/*
 * Pins down the dvscript codec in both directions. Plain UTF-8 text is split into lines of code
 * page 437, and encoding adds each character's position, counted from 1, to its code; decoding
 * splits the stored bytes at carriage returns and subtracts the positions again. Whatever cannot
 * make the trip raises ScriptError with a line and column that also count from 1. The show's own
 * decoder serves as the reference for stored lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dvscript/codec.h"
#include "script/script.h"

namespace {

using dvscript::ScriptError;

std::string codes(std::initializer_list<int> list) {
  std::string t;
  for (int c : list) t += static_cast<char>(c);
  return t;
}

TEST(DvscriptEncode, AddsEachCharactersPositionToItsCode) {
  // A is 65 + 1 = 66, b is 98 + 2 = 100 and c is 99 + 3 = 102.
  EXPECT_EQ(dvscript::encodeLine("Abc", 1), codes({66, 100, 102}));
  EXPECT_EQ(dvscript::encodeLine("", 1), "");
  // A voiced script stores the letter W as the first character of its third line.
  EXPECT_EQ(dvscript::encodeScript({"Darlivette", "", "V"}).substr(12),
            "\r\n" + codes({87}) + "\r\n");
  // Positions start again on each line, so b is stored as 98 + 1 = 99. The last line gets its CR
  // LF too, while a script without lines gives no bytes.
  EXPECT_EQ(dvscript::encodeScript({"a", "b"}), codes({98, 13, 10, 99, 13, 10}));
  EXPECT_EQ(dvscript::encodeScript({}), "");
}

TEST(DvscriptEncode, StoredLinesDecodeBackThroughTheShowsDecoder) {
  // Every storable code at every position up to a long line's length.
  for (int position = 1; position <= 130; ++position) {
    // Code plus position must fit in one byte, so at position 130 the last code tried is 125. The
    // filler letters fit as well: a at position 129 is stored as 226.
    for (int code = 32; code + position <= 255; ++code) {
      const std::string plain = std::string(std::size_t(position - 1), 'a') + char(code);
      std::string stored;
      try {
        stored = dvscript::encodeLine(plain, 1);
      } catch (const ScriptError&) {
        continue;  // a line or file end would be stored: refused, checked below
      }
      // The show's decoder is used instead of dvscript's, so a mistake shared by both halves of
      // dvscript would still be caught.
      ASSERT_EQ(script::DecodeLine(stored), plain) << "code " << code << " at " << position;
    }
  }
}

TEST(DvscriptEncode, RefusesWhatCannotBeStoredWithLineAndColumn) {
  struct Case {
    const char* name;
    std::string plain;
    int column;
    const char* says;
  };
  // The limits follow from code plus position: 254 fits only at column 1, as 255, and z, code 122,
  // fits up to column 133. The last three cases stay under 255 but land on bytes that end a line
  // or the file when read back: 3 + 10 = 13, 21 + 5 = 26 and 7 + 3 = 10.
  const std::vector<Case> cases = {
      {"code plus position over 255", "ab" + codes({254}), 3,
       "the line is 3 characters long, and \"■\" cannot be stored further in than column 1"},
      {"a code of 255 fits nowhere", codes({255}), 1, "cannot be stored in a script at all"},
      {"a long line of letters", std::string(134, 'z'), 134,
       "shorten the line to at most 133 characters"},
      {"stored carriage return", "abcdefghi" + codes({3}), 10, "carriage return"},
      {"stored code 26", "abcd" + codes({21}), 5, "code 26"},
      {"stored line feed", "ab" + codes({7}), 3, "line feed"},
  };
  for (const auto& c : cases) {
    try {
      dvscript::encodeScript({"fine", c.plain});
      ADD_FAILURE() << c.name << ": stored";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line(), 2) << c.name;
      EXPECT_EQ(e.column(), c.column) << c.name;
      EXPECT_NE(std::string(e.what()).find("line 2, column " + std::to_string(c.column)),
                std::string::npos)
          << e.what();
      EXPECT_NE(e.reason().find(c.says), std::string::npos) << c.name << ": " << e.reason();
    }
  }
}

TEST(DvscriptPlainText, LinesAreUtf8TurnedIntoCodePage437) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  // A line end closes a record and does not open another, so "one\n" gives one line and "one\n\n"
  // gives two.
  const std::vector<Case> cases = {
      {"LF line ends", "one\ntwo\n", {"one", "two"}},
      {"CR LF line ends", "one\r\ntwo\r\n", {"one", "two"}},
      {"last line without an end", "one\ntwo", {"one", "two"}},
      {"empty lines are records", "one\n\n\nfour\n", {"one", "", "", "four"}},
      {"an empty last record", "one\n\n", {"one", ""}},
      {"empty file", "", {}},
      {"byte-order mark skipped", "\xEF\xBB\xBFone\n", {"one"}},
      {"accented letters and box drawing",
       "Caf\xC3\xA9 \xE2\x95\x94\n",
       {"Caf" + codes({130, 32, 201})}},
  };
  for (const auto& c : cases) EXPECT_EQ(dvscript::plainLinesFromText(c.text), c.lines) << c.name;
}

TEST(DvscriptPlainText, RefusesTextTheShowCannotHold) {
  struct Case {
    const char* name;
    std::string text;
    int line, column;
  };
  // The last case tells characters from bytes: the tab is the fifth byte but the third character.
  const std::vector<Case> cases = {
      {"a tab", "ok\nab\tc\n", 2, 3},
      {"a lone carriage return inside a line", "ab\rc\n", 1, 3},
      {"not UTF-8 (Latin-1 e acute)", "ok\nok\nCaf\xE9\n", 3, 4},
      {"a character code page 437 lacks", "\xE2\x82\xAC 5\n", 1, 1},
      {"column counts characters, not bytes", "\xC3\xA9\xC3\xA9\t\n", 1, 3},
  };
  for (const auto& c : cases) {
    try {
      dvscript::plainLinesFromText(c.text);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line(), c.line) << c.name;
      EXPECT_EQ(e.column(), c.column) << c.name << ": " << e.what();
    }
  }
}

TEST(DvscriptDecode, SplitsLinesAsTheShowReadsThem) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // A carriage return ends a line and takes at most one following line feed with it. The text
  // before code 26 still counts as a line. That literal is in two pieces because the c would
  // otherwise be read as part of the hex escape.
  const std::vector<Case> cases = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone", "a\rb\r", {"a", "b"}},
      {"last line without a break", "a\r\nb", {"a", "b"}},
      {"only one line feed after a CR is dropped", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"a bare line feed is part of the line", "a\nb\r\n", {"a\nb"}},
      {"code 26 ends the file",
       "a\r\nb\x1A"
       "c\r\n",
       {"a", "b"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(dvscript::splitStoredLines(c.bytes), c.lines) << c.name;
}

TEST(DvscriptDecode, ReportsTheFirstUndecodableCharacter) {
  // 0 means that the whole line decodes.
  EXPECT_EQ(dvscript::undecodableColumn(codes({66, 100, 102})), 0);
  EXPECT_EQ(dvscript::undecodableColumn(std::string(39, 'x') + ' '), 40);
  // Code 1 at column 1 gives 0, which is allowed; at column 2 it gives -1, which is not.
  EXPECT_EQ(dvscript::undecodableColumn(codes({1, 1, 1})), 2);
  try {
    dvscript::decodeScript(dvscript::encodeScript({"one", "two"}) + "ab" + codes({2}) + "\r\n");
    ADD_FAILURE() << "decoded";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.line(), 3);
    EXPECT_EQ(e.column(), 3);
  }
}

TEST(DvscriptDecode, RoundTripsAPlainScript) {
  // The heart is code 3 in code page 437 and stands at column 30, so it is stored as 33. At column
  // 7, 10 or 23 it would become a line feed, a carriage return or code 26 and be refused. The text
  // must end in a line end to come back unchanged.
  const std::string text =
      "Darlivette\nThe Demonstration\nV\nintro.vox\nFACE1.PCX\nFACE2.PCX\nturn1.vox\n"
      "Good %2, %1!  'Quoted group' \xE2\x99\xA5\n";
  const auto lines = dvscript::plainLinesFromText(text);
  const std::string stored = dvscript::encodeScript(lines);
  EXPECT_EQ(dvscript::decodeScript(stored), lines);
  EXPECT_EQ(dvscript::plainLinesToText(dvscript::decodeScript(stored)), text);
}

}  // namespace
