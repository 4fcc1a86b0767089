/*
 * Checks how a stored script line is decoded and how the show reads its script through that
 * decoding. ReadSetup has to come first: it opens DVScr.dat, takes the three header lines and
 * leaves the channel in the Show, and ReadNextReply reads on from there, one line a call. Tests
 * write the script encoded, or as raw bytes where the stored form itself matters.
 */
#include "script/script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "support/support.h"

namespace {

using runtime::Text;

// Builds text from numbers so that unprintable codes can be given; a code 0 in a string literal
// would end the text early.
Text codes(std::initializer_list<int> list) {
  Text t;
  for (int c : list) t += static_cast<char>(c);
  return t;
}

struct DecodeCase {
  const char* name;
  Text stored;
  Text plain;
};

// Positions count from 1: 66, 100, 102 less 1, 2, 3 give 65, 98, 99, which is "Abc". The code 255
// must be taken as unsigned, or it would count as negative where char is signed.
TEST(DecodeLine, TakesEachCharactersPositionOffItsCode) {
  Text highest(1, char(255));
  const std::vector<DecodeCase> cases = {
      {"letters", codes({66, 100, 102}), "Abc"},
      {"empty line", "", ""},
      {"code equal to its position gives code 0", codes({1, 2, 3}), Text(3, '\0')},
      {"the highest code", highest, Text(1, char(254))},
      {"blanks decode down to code 0 at position 32", Text(32, ' '),
       [] {
         Text t;
         for (int code = 31; code >= 0; --code) t += char(code);
         return t;
       }()},
  };
  for (const auto& c : cases) EXPECT_EQ(script::DecodeLine(c.stored), c.plain) << c.name;
}

// One bad character anywhere fails the whole line: 0 at position 1 and 1 at position 2 both come
// to -1.
TEST(DecodeLine, ACodeSmallerThanItsPositionIsAnIllegalFunctionCall) {
  // The 40th character a blank (code 32): 32 - 40 falls below 0; there is no wrap-around.
  const std::vector<Text> undecodable = {
      Text(39, 'x') + ' ',
      codes({0}),
      codes({66, 1, 102}),
  };
  for (const auto& stored : undecodable) {
    try {
      script::DecodeLine(stored);
      ADD_FAILURE() << "decoded a line of " << stored.size() << " characters";
    } catch (const runtime::RuntimeError& e) {
      EXPECT_EQ(e.number(), runtime::kIllegalFunctionCall);
      EXPECT_EQ(e.message(), "Illegal function call");
    }
  }
}

// A runtime whose current directory is a fresh folder holding a script.
struct ScriptFixture : ::testing::Test {
  dvtest::TempDir dir;
  runtime::Host host;

  std::unique_ptr<runtime::Runtime> makeRuntime(double secondsOfDay = 12 * 3600) {
    runtime::Options options;
    options.currentDirectory = dir.path();
    options.startSecondsOfDay = secondsOfDay;
    return std::make_unique<runtime::Runtime>(options, host);
  }
  // Binary mode keeps the bytes and line ends exactly as given. The temporary stream closes at the
  // end of the statement, so the file is complete before a runtime opens it.
  void writeRaw(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
};

TEST_F(ScriptFixture, ReadSetupReadsTheThreeHeaderLines) {
  dvtest::WriteScript(dir.path(), {"  Darlivette ", "A Subtitle", "Voiced", "intro"});
  auto rt = makeRuntime();
  show::Show s(*rt);
  script::ReadSetup(s);
  EXPECT_EQ(s.CompanionName, "  Darlivette ");  // kept as read, blanks and all
  EXPECT_EQ(s.Subtitle, "A Subtitle");
  EXPECT_EQ(s.VoiceFlag, "V");  // only the first character of the line is kept
  EXPECT_EQ(s.ScriptChannel, 1);
  // The file stays open and is read on from the fourth line.
  EXPECT_EQ(script::DecodeLine(rt->ReadLine(s.ScriptChannel)), "intro");
}

TEST_F(ScriptFixture, ReadSetupKeepsOnlyTheFirstCharacterOfTheVoiceFlagLine) {
  // After "W" (a stored V) nothing is decoded, so characters that could not be decoded are
  // harmless; an empty line gives an empty flag.
  struct Case {
    std::string storedLine;
    Text flag;
  };
  // W is code 87, less 1 is 86, a V. The code 1 at position 2 would raise if it were decoded, so
  // the line must be cut before decoding.
  const std::vector<Case> cases = {{"W\x01\x01\x01", "V"}, {"", ""}, {"w", "v"}, {"Wa", "V"}};
  for (const auto& c : cases) {
    writeRaw("DVScr.dat", dvtest::EncodeScript({"Name", "Sub"}) + c.storedLine + "\r\n");
    auto rt = makeRuntime();
    show::Show s(*rt);
    script::ReadSetup(s);
    EXPECT_EQ(s.VoiceFlag, c.flag) << c.storedLine;
  }
}

TEST_F(ScriptFixture, ReadSetupOpensTheScriptOnTheLowestFreeChannel) {
  dvtest::WriteScript(dir.path(), {"Name", "Sub", "", "reply"});
  writeRaw("other.txt", "x\r\n");
  auto rt = makeRuntime();
  // Takes channel 1, so a reply read from a fixed channel 1 would come from the wrong file.
  rt->OpenForReading("other.txt", 1);
  show::Show s(*rt);
  script::ReadSetup(s);
  EXPECT_EQ(s.ScriptChannel, 2);
  script::ReadNextReply(s);
  EXPECT_EQ(s.ReplyText, "reply");
}

TEST_F(ScriptFixture, ReadSetupSeedsTheRandomGeneratorWithTheClocksSeconds) {
  dvtest::WriteScript(dir.path(), {"Name", "Sub", ""});
  // 12:34:47: the seed is 47, whatever the hours and minutes.
  auto rt = makeRuntime(12 * 3600 + 34 * 60 + 47);
  show::Show s(*rt);
  script::ReadSetup(s);
  auto seeded = makeRuntime();
  seeded->SeedRandom(47);
  auto other = makeRuntime();
  other->SeedRandom(46);
  // The generator seeded with 46 shows that the seed matters; without it the equal draws would
  // prove little. All three generators are drawn once a round to stay in step, and one differing
  // draw in five is enough.
  bool differs = false;
  for (int i = 0; i < 5; ++i) {
    const float r = rt->RandomFraction();
    EXPECT_EQ(r, seeded->RandomFraction());
    differs |= r != other->RandomFraction();
  }
  EXPECT_TRUE(differs);
}

TEST_F(ScriptFixture, ReadNextReplyReadsAndDecodesTheNextLine) {
  dvtest::WriteScript(dir.path(), {"Name", "Sub", "", "Good %2, %1!", ""});
  auto rt = makeRuntime();
  show::Show s(*rt);
  script::ReadSetup(s);
  script::ReadNextReply(s);
  EXPECT_EQ(s.ReplyText, "Good %2, %1!");
  script::ReadNextReply(s);
  EXPECT_EQ(s.ReplyText, "");  // an empty reply line
  // An empty line is a valid reply, but reading beyond the last line raises.
  try {
    script::ReadNextReply(s);
    ADD_FAILURE() << "read past the end";
  } catch (const runtime::RuntimeError& e) {
    EXPECT_EQ(e.message(), "Input past end of file");
  }
}

TEST_F(ScriptFixture, ReadNextReplyRaisesForAnUndecodableLine) {
  // A decodes to 65 - 1 = 64, then 1 - 2 falls below 0. ReadSetup still succeeds, because it does
  // not decode lines after the header.
  writeRaw("DVScr.dat", dvtest::EncodeScript({"Name", "Sub", ""}) + "A\x01\r\n");
  auto rt = makeRuntime();
  show::Show s(*rt);
  script::ReadSetup(s);
  EXPECT_THROW(script::ReadNextReply(s), runtime::RuntimeError);
}

}  // namespace
