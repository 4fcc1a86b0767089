// The speaker's timeline holds only what a reader still needs, whatever the show's length.
#include "pc/speaker.h"

#include <gtest/gtest.h>

namespace {

// Queues `count` tones of 100 cycles back to back from cycle 0, playing each as it is due.
void PlayTones(pc::Speaker& speaker, int count, std::uint64_t& now) {
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(speaker.enqueue(440, 100, now));
    now += 100;
    speaker.advance(now);
  }
}

std::size_t Held(const pc::Speaker& speaker) {
  return speaker.timeline().size() - speaker.timeline().first();
}

TEST(SpeakerTimeline, HoldsFromTheEarliestMarkAndAlwaysTheLastEntry) {
  struct Case {
    const char* what;
    bool marked;
    std::size_t movedTo;  // where the reader moves its mark after the first 500 entries
    std::size_t held;     // entries held after 1000
  };
  for (const Case& c : {Case{"no reader: only the last entry", false, 0, 1},
                        Case{"a reader that reads nothing: all of it", true, 0, 1000},
                        Case{"a reader done with 400: the rest", true, 400, 600},
                        Case{"a reader past the end: the last entry", true, 5000, 1}}) {
    SCOPED_TRACE(c.what);
    pc::Speaker speaker;
    pc::TimelineMark mark = c.marked ? speaker.markTimeline() : nullptr;
    std::uint64_t now = 0;
    PlayTones(speaker, 500, now);
    if (mark) *mark = c.movedTo;
    PlayTones(speaker, 500, now);
    const pc::Timeline& timeline = speaker.timeline();
    EXPECT_EQ(timeline.size(), 1000u) << "every entry keeps its number";
    EXPECT_EQ(Held(speaker), c.held);
    std::uint64_t start = 100 * (1000 - c.held);
    for (const pc::Sound& s : timeline) {
      EXPECT_EQ(s.start, start);
      start += 100;
    }
    EXPECT_EQ(timeline[999].start, 99900u);
  }
}

TEST(SpeakerTimeline, AReaderThatGoesAwayHoldsNothingAndALateOneStartsAtTheFirstHeld) {
  pc::Speaker speaker;
  std::uint64_t now = 0;
  pc::TimelineMark early = speaker.markTimeline();
  PlayTones(speaker, 300, now);
  EXPECT_EQ(Held(speaker), 300u);
  early.reset();
  PlayTones(speaker, 1, now);
  EXPECT_EQ(Held(speaker), 1u);
  const pc::TimelineMark late = speaker.markTimeline();
  EXPECT_EQ(*late, 300u);
  PlayTones(speaker, 10, now);
  EXPECT_EQ(Held(speaker), 11u);
  EXPECT_EQ(speaker.timeline().front().start, 30000u);
}

TEST(SpeakerTimeline, SilenceStillShortensTheLastEntryWithNobodyReading) {
  pc::Speaker speaker;
  std::uint64_t now = 0;
  PlayTones(speaker, 3, now);
  ASSERT_TRUE(speaker.enqueue(440, 1000, now));
  speaker.silence(now + 250);
  EXPECT_EQ(speaker.timeline().back().length, 250u);
  EXPECT_EQ(speaker.timeline().back().start, 300u);
}

TEST(SpeakerTimeline, ACopyKeptUpToDateKeepsTheNumbersOfItsSource) {
  pc::Timeline copy;
  const std::vector<pc::Sound> two = {{10, 5, 440}, {15, 5, 0}};
  copy.replaceFrom(7, two);  // an empty copy starts where its source is
  EXPECT_EQ(copy.first(), 7u);
  EXPECT_EQ(copy.size(), 9u);
  copy.replaceFrom(8, {{15, 3, 0}, {18, 4, 660}});  // the last entry again, shortened, and one more
  EXPECT_EQ(copy.size(), 10u);
  EXPECT_EQ(copy[8].length, 3u);
  EXPECT_EQ(copy[9].hz, 660);
  copy.forgetBefore(9);
  EXPECT_EQ(copy.first(), 9u);
  EXPECT_EQ(copy.front().start, 18u);
  copy.forgetBefore(50);  // no further than its end
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy.size(), 10u);
}

}  // namespace
