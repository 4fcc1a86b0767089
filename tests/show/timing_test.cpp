// The show's timing to the tick, in whole headless runs in each layout: a reading of the clock
// or a poll of the keyboard costs no time by itself, only the waits do. So the user's row comes
// exactly 0.3 seconds' worth of ticks (6) after the companion's last word, the time-of-day word
// takes its 6 ticks like any other word, and the last tune's final entry is queued the moment
// there is room, which leaves the 6-second pause (109 ticks) to end the show.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "support/support.h"

namespace {

using runtime::Event;

double ticksOf(double seconds) {
  return seconds * double(pc::kPitHz) / double(pc::kCyclesPerTick);
}

struct LayoutCase {
  std::string adapter;
  int layoutRows;
  // The whole ticks from each letter of the scripted user line "good bye" to the next, and from
  // its last letter to the turn's caption. Each pause waits until the clock's reading, in
  // hundredths of a second, has moved on by its random share of 0.3 seconds, so it depends on
  // the tick the line starts at: the text layout, without pictures, starts it at another.
  std::vector<int> letterTicks;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.adapter;
}

class ShowTiming : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ShowTiming, ReadingsAndPollsCostNoTimeOnlyWaitsDo) {
  const LayoutCase& c = GetParam();
  dvtest::TempDir dir;
  dvtest::WriteScript(
      dir.path(), {"Darlivette", "Timing", "", "Intro", "FACE1", "FACE2", "Turn one", "one %2 two",
                   "FACE1", "FACE2", "Turn two", "good bye"});
  dvtest::RunOptions options;
  options.adapter = c.adapter;
  options.time = "15:00:00";
  options.keys = "input Alex\\r\n";
  for (int i = 0; i < 4; ++i) options.keys += "on \"Press ENTER to continue\" +1 \\r\n";
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), options);
  ASSERT_EQ(r.status, 0) << r.messages;

  const int nameRow = c.layoutRows + 2, promptRow = c.layoutRows + 1;
  std::vector<Event> texts = r.eventsNamed("text");
  auto at = [&](int row, const std::string& text, std::size_t from = 0) {
    for (std::size_t i = from; i < texts.size(); ++i)
      if (texts[i].integer("row") == row && texts[i].text("text") == text) return i;
    ADD_FAILURE() << "no \"" << text << "\" on row " << row;
    return texts.size() - 1;
  };
  auto ticksBetween = [&](std::size_t a, std::size_t b) {
    return ticksOf(texts[b].t) - ticksOf(texts[a].t);
  };
  auto nextOnRow = [&](std::size_t from, int row) {
    for (std::size_t i = from + 1; i < texts.size(); ++i)
      if (texts[i].integer("row") == row) return i;
    ADD_FAILURE() << "nothing written on row " << row;
    return texts.size() - 1;
  };
  constexpr double kExact = 1e-6;

  // The opening line: a word every 6 ticks, and the user's row 6 ticks after the last.
  const std::size_t what = at(nameRow, "What ");
  const std::size_t is = at(nameRow, "is ", what), your = at(nameRow, "your ", is);
  const std::size_t name = at(nameRow, "name? ", your);
  EXPECT_NEAR(ticksBetween(what, is), 6, kExact);
  EXPECT_NEAR(ticksBetween(is, your), 6, kExact);
  EXPECT_NEAR(ticksBetween(your, name), 6, kExact);
  const std::size_t firstPrompt = nextOnRow(name, promptRow);
  EXPECT_NEAR(ticksBetween(name, firstPrompt), 6, kExact);

  // "one %2 two": the time of day's word 6 ticks after the word before it and 6 before the
  // next, and again the user's row 6 ticks after the last word.
  const std::size_t one = at(nameRow, "one ", name);
  const std::size_t timeWord = at(nameRow, "afternoon ", one);
  const std::size_t two = at(nameRow, "two ", timeWord);
  EXPECT_NEAR(ticksBetween(one, timeWord), 6, kExact);
  EXPECT_NEAR(ticksBetween(timeWord, two), 6, kExact);
  const std::size_t secondPrompt = nextOnRow(two, promptRow);
  EXPECT_NEAR(ticksBetween(two, secondPrompt), 6, kExact);

  // The scripted user line, typed from the moment the prompt stands: each letter's pause in
  // whole ticks, and the caption after the last one.
  const std::size_t arrow = at(promptRow, " -> ", secondPrompt);
  const std::size_t caption = at(c.layoutRows - 2, "Turn two", arrow);
  std::vector<std::size_t> letters;
  for (std::size_t i = arrow + 1; i < caption; ++i)
    if (texts[i].integer("row") == promptRow) letters.push_back(i);
  ASSERT_EQ(letters.size(), 8u);
  EXPECT_NEAR(ticksBetween(arrow, letters[0]), 0, kExact);
  letters.push_back(nextOnRow(letters.back(), c.layoutRows - 2));  // the caption row's blanking
  std::vector<int> gaps;
  for (std::size_t i = 0; i + 1 < letters.size(); ++i) {
    const double gap = ticksBetween(letters[i], letters[i + 1]);
    EXPECT_NEAR(gap, std::round(gap), kExact) << "letter " << i + 1;
    gaps.push_back(int(std::lround(gap)));
  }
  EXPECT_EQ(gaps, c.letterTicks);

  // The last page: the long tune's 94 entries close the run; its last entry is queued when the
  // 56th starts to sound (38 wait behind it), and the 6-second pause of 109 ticks, counted from
  // that tick, ends the show.
  std::vector<Event> sound;
  for (const Event& e : r.events)
    if (e.kind == runtime::EventKind::Tone || e.kind == runtime::EventKind::Rest)
      sound.push_back(e);
  ASSERT_GE(sound.size(), 94u);
  const Event& queuedLast = sound[sound.size() - 94 + 55];
  const auto exits = r.eventsNamed("exit");
  ASSERT_EQ(exits.size(), 1u);
  const double pause = ticksOf(exits[0].t) - ticksOf(queuedLast.t);
  EXPECT_LE(pause, 109 + kExact);
  EXPECT_GT(pause, 108);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShowTiming,
                         ::testing::Values(LayoutCase{"vga", 25, {5, 2, 1, 4, 1, 4, 4, 4}},
                                           LayoutCase{"ega", 20, {5, 2, 1, 4, 1, 4, 4, 4}},
                                           LayoutCase{"cga", 20, {5, 2, 1, 4, 1, 3, 4, 4}}));

}  // namespace
