// Whole headless shows of the conversation: its turns in the three layouts, the ways the user
// and the script end it, the name entry, and what running out of script does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "conversation_test_support.h"
#include "runtime/errors.h"
#include "support/narrator.h"

namespace {

using namespace convtest;

struct LayoutCase {
  const char* adapter;
  int layoutRows;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.adapter;
}

class ConversationInEveryLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ConversationInEveryLayout, RunsItsTurnsToTheFarewell) {
  const int rows = GetParam().layoutRows;
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(),
                      join({header(), firstTurn("Tell me your name", "Nice to meet you, %1."),
                            turn("Caption two", "hello there", "'So long' then?"),
                            lastTurn("Caption three", "Good-Bye")}));
  dvtest::RunOptions o;
  o.adapter = GetParam().adapter;
  o.keys = "input Ann\\r\n" + closingKeys();
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), o);
  ASSERT_EQ(r.status, 0) << r.messages;

  const std::string all = r.allText();
  // The companion's lines, word by word after her name, on the name row.
  EXPECT_NE(all.find("Darlivette -> What is your name? "), std::string::npos);
  EXPECT_NE(all.find("Darlivette -> Nice to meet you, Ann. "), std::string::npos);
  EXPECT_NE(all.find("Darlivette -> So long then? "), std::string::npos);
  const auto texts = r.eventsNamed("text");
  const runtime::Event* name = firstText(texts, "Darlivette");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->integer("row"), rows + 2);
  EXPECT_EQ(name->integer("col"), 5);
  // The user's row: the name typed once, then the scripted lines after the prompt.
  EXPECT_NE(all.find("Ann -> hello there"), std::string::npos);
  EXPECT_NE(all.find("Ann -> Good-Bye"), std::string::npos);
  // Every caption centred on column 39 of its row.
  for (const std::string caption : {"Tell me your name", "Caption two", "Caption three"}) {
    const runtime::Event* e = firstText(texts, caption);
    ASSERT_NE(e, nullptr) << caption;
    EXPECT_EQ(e->integer("row"), rows - 2) << caption;
    EXPECT_EQ(e->integer("col"), 39 - int(caption.size()) / 2) << caption;
  }
  // One 37 Hz click for each letter of the two scripted lines.
  EXPECT_EQ(clicks(r), int(std::string("hello there").size() + std::string("Good-Bye").size()));

  // The last conversation page a viewer saw.
  const std::string page = pageWith(r, "Ann -> Good-Bye");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(dialogueColumns(page, rows + 1), "Ann -> Good-Bye");
  EXPECT_EQ(dialogueColumns(page, rows + 2), "Darlivette -> So long then?");
  EXPECT_EQ(dialogueColumns(page, rows + 3), "");
  // "Caption three" starts at column 39 - 13 \ 2 = 33.
  EXPECT_EQ(dialogueColumns(page, rows - 2), std::string(33 - 5, ' ') + "Caption three");
  // The closing pages followed.
  EXPECT_NE(all.find("Press ENTER to continue"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ConversationInEveryLayout,
                         ::testing::Values(LayoutCase{"vga", 25}, LayoutCase{"ega", 20},
                                           LayoutCase{"cga", 20}),
                         [](const auto& info) { return std::string(info.param.adapter); });

TEST(Conversation, VoicedTurnsRunTheNarratorInsteadOfCaptions) {
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(), join({header("V"), firstTurn("Turn1.vox", "Hi %1."),
                                        lastTurn("Turn2.vox", "bye")}));
  dvtest::WriteNarrator(dir.path());  // a narrator that says nothing
  dvtest::RunOptions o;
  o.keys = "input Ann\\r\n" + closingKeys();
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), o);
  ASSERT_EQ(r.status, 0) << r.messages;
  std::vector<std::string> narrated;
  for (const auto& e : r.eventsNamed("command")) {
    const auto* argv = e.field("argv");
    ASSERT_NE(argv, nullptr);
    const auto& words = std::get<std::vector<std::string>>(*argv);
    if (words.size() == 2 && words[1].find("Turn") == 0) narrated.push_back(words[1]);
  }
  EXPECT_EQ(narrated, (std::vector<std::string>{"Turn1.vox", "Turn2.vox"}));
  EXPECT_EQ(r.allText().find("Turn1.vox"), std::string::npos) << "no caption";
}

TEST(Conversation, EscTypedDuringAUserLineActsAtTheNextTurnsPoll) {
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(), join({header(), firstTurn("Caption one", "Tell me more."),
                                        turn("Caption two", "hi ~ there", "Said in turn three."),
                                        lastTurn("Caption three", "never typed")}));
  dvtest::RunOptions o;
  o.adapter = "cga";
  o.keys = "input Ann\\r\non \"~\" \\e\n" + closingKeys();
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), o);
  ASSERT_EQ(r.status, 0) << r.messages;
  const std::string all = r.allText();
  // The line is typed to its end and narrated; the next turn shows its companion line and
  // reads its narration line, then the poll finds the ESC.
  EXPECT_NE(all.find("Ann -> hi ~ there"), std::string::npos);
  EXPECT_NE(all.find("Caption two"), std::string::npos);
  EXPECT_NE(all.find("Darlivette -> Said in turn three. "), std::string::npos);
  EXPECT_EQ(all.find("Caption three"), std::string::npos);
  EXPECT_EQ(clicks(r), int(std::string("hi ~ there").size()));
  EXPECT_NE(all.find("Press ENTER to continue"), std::string::npos);
}

TEST(Conversation, EscDuringTheCaptionPauseCutsItShortAndEndsAtTheNextPoll) {
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(), join({header(), firstTurn("Caption one", "Tell me more."),
                                        turn("Caption two", "hi", "Said in turn three."),
                                        lastTurn("Caption three", "never typed")}));
  dvtest::RunOptions o;
  o.adapter = "cga";  // the text layout: no picture pauses between the turns
  o.keys = "input Ann\\r\non \"Caption two\" +0.5 \\e\n" + closingKeys();
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), o);
  ASSERT_EQ(r.status, 0) << r.messages;
  const auto texts = r.eventsNamed("text");
  const runtime::Event* caption = firstText(texts, "Caption two");
  const runtime::Event* next = firstText(texts, "Said ");
  ASSERT_NE(caption, nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_GE(next->t - caption->t, 0.5);
  EXPECT_LT(next->t - caption->t, 1.0) << "the 2-second pause was not cut short";
  EXPECT_EQ(r.allText().find("Caption three"), std::string::npos);
  EXPECT_EQ(clicks(r), 2);
}

TEST(Conversation, TwoLettersTypedDuringTheGalleryDropTheFirstAndStartTheName) {
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(), join({header(), firstTurn("Caption one", "Hi %1."),
                                        lastTurn("Caption two", "bye")}));
  dvtest::RunOptions o;
  // "Tess" is the last gallery caption: the keys come during the pause after its jingle.
  o.keys = "on \"Tess\" +0.5 xy\ninput Ann\\r\n" + closingKeys();
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), o);
  ASSERT_EQ(r.status, 0) << r.messages;
  const std::string all = r.allText();
  EXPECT_NE(all.find("Darlivette -> Hi yAnn. "), std::string::npos);
  EXPECT_NE(all.find("yAnn -> bye"), std::string::npos);
}

TEST(Conversation, ABlankNameIsAskedForAgainOnTheNextRowAndStoredTrimmed) {
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(), join({header(), firstTurn("Caption one", "Hi %1."),
                                        lastTurn("Caption two", "bye")}));
  dvtest::RunOptions o;
  o.keys = "input \\x20\\x20\\x20\\r\ninput \\x20\\x20Ann\\x20\\r\n" + closingKeys();
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), o);
  ASSERT_EQ(r.status, 0) << r.messages;
  // The second entry is echoed at the start of the row below the prompt row.
  const auto texts = r.eventsNamed("text");
  bool echoedBelow = false;
  for (const auto& e : texts)
    if (e.integer("row") == 27 && e.integer("col") <= 3 &&
        e.text("text").find("A") != std::string::npos)
      echoedBelow = true;
  EXPECT_TRUE(echoedBelow);
  const std::string all = r.allText();
  EXPECT_NE(all.find("Darlivette -> Hi Ann. "), std::string::npos);
  const runtime::Event* prompt = firstText(texts, "Ann");
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->integer("row"), 26);
  EXPECT_EQ(prompt->integer("col"), 5);
  EXPECT_NE(all.find("Ann -> bye"), std::string::npos);
}

TEST(Conversation, AFarewellTypedAsTheNameDoesNotEndTheShow) {
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(), join({header(), firstTurn("Caption one", "Hi %1."),
                                        lastTurn("Caption two", "bye")}));
  dvtest::RunOptions o;
  o.keys = "input BYE\\r\n" + closingKeys();
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), o);
  ASSERT_EQ(r.status, 0) << r.messages;
  const std::string all = r.allText();
  EXPECT_NE(all.find("Darlivette -> Hi BYE. "), std::string::npos);
  EXPECT_NE(all.find("BYE -> bye"), std::string::npos);
  EXPECT_NE(all.find("Caption two"), std::string::npos);
}

struct FarewellCase {
  std::string line;
  bool ends;
};

void PrintTo(const FarewellCase& c, std::ostream* os) {
  *os << '"' << c.line << '"';
}

class FarewellLine : public ::testing::TestWithParam<FarewellCase> {};

TEST_P(FarewellLine, EndsTheShowAfterItsNarrationOrNot) {
  const FarewellCase& c = GetParam();
  SCOPED_TRACE("user line \"" + c.line + "\"");
  dvtest::TempDir dir;
  // A farewell ends the show before the reply is read: the script stops right there, so a
  // read of the reply would fail.
  std::vector<Lines> parts = {header(), firstTurn("Caption one", "Tell me more.")};
  if (c.ends) {
    parts.push_back(lastTurn("Caption two", c.line));
  } else {
    parts.push_back(turn("Caption two", c.line, "Not the end yet."));
    parts.push_back(lastTurn("Caption three", "bye"));
  }
  dvtest::WriteScript(dir.path(), join(parts));
  dvtest::RunOptions o;
  o.adapter = "cga";
  o.keys = "input Ann\\r\n" + closingKeys();
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), o);
  ASSERT_EQ(r.status, 0) << r.messages;
  const std::string all = r.allText();
  EXPECT_NE(all.find("Caption two"), std::string::npos) << "narrated before the test";
  EXPECT_EQ(all.find("Not the end yet.") != std::string::npos, !c.ends);
  EXPECT_EQ(all.find("Caption three") != std::string::npos, !c.ends);
}

INSTANTIATE_TEST_SUITE_P(
    Words, FarewellLine,
    ::testing::Values(FarewellCase{"bye", true}, FarewellCase{"Bye", true},
                      FarewellCase{"Good-Bye", true}, FarewellCase{"GOOD BYE", true},
                      FarewellCase{"good bye", true}, FarewellCase{"goodbye", false},
                      FarewellCase{"bye ", false}, FarewellCase{" bye", false},
                      FarewellCase{"good  bye", false}, FarewellCase{"byebye", false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Conversation, AnEmptyReplyLeavesThePreviousCompanionLine) {
  dvtest::TempDir dir;
  dvtest::WriteScript(
      dir.path(), join({header(), firstTurn("Caption one", ""), lastTurn("Caption two", "bye")}));
  dvtest::RunOptions o;
  o.keys = "input Ann\\r\n" + closingKeys();
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), o);
  ASSERT_EQ(r.status, 0) << r.messages;
  EXPECT_EQ(countOf(r.allText(), "Darlivette -> "), 1);
  const std::string page = pageWith(r, "Ann -> bye");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(dialogueColumns(page, 26), "Ann -> bye");
  EXPECT_EQ(dialogueColumns(page, 27), "Darlivette -> What is your name?");
}

struct HourCase {
  const char* time;
  const char* word;
};

void PrintTo(const HourCase& c, std::ostream* os) {
  *os << c.time;
}

class TimeOfDayInTheShow : public ::testing::TestWithParam<HourCase> {};

TEST_P(TimeOfDayInTheShow, GreetsByTheClock) {
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(), join({header(), firstTurn("Caption one", "Good %2, %1."),
                                        lastTurn("Caption two", "bye")}));
  dvtest::RunOptions o;
  o.adapter = "cga";
  o.time = GetParam().time;
  o.keys = "input Ann\\r\n" + closingKeys();
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), o);
  ASSERT_EQ(r.status, 0) << r.messages;
  EXPECT_NE(r.allText().find(std::string("Darlivette -> Good ") + GetParam().word + ", Ann. "),
            std::string::npos);
}

// The show reaches the greeting well within a minute of its start.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, TimeOfDayInTheShow,
    ::testing::Values(HourCase{"03:59:00", "evening"}, HourCase{"04:00:00", "morning"},
                      HourCase{"12:59:00", "morning"}, HourCase{"13:00:00", "afternoon"},
                      HourCase{"17:59:00", "afternoon"}, HourCase{"18:00:00", "evening"},
                      HourCase{"00:00:00", "evening"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

struct EndOfScriptCase {
  const char* what;
  const char* adapter;
  Lines script;
  // The error that stops the show with its report; none: the show ends normally.
  std::optional<int> error;
  // Stored as it stands after the encoded script: a line that cannot be decoded.
  std::string storedTail = {};
};

// A stored line whose second character has a code below its position.
const std::string kUndecodable = "A\x01\r\n";

void PrintTo(const EndOfScriptCase& c, std::ostream* os) {
  *os << c.what;
}

class RunningOutOfScript : public ::testing::TestWithParam<EndOfScriptCase> {};

TEST_P(RunningOutOfScript, StopsWithTheErrorReportOrEndsCleanly) {
  const EndOfScriptCase& c = GetParam();
  SCOPED_TRACE(c.what);
  dvtest::TempDir dir;
  dvtest::WriteFile(dir / "DVScr.dat", dvtest::EncodeScript(c.script) + c.storedTail);
  dvtest::RunOptions o;
  o.adapter = c.adapter;
  // The name, then the key after the error report (or the closing pages).
  o.keys = "input Ann\\r\ninput \\r\n" + closingKeys();
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), o);
  const auto errors = r.eventsNamed("error");
  if (!c.error) {
    EXPECT_EQ(r.status, 0) << r.messages;
    EXPECT_TRUE(errors.empty());
    EXPECT_NE(r.allText().find("Press ENTER to continue"), std::string::npos);
  } else {
    const std::string message = *c.error == runtime::kInputPastEndOfFile ? "Input past end of file"
                                                                         : "Illegal function call";
    EXPECT_EQ(r.status, *c.error) << r.messages;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text("message"), message);
    EXPECT_NE(r.allText().find(message), std::string::npos);
    EXPECT_EQ(r.allText().find("Press ENTER to continue"), std::string::npos);
  }
}

std::vector<EndOfScriptCase> endOfScriptCases() {
  const Lines turnOne = firstTurn("Caption one", "Tell me more.");
  const int pastEnd = runtime::kInputPastEndOfFile;
  const int illegal = runtime::kIllegalFunctionCall;
  return {
      {"at a picture line (text layout)", "cga", join({header(), turnOne}), pastEnd},
      {"at a picture line (graphics layout)", "vga", join({header(), turnOne}), pastEnd},
      {"at the second picture line", "cga", join({header(), turnOne, {"AB"}}), pastEnd},
      {"at a user line", "cga", join({header(), turnOne, {"AB", "CD", "Caption two"}}), pastEnd},
      {"at a reply line", "vga", join({header(), {"AB", "CD", "Caption one"}}), pastEnd},
      {"at a narration line", "cga", join({header(), turnOne, {"AB", "CD"}}), std::nullopt},
      {"at a narration line (graphics layout)", "ega", join({header(), turnOne, {"AB", "CD"}}),
       std::nullopt},
      // The same reads with a line that cannot be decoded: the picture lines of the text
      // layout are decoded although nothing uses them; only the narration line is guarded.
      {"an undecodable picture line (text layout)", "cga", join({header(), turnOne, {"AB"}}),
       illegal, kUndecodable},
      {"an undecodable narration line", "cga", join({header(), turnOne, {"AB", "CD"}}),
       std::nullopt, kUndecodable},
      {"an undecodable user line", "cga", join({header(), turnOne, {"AB", "CD", "Caption two"}}),
       illegal, kUndecodable},
      {"an undecodable reply line", "ega", join({header(), {"AB", "CD", "Caption one"}}), illegal,
       kUndecodable},
      // A turn's caption too wide to centre on column 39 needs a column below 1; that is not
      // guarded either.
      {"a caption of 78 characters", "cga",
       join({header(), firstTurn(std::string(78, 'c'), "Tell me more.")}), illegal},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, RunningOutOfScript, ::testing::ValuesIn(endOfScriptCases()),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
