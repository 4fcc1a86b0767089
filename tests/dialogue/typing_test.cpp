// The user's scripted lines typed out letter by letter, and the waits that pace the dialogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogue/dialogue.h"
#include "script/script.h"
#include "stage.h"
#include "support/support.h"

namespace {

using dlgtest::Layout;
using dlgtest::Stage;

constexpr double kTick = 1 / pc::kTicksPerSecond;

struct TypingCase {
  const char* what;
  std::string line;
};

void PrintTo(const TypingCase& c, std::ostream* os) {
  *os << c.what;
}

class TypeScriptedLineTest : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TypeScriptedLineTest, TypesEveryCharacterWithAClickAndARandomPause) {
  const std::string& plain = GetParam().line;
  SCOPED_TRACE(GetParam().what);
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(), {plain, "the line after"});
  Stage stage(Layout::Vga, 12 * 3600, dir.path());
  runtime::Runtime& rt = stage.rt;
  const pc::TimelineMark wholeSound = rt.machine().speaker.markTimeline();
  show::Show& s = stage.show;
  s.ScriptChannel = std::int16_t(rt.FreeChannel());
  rt.OpenForReading("DVScr.dat", s.ScriptChannel);
  rt.SeedRandom(17);
  // As in the show from its first jingle on: tunes and tones play in the background.
  rt.PlayTune("MB");
  // The same generator, seeded alike, tells the pauses that were asked for.
  Stage twin(Layout::Vga);
  twin.rt.SeedRandom(17);

  rt.MoveCursor(26, 5);
  rt.PrintText("Ann -> ");
  stage.host.events.clear();
  const std::uint64_t startCycle = rt.machine().clock.cycles();

  EXPECT_EQ(dialogue::TypeScriptedLine(s), plain);
  const double end = rt.now();
  // Let the last click play.
  dialogue::WaitSeconds(s, 0.2f);

  // Every character, one at a time, right after the prompt; nothing else written.
  const auto texts = stage.eventsNamed("text");
  ASSERT_EQ(texts.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(texts[i].text("text"), plain.substr(i, 1));
    EXPECT_EQ(texts[i].integer("row"), 26);
    EXPECT_EQ(texts[i].integer("col"), int(12 + i));
  }
  std::string shown = "    Ann -> " + plain;
  while (shown.back() == ' ') shown.pop_back();
  EXPECT_EQ(stage.row(26), shown);

  // A 37 Hz click of one tick per character, started as the character is written.
  std::vector<pc::Sound> clicks;
  for (const pc::Sound& sound : rt.machine().speaker.timeline())
    if (sound.start >= startCycle) clicks.push_back(sound);
  ASSERT_EQ(clicks.size(), plain.size());
  double previousEnd = 0;
  for (size_t i = 0; i < clicks.size(); ++i) {
    EXPECT_DOUBLE_EQ(clicks[i].hz, 37);
    EXPECT_EQ(clicks[i].length, pc::kCyclesPerTick);
    // At once, unless the click before it is still sounding.
    const double start = double(clicks[i].start) / double(pc::kPitHz);
    EXPECT_NEAR(start, std::max(texts[i].t, previousEnd), kTick) << "click " << i + 1;
    previousEnd = double(clicks[i].start + clicks[i].length) / double(pc::kPitHz);
  }

  // After each character a pause of RandomFraction x 0.3 seconds, made as a whole tick count.
  for (size_t i = 0; i < plain.size(); ++i) {
    const double asked = twin.rt.RandomFraction() * 0.3f;
    const double next = i + 1 < plain.size() ? texts[i + 1].t : end;
    EXPECT_GE(next - texts[i].t, asked - 0.011) << "after character " << i + 1;
    EXPECT_LT(next - texts[i].t, asked + kTick + 0.011) << "after character " << i + 1;
    EXPECT_LT(asked, 0.3);
  }

  // The script moved on by exactly one line.
  EXPECT_EQ(script::DecodeLine(rt.ReadLine(s.ScriptChannel)), "the line after");
}

INSTANTIATE_TEST_SUITE_P(Cases, TypeScriptedLineTest,
                         ::testing::Values(TypingCase{"a word", "hello"},
                                           TypingCase{"an empty line", ""},
                                           TypingCase{"blanks only, untrimmed", "   "},
                                           TypingCase{"a farewell with a blank", " bye "},
                                           TypingCase{"marks and quotes", "it's 'me', Ann!"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(TypeScriptedLine, AtTheEndOfTheScriptFailsWithInputPastEndOfFile) {
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(), {"only line"});
  Stage stage(Layout::Text, 12 * 3600, dir.path());
  stage.show.ScriptChannel = std::int16_t(stage.rt.FreeChannel());
  stage.rt.OpenForReading("DVScr.dat", stage.show.ScriptChannel);
  stage.rt.ReadLine(stage.show.ScriptChannel);
  try {
    dialogue::TypeScriptedLine(stage.show);
    FAIL() << "no error";
  } catch (const runtime::RuntimeError& e) {
    EXPECT_EQ(e.number(), runtime::kInputPastEndOfFile);
    EXPECT_EQ(e.message(), "Input past end of file");
  }
}

struct WaitCase {
  const char* what;
  double startSecondsOfDay;
  float seconds;
  double atLeast;
  double below;
};

void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << c.what;
}

class WaitSecondsTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitSecondsTest, WaitsUntilTheClockSaysSo) {
  const WaitCase& c = GetParam();
  SCOPED_TRACE(c.what);
  Stage stage(Layout::Text, c.startSecondsOfDay);
  stage.host.timeLimit = 60;
  // Start in the middle of a tick, as a caller would.
  stage.rt.SecondsSinceMidnight();
  const double start = stage.rt.now();
  dialogue::WaitSeconds(stage.show, c.seconds);
  const double waited = stage.rt.now() - start;
  EXPECT_GE(waited, c.atLeast);
  EXPECT_LT(waited, c.below);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitSecondsTest,
    ::testing::Values(WaitCase{"three tenths", 12 * 3600, 0.3f, 0.3, 0.3 + 2.5 * kTick},
                      WaitCase{"one second", 12 * 3600, 1.0f, 1.0, 1.0 + 2.5 * kTick},
                      WaitCase{"less than a tick", 12 * 3600, 0.01f, 0.01, 2.5 * kTick},
                      WaitCase{"nothing", 12 * 3600, 0.0f, 0.0, 1.01 * kTick},
                      WaitCase{"a negative time", 12 * 3600, -1.0f, 0.0, 1.01 * kTick},
                      // The clock starts again from 0 at midnight; the BIOS day is a little
                      // short of 86400 seconds, so counting a full day there gains ~0.1 s.
                      WaitCase{"across midnight", 86399.5, 2.0f, 1.85, 2.0 + 2.5 * kTick},
                      WaitCase{"from just before midnight", 86399.6, 0.5f, 0.35,
                               0.5 + 2.5 * kTick}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
