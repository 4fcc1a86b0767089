/*
 * Checks how tune strings and single tones become speaker entries: their pitch, their length in
 * PIT cycles, when they start, and when the call returns. Each test builds a fresh Rig, whose
 * virtual clock starts at cycle 0, and most first play "MB" so that later calls queue notes and
 * return without waiting for them to sound. PlayOut then moves the clock past the queue, after
 * which the speaker's timeline or the host's events can be compared. Tune state lives in the
 * runtime, so tests that need a clean start need a new Rig.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt_fixture.h"
#include "sound/sound.h"

namespace {

using rttest::Rig;

constexpr std::uint64_t kUnit = 3072;  // PIT cycles: 1.5 periods of 1193182 / 2048 Hz

// Plays whatever is queued to its end.
void PlayOut(Rig& rig) {
  pc::Speaker& speaker = rig.rt.machine().speaker;
  // One cycle past the end of the queue, so the last entry has finished as well as started.
  rig.rt.machine().clock.advanceTo(speaker.busyUntil() + 1);
  rig.rt.syncSound();
}

// In PIT cycles, rests included; an empty timeline gives 0.
std::uint64_t TotalLength(const pc::Timeline& sounds) {
  std::uint64_t total = 0;
  for (const pc::Sound& s : sounds) total += s.length;
  return total;
}

// The total is 11 notes of 43 + 6 units and a closing rest of 200: 11 * 49 + 200 = 739.
TEST(PlayTune, TheShortTuneIsTwentyThreeEntriesOf739UnitsRising) {
  Rig rig;
  rig.rt.PlayTune("MB");
  const double start = rig.rt.now();
  rig.rt.PlayTune(sound::kShortTune);
  EXPECT_EQ(rig.rt.now(), start) << "background mode returns at once";
  PlayOut(rig);
  const auto& timeline = rig.rt.machine().speaker.timeline();
  ASSERT_EQ(timeline.size(), 23u);
  EXPECT_EQ(TotalLength(timeline), 739 * kUnit);
  std::vector<double> tones;
  // Steps over tone and rest pairs. With 23 entries the last i is 20, which leaves the closing
  // rest to be checked on its own.
  for (std::size_t i = 0; i + 1 < timeline.size(); i += 2) {
    EXPECT_EQ(timeline[i].length, 43 * kUnit);
    EXPECT_TRUE(timeline[i + 1].isRest());
    EXPECT_EQ(timeline[i + 1].length, 6 * kUnit);
    tones.push_back(timeline[i].hz);
  }
  EXPECT_EQ(tones,
            (std::vector<double>{262, 392, 523, 659, 784, 1047, 1319, 1568, 2093, 2637, 3136}));
  EXPECT_TRUE(timeline.back().isRest());
  EXPECT_EQ(timeline.back().length, 200 * kUnit);
  // Each entry starts where the one before it ended.
  for (std::size_t i = 1; i < timeline.size(); ++i)
    EXPECT_EQ(timeline[i].start, timeline[i - 1].start + timeline[i - 1].length);
}

// With nobody reading its timeline the speaker plays the same tune at the same cycles, holding
// only the entry that began last.
TEST(PlayTune, ASpeakerNobodyReadsHoldsOnlyItsLastEntry) {
  Rig kept, light;
  // Gives up the mark that Rig takes on construction; while it is held, the speaker keeps its
  // whole timeline.
  light.wholeSound.reset();
  for (Rig* rig : {&kept, &light}) {
    rig->rt.PlayTune(sound::kShortTune);  // foreground: returns once it has played
    PlayOut(*rig);
  }
  const auto& all = kept.rt.machine().speaker.timeline();
  const auto& last = light.rt.machine().speaker.timeline();
  EXPECT_EQ(light.rt.now(), kept.rt.now());
  ASSERT_EQ(all.size(), 23u);
  // The size still counts the dropped entries and indices still run from the first one played, so
  // the one entry left is number 22. Asserting first() guards the reads below.
  ASSERT_EQ(last.size(), 23u);
  ASSERT_EQ(last.first(), 22u);
  EXPECT_EQ(last[22].start, all.back().start);
  EXPECT_EQ(last[22].length, all.back().length);
}

TEST(PlayTune, TheLongTuneReturnsAtTheExactCycleItsLastEntryFits) {
  Rig rig;
  rig.rt.PlayTune("MB");
  // Start off the tick, so an end that waited for a tick could not pass for the note's end.
  rig.rt.machine().clock.advanceTo(12345);
  const int pumpsBefore = rig.host.pumps;
  rig.rt.PlayTune(sound::kLongTune);
  const pc::Speaker& speaker = rig.rt.machine().speaker;
  // Read before PlayOut, which moves the clock on.
  const std::uint64_t returnedAt = rig.rt.machine().clock.cycles();
  EXPECT_EQ(speaker.waiting(), 38u);
  // The host is still pumped while the call waits for room in the queue.
  EXPECT_GT(rig.host.pumps, pumpsBefore);
  PlayOut(rig);
  const auto& timeline = speaker.timeline();
  ASSERT_EQ(timeline.size(), 94u);
  EXPECT_EQ(TotalLength(timeline), 3019 * kUnit);
  // The 94th entry fits when the 55th ends and the 56th starts to sound (1 sounding + 38
  // waiting): that very cycle.
  EXPECT_EQ(returnedAt, timeline[55].start);
  // The same cycle worked out from the lengths of the 55 entries that ended, without relying on a
  // recorded start.
  EXPECT_EQ(returnedAt,
            12345 + TotalLength(std::vector<pc::Sound>(timeline.begin(), timeline.begin() + 55)));
}

TEST(PlayTune, ForegroundModeReturnsWhenTheQueueHasPlayed) {
  Rig rig;
  rig.rt.PlayTune(sound::kShortTune);  // foreground: the mode at start
  EXPECT_EQ(rig.rt.machine().clock.cycles(), 739 * kUnit);
  EXPECT_TRUE(rig.rt.machine().speaker.idle());
  // MB, then MF again.
  rig.rt.PlayTune("MB C MF");
  // C is read under MB, but with MF after it the call still returns only once the queue has
  // played.
  EXPECT_TRUE(rig.rt.machine().speaker.idle());
}

TEST(PlayTune, TwoTunesInARowQueueOneBehindTheOther) {
  Rig rig;
  rig.rt.PlayTune("MB");
  rig.rt.PlayTune(sound::kShortTune);
  rig.rt.PlayTune(sound::kShortTune);
  PlayOut(rig);
  const auto& timeline = rig.rt.machine().speaker.timeline();
  ASSERT_EQ(timeline.size(), 46u);
  // The first tune began at cycle 0, so the second follows with no gap.
  EXPECT_EQ(timeline[23].start, 739 * kUnit);
  EXPECT_EQ(timeline[23].hz, 262);
}

TEST(PlayTune, Pitches) {
  struct Case {
    const char* tune;
    double hz;
  };
  // The values agree with the O6 pitches halved once per octave down: O0 C is 4186 / 64 = 65.4, so
  // 65. A sharp or flat may cross into the next octave: O4 B# is O5 C, 4186 / 2 = 2093.
  const Case cases[] = {
      {"O2 C", 262},   {"O2 G", 392},  {"O3 E", 659},   {"O5 G", 3136},
      {"O6 C", 4186},  {"o6 b", 7902}, {"O0 C", 65},    {"O0 A", 110},
      {"O1 C#", 139},  {"O3 D-", 554}, {"O3 E+", 699},  // 5588 / 8 = 698.5: halves round up
      {"O3 C-", 494},                                   // the B below
      {"O4 B#", 2093}, {"N1", 65},     {"O3 < C", 262}, {"O5 > C", 4186},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.rt.PlayTune(std::string("MB ") + c.tune);
    ASSERT_FALSE(rig.rt.machine().speaker.timeline().empty()) << c.tune;
    // No PlayOut is needed, as the first note enters the timeline as soon as it starts.
    EXPECT_EQ(rig.rt.machine().speaker.timeline().front().hz, c.hz) << c.tune;
  }
}

TEST(PlayTune, LengthsInUnits) {
  struct Case {
    const char* tune;
    std::vector<std::uint64_t> units;  // of the entries, in order
  };
  // A quarter note at the starting tempo is 200 units, normally 7/8 sound and 1/8 rest, each cut
  // to whole units. L16 gives 50: 43.75 and 6.25 become 43 and 6, so a unit is lost. T255 L64
  // gives 5, hence 4 and a rest of 0 that still has its entry. ML adds no rest entry, and MS
  // sounds 3/4.
  const std::vector<Case> cases = {
      {"L1 C", {700, 100}},
      {"C", {175, 25}},  // quarter notes at start
      {"L16 C", {43, 6}},
      {"L32 C", {21, 3}},
      {"L24 C", {28, 4}},
      {"C8.", {131, 18}},              // 100 + 50
      {"C4..", {306, 43}},             // 200 + 100 + 50
      {"L8 C C2", {87, 12, 350, 50}},  // a note's own length does not change the default
      {"P4", {200}},
      {"P16.", {75}},
      {"L2 P32", {25}},
      {"T60 L4 C", {350, 50}},
      {"T255 L64 C", {4, 0}},
      {"ML C", {200}},
      {"MS C", {150, 50}},
      {"N0", {200}},
      {" \tc  d ", {175, 25, 175, 25}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.rt.PlayTune(std::string("MB") + c.tune);
    PlayOut(rig);
    std::vector<std::uint64_t> units;
    for (const pc::Sound& s : rig.rt.machine().speaker.timeline()) {
      // Checked before dividing, which would hide a part of a unit.
      EXPECT_EQ(s.length % kUnit, 0u) << c.tune;
      units.push_back(s.length / kUnit);
    }
    EXPECT_EQ(units, c.units) << c.tune;
  }
}

TEST(PlayTune, TheStateLastsFromOneTuneToTheNext) {
  Rig rig;
  rig.rt.PlayTune("MB O3 L8");
  rig.rt.PlayTune("E");
  PlayOut(rig);
  const auto& timeline = rig.rt.machine().speaker.timeline();
  ASSERT_EQ(timeline.size(), 2u);
  EXPECT_EQ(timeline[0].hz, 659);
  // An eighth is 100 units, and 7/8 of it is 87.5, cut to 87.
  EXPECT_EQ(timeline[0].length, 87 * kUnit);
}

TEST(PlayTune, AMissingOrOutOfRangeNumberIsAnIllegalFunctionCall) {
  // O0 C- and O6 B# use legal octaves but step outside the seven there are; N85 is one past their
  // 7 * 12 = 84 notes. C99999999 must be refused however large the number grows.
  for (const char* tune :
       {"O",     "O7", "L",  "L0",  "L65",  "P",   "P0", "P65", "C0",        "C65", "O0 C-",
        "O6 B#", "M",  "MX", "T31", "T256", "N85", "X",  "H",   "C99999999", "O-1"}) {
    Rig rig;
    try {
      rig.rt.PlayTune(std::string("MB ") + tune);
      ADD_FAILURE() << tune << " was played";
    } catch (const runtime::RuntimeError& e) {
      EXPECT_EQ(e.number(), runtime::kIllegalFunctionCall) << tune;
    }
  }
}

TEST(PlayTune, RecordsEachEntryAsItStartsInTimeOrder) {
  Rig rig;
  rig.rt.PlayTune("MB");
  rig.rt.PlayTune(sound::kShortTune);
  rig.rt.PrintText("meanwhile");
  // The tune lasts 739 * 3072 / 1193182, about 1.9 s, so all its entries start within this pause.
  rig.rt.PauseSeconds(3);
  rig.rt.PrintText("after");
  std::vector<runtime::Event> sound;
  double last = 0;
  for (const auto& e : rig.host.events) {
    // Holds for the text events too, so sounds that start during the pause must be recorded before
    // "after" is printed.
    EXPECT_GE(e.t, last) << e.name();
    last = e.t;
    if (e.kind == runtime::EventKind::Tone || e.kind == runtime::EventKind::Rest)
      sound.push_back(e);
  }
  ASSERT_EQ(sound.size(), 23u);
  EXPECT_EQ(sound[0].kind, runtime::EventKind::Tone);
  EXPECT_EQ(sound[0].number("hz"), 262);
  EXPECT_DOUBLE_EQ(sound[0].number("s"), 43.0 * kUnit / pc::kPitHz);
  EXPECT_EQ(sound[1].kind, runtime::EventKind::Rest);
  EXPECT_DOUBLE_EQ(sound[1].t, 43.0 * kUnit / pc::kPitHz);
  EXPECT_DOUBLE_EQ(sound[22].number("s"), 200.0 * kUnit / pc::kPitHz);
}

TEST(SoundTone, OneEntryOfWholeTicksOnTheSameQueue) {
  Rig rig;
  rig.rt.SoundTone(37, 1);  // foreground: returns once it has sounded
  EXPECT_EQ(rig.rt.machine().clock.cycles(), pc::kCyclesPerTick);
  rig.rt.PlayTune("MB");
  const double start = rig.rt.now();
  rig.rt.PlayTune("C");
  rig.rt.SoundTone(440, 2.5f);
  // SoundTone follows the background mode that PlayTune set.
  EXPECT_EQ(rig.rt.now(), start);
  PlayOut(rig);
  const auto& timeline = rig.rt.machine().speaker.timeline();
  // The 37 Hz tone, C, the rest after C, and the 440 Hz tone: SoundTone adds no rest of its own.
  ASSERT_EQ(timeline.size(), 4u);
  EXPECT_EQ(timeline[0].hz, 37);
  EXPECT_EQ(timeline[0].length, pc::kCyclesPerTick);
  EXPECT_EQ(timeline[3].hz, 440);
  // 2.5 ticks written in whole numbers; the part of a tick is kept.
  EXPECT_EQ(timeline[3].length, 5 * pc::kCyclesPerTick / 2);
  EXPECT_EQ(timeline[3].start, timeline[2].start + timeline[2].length);
  // 37 Hz was accepted above, so 36 lies just under the lowest pitch; the other two are too high a
  // pitch and a negative length.
  for (auto [hz, ticks] : {std::pair{36.0f, 1.0f}, {32768.0f, 1.0f}, {440.0f, -1.0f}})
    EXPECT_THROW(rig.rt.SoundTone(hz, ticks), runtime::RuntimeError) << hz << " " << ticks;
}

}  // namespace
