#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <thread>

#include "rt_fixture.h"
#include "support/files.h"

namespace {

using rttest::Keys;
using rttest::Rig;

TEST(PollKey, TakesOneKeyAtATimeAndRecordsIt) {
  Rig rig;
  for (const pc::Key& k : Keys(std::string("a\x1b") + '\0' + "\x48"))
    rig.rt.machine().keyboard.press(k);
  EXPECT_EQ(rig.rt.PollKey(), "a");
  EXPECT_EQ(rig.rt.PollKey(), "\x1b");
  EXPECT_EQ(rig.rt.PollKey(), std::string("\0\x48", 2));
  EXPECT_EQ(rig.rt.PollKey(), "");
  const auto keys = rig.host.eventsNamed("key");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].integer("code"), 'a');
  EXPECT_EQ(keys[1].integer("code"), 27);
  EXPECT_EQ(keys[2].integer("code"), 0);
  EXPECT_EQ(keys[2].integer("scan"), 0x48);
}

// A question (a clock reading, a poll of an empty keyboard) costs nothing the first time; only
// asking it again with nothing else done since, a busy wait, waits for the answer to change,
// which on the virtual clock is the next tick.
TEST(VirtualClock, OnlyAQuestionAskedAgainWithNothingDoneInBetweenWaits) {
  struct Case {
    const char* what;
    // S SecondsSinceMidnight, T ClockTime, K PollKey; m MoveCursor, r RandomFraction,
    // p PrintText, l ReadLine of a file, + a key pressed into the buffer (not a service)
    std::string calls;
    std::uint64_t ticks;
  };
  const Case cases[] = {
      {"a first reading is free", "S", 0},
      {"the same reading again waits a tick each time", "SSSSS", 4},
      {"an empty keyboard polled again waits a tick each time", "KKKK", 3},
      {"the time of day read again", "TT", 1},
      {"another question is asked afresh", "STK", 0},
      {"the keyboard after the clock", "SSK", 1},
      {"questions by turns are a busy wait all the same", "SKSKSK", 2},
      {"moving the cursor in between", "SmSmS", 0},
      {"a random number in between", "SrSrS", 0},
      {"output in between", "SpSpS", 0},
      {"reading a file in between", "SlS", 0},
      {"a poll that takes a key has done something", "+KK", 0},
      {"and the poll after it is asked again", "+KKK", 1},
  };
  for (const Case& c : cases) {
    Rig rig;
    dvtest::TempDir dir;
    dvtest::WriteFile(dir / "lines.txt", "one\r\ntwo\r\n");
    rig.rt.OpenForReading((dir / "lines.txt").string(), 1);
    const std::uint64_t start = rig.ticks();
    float last = -1;
    for (char call : c.calls) {
      switch (call) {
        case 'S': {
          const float now = rig.rt.SecondsSinceMidnight();
          EXPECT_GE(now, last) << c.what;
          last = now;
          break;
        }
        case 'T':
          rig.rt.ClockTime();
          break;
        case 'K':
          rig.rt.PollKey();
          break;
        case 'm':
          rig.rt.MoveCursor(3, 3);
          break;
        case 'r':
          rig.rt.RandomFraction();
          break;
        case 'p':
          rig.rt.PrintText("x");
          break;
        case 'l':
          rig.rt.ReadLine(1);
          break;
        case '+':
          rig.rt.machine().keyboard.press({'k', 0});
          break;
      }
    }
    EXPECT_EQ(rig.ticks() - start, c.ticks) << c.what << " (" << c.calls << ")";
  }
}

// A busy wait on the keyboard jumps to the moment a key the host times itself comes, not to
// the tick after it; so does a pause that such a key cuts short.
TEST(VirtualClock, AWaitForAKeyEndsTheMomentATimedKeyComes) {
  const double due = 2.0001;
  {
    Rig rig;
    rig.host.timedKeys.push_back({due, {'x', 0}});
    int polls = 0;
    while (rig.rt.PollKey().empty()) ++polls;
    EXPECT_GE(rig.rt.now(), due);
    EXPECT_LT(rig.rt.now(), due + 1.0 / double(pc::kPitHz));
    // One tick at a time up to the key: a poll per tick, and one more.
    EXPECT_EQ(polls, int(due * pc::kTicksPerSecond) + 1);
  }
  {
    Rig rig;
    rig.host.timedKeys.push_back({due, {27, 1}});
    rig.rt.PauseSeconds(5);
    EXPECT_GE(rig.rt.now(), due);
    EXPECT_LT(rig.rt.now(), due + 1.0 / double(pc::kPitHz));
    EXPECT_EQ(rig.rt.PollKey(), "\x1b");
  }
}

TEST(SecondsSinceMidnight, InHundredthsSteppingWithTheTicks) {
  runtime::Options options = rttest::TestOptions();
  options.startSecondsOfDay = 10 * 3600;
  Rig rig(options);
  for (int i = 0; i < 40; ++i) {
    const float s = rig.rt.SecondsSinceMidnight();
    const double expected =
        std::floor(double(rig.rt.machine().clock.ticksOfDay()) / pc::kTicksPerSecond * 100 + 0.5) /
        100;
    EXPECT_FLOAT_EQ(s, float(expected));
    EXPECT_NEAR(s, 36000 + rig.rt.now(), 0.04);
  }
}

TEST(ClockTime, TwoDigitsEachToTheNearestSecond) {
  struct Case {
    double start;
    int ticksLater;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "00:00:00"},
      {13 * 3600, 7, "13:00:00"},   // 0.38 s
      {13 * 3600, 12, "13:00:01"},  // 0.66 s
      {9 * 3600 + 59 * 60 + 59, 12, "10:00:00"},
      {23 * 3600 + 59 * 60 + 59, 12, "00:00:00"},  // past midnight
      {7 * 3600 + 5 * 60 + 3, 0, "07:05:03"},
  };
  for (const Case& c : cases) {
    runtime::Options options = rttest::TestOptions();
    options.startSecondsOfDay = c.start;
    Rig rig(options);
    rig.rt.machine().clock.advanceTicks(std::uint64_t(c.ticksLater));
    EXPECT_EQ(rig.rt.ClockTime(), c.text) << c.start << " + " << c.ticksLater;
  }
}

struct PauseCase {
  float seconds;
  std::uint64_t ticks;
};

TEST(PauseSeconds, LastsEighteenTicksASecondPlusAFifth) {
  const PauseCase cases[] = {{1, 18},   {2, 36},    {4, 73}, {5, 91}, {6, 109},
                             {0.5f, 9}, {2.5f, 46}, {0, 0},  {-3, 0}};
  for (const PauseCase& c : cases) {
    Rig rig;
    const std::uint64_t start = rig.ticks();
    rig.rt.PauseSeconds(c.seconds);
    EXPECT_EQ(rig.ticks() - start, c.ticks) << c.seconds;
  }
}

TEST(PauseSeconds, ANewKeyPressEndsItEarlyAndTheKeyStays) {
  Rig rig;
  // A key waiting from before does not end the pause.
  rig.rt.machine().keyboard.press({'w', 0});
  const std::uint64_t start = rig.ticks();
  rig.host.onPump = [&](runtime::Runtime& rt) {
    if (rt.machine().clock.ticks() == start + 10) rt.machine().keyboard.press({27, 1});
  };
  rig.rt.PauseSeconds(5);
  EXPECT_EQ(rig.ticks() - start, 10u);
  rig.host.onPump = nullptr;
  EXPECT_EQ(rig.rt.PollKey(), "w");
  EXPECT_EQ(rig.rt.PollKey(), "\x1b");
}

TEST(SeedRandom, EqualSeedsGiveEqualSequencesOfFractionsBelowOne) {
  Rig a, b;
  a.rt.SeedRandom(43200);
  b.rt.SeedRandom(43200);
  std::set<float> seen;
  double sum = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const float r = a.rt.RandomFraction();
    ASSERT_EQ(r, b.rt.RandomFraction());
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    seen.insert(r);
    sum += r;
  }
  EXPECT_GT(seen.size(), std::size_t(n * 0.95));
  EXPECT_NEAR(sum / n, 0.5, 0.02);
  // Another seed, another sequence.
  Rig c;
  c.rt.SeedRandom(43201);
  a.rt.SeedRandom(43200);
  int same = 0;
  for (int i = 0; i < 100; ++i) same += a.rt.RandomFraction() == c.rt.RandomFraction();
  EXPECT_LT(same, 5);
}

// The real clock sleeps until the next tick instead of spinning: the host's sleepUntil is
// asked for each tick and the readings still step.
TEST(RealClock, APollOfTheSameTickSleepsUntilTheNext) {
  struct SleepingHost : rttest::TestHost {
    int sleeps = 0;
    void sleepUntil(runtime::Runtime& rt, std::chrono::steady_clock::time_point until) override {
      ++sleeps;
      runtime::Host::sleepUntil(rt, until);
    }
  } host;
  runtime::Options options = rttest::TestOptions();
  options.clock = runtime::ClockMode::Real;
  runtime::Runtime rt(options, host);
  const auto wallStart = std::chrono::steady_clock::now();
  float last = rt.SecondsSinceMidnight();
  for (int i = 0; i < 3; ++i) {
    const float now = rt.SecondsSinceMidnight();
    EXPECT_GT(now, last);
    last = now;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  EXPECT_GE(host.sleeps, 3);
  // The machine's clock follows the wall clock.
  EXPECT_GE(rt.now() + 0.001, wall);
}

// Time a front-end held the show (its help over the screen) does not count on the real clock:
// the show goes on where it stood. The virtual clock is not the wall's and is left alone.
TEST(RealClock, HeldTimeDoesNotCount) {
  using namespace std::chrono_literals;
  for (const bool hold : {false, true}) {
    rttest::TestHost host;
    runtime::Options options = rttest::TestOptions();
    options.clock = runtime::ClockMode::Real;
    runtime::Runtime rt(options, host);
    const float start = rt.SecondsSinceMidnight();
    std::this_thread::sleep_for(400ms);
    if (hold) rt.holdClock(400ms);
    const float passed = rt.SecondsSinceMidnight() - start;
    if (hold) {
      EXPECT_LT(passed, 0.2f);
    } else {
      EXPECT_GE(passed, 0.39f);
    }
  }
  // The same readings on the virtual clock with and without an hour held.
  std::vector<float> readings[2];
  for (int held = 0; held < 2; ++held) {
    rttest::TestHost host;
    runtime::Runtime rt(rttest::TestOptions(), host);
    readings[held].push_back(rt.SecondsSinceMidnight());
    if (held) rt.holdClock(std::chrono::hours(1));
    for (int i = 0; i < 3; ++i) readings[held].push_back(rt.SecondsSinceMidnight());
  }
  EXPECT_EQ(readings[0], readings[1]);
}

// The real clock runs at the speed asked for, times kFastForward while that is held: a wait of
// the show takes its length over the rate of the wall's time, to within 1 %, and a
// fast-forward let go of goes on at the speed from where the clock stands.
TEST(RealClock, RunsAtItsSpeedAndFastForward) {
  struct Case {
    double speed;
    bool fast;
    float seconds;  // the show's wait
  };
  for (const Case& c :
       {Case{2, false, 2}, Case{0.5, false, 0.5f}, Case{1, true, 4}, Case{0.25, true, 1}}) {
    SCOPED_TRACE("speed " + std::to_string(c.speed) + (c.fast ? " fast" : ""));
    rttest::TestHost host;
    runtime::Options options = rttest::TestOptions();
    options.clock = runtime::ClockMode::Real;
    options.speed = c.speed;
    runtime::Runtime rt(options, host);
    if (c.fast) rt.fastForward(true);
    const double rate = c.speed * (c.fast ? runtime::kFastForward : 1);
    EXPECT_DOUBLE_EQ(rt.pace(), rate);
    const double shownBefore = rt.now();
    const auto wallStart = std::chrono::steady_clock::now();
    rt.PauseSeconds(c.seconds);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double shown = rt.now() - shownBefore;
    EXPECT_GT(shown, c.seconds * 0.95);  // whole ticks of the wait
    EXPECT_NEAR(shown / wall, rate, rate * 0.01);
    // The viewer's time on the real clock is the wall's.
    EXPECT_NEAR(rt.viewerSeconds(), wall, 0.05);
    rt.fastForward(false);
    EXPECT_DOUBLE_EQ(rt.pace(), c.speed);
    EXPECT_GE(rt.now(), shownBefore + shown);
  }
}

// A speed chosen while the show runs (the page's speed control) takes effect from where the
// clock stands: the viewer's time so far stays, later waits go at the new pace, fast-forward
// held keeps its multiple, and a speed out of range is the nearest one allowed.
TEST(VirtualClock, ASpeedChosenMidwayCountsFromThere) {
  rttest::TestHost host;
  runtime::Runtime rt(rttest::TestOptions(), host);
  rt.PauseSeconds(1);
  const double before = rt.viewerSeconds(), shownBefore = rt.now();
  rt.setSpeed(2);
  EXPECT_DOUBLE_EQ(rt.pace(), 2);
  EXPECT_DOUBLE_EQ(rt.viewerSeconds(), before);
  rt.PauseSeconds(2);
  EXPECT_NEAR(rt.viewerSeconds() - before, (rt.now() - shownBefore) / 2, 1e-6);
  rt.fastForward(true);
  rt.setSpeed(0.5);
  EXPECT_DOUBLE_EQ(rt.pace(), 0.5 * runtime::kFastForward);
  rt.fastForward(false);
  EXPECT_DOUBLE_EQ(rt.pace(), 0.5);
  rt.setSpeed(100);
  EXPECT_DOUBLE_EQ(rt.pace(), runtime::kFastest);
}

TEST(LineEntry, EchoesEditsWithBackspaceAndEndsTheLine) {
  Rig rig;
  rig.rt.MoveCursor(3, 5);
  rig.host.typing.push_back("Helo\b\bllo");
  rig.host.typing.push_back(std::string("\0\x4b", 2) + "!\r");  // an arrow key types nothing
  EXPECT_EQ(rig.rt.ReadLine(), "Hello!");
  EXPECT_EQ(rig.row(3), "    Hello!");
  EXPECT_EQ(rig.rt.cursorRow(), 4);
  EXPECT_EQ(rig.rt.cursorColumn(), 1);
  EXPECT_EQ(rig.host.awaits, 2);
  EXPECT_EQ(rig.host.eventsNamed("key").size(), 12u);
}

TEST(LineEntry, BackspaceOnAnEmptyLineDoesNothingAndKeysAlreadyWaitingAreUsed) {
  Rig rig;
  for (const pc::Key& k : Keys("\b\bab\r")) rig.rt.machine().keyboard.press(k);
  rig.rt.MoveCursor(2, 3);
  EXPECT_EQ(rig.rt.ReadLine(), "ab");
  EXPECT_EQ(rig.row(2), "  ab");
  EXPECT_EQ(rig.host.awaits, 0);
}

TEST(LineEntry, BackspaceErasesAcrossAWrappedRow) {
  Rig rig;
  rig.rt.MoveCursor(24, 78);
  rig.host.typing.push_back("abcd\b\bXY\r");
  EXPECT_EQ(rig.rt.ReadLine(), "abXY");
  // "d" wrapped onto the next row and scrolled the screen; backspace went back up to "c"; the
  // final line end scrolled once more.
  EXPECT_EQ(rig.row(22), std::string(77, ' ') + "abX");
  EXPECT_EQ(rig.row(23), "Y");
  EXPECT_EQ(rig.rt.cursorRow(), 24);
  EXPECT_EQ(rig.rt.cursorColumn(), 1);
}

TEST(LineEntry, EscTakesBackTheWholeEntry) {
  Rig rig;
  rig.host.typing.push_back("wrong\x1bright\r");
  EXPECT_EQ(rig.rt.ReadLine(), "right");
  EXPECT_EQ(rig.row(1), "right");
}

TEST(LineEntry, PromptedFormRedoesALineWithACommaOutsideQuotes) {
  Rig rig;
  rig.host.typing.push_back("a,b\r");
  rig.host.typing.push_back("\"a,b\"\r");
  EXPECT_EQ(rig.rt.ReadLinePrompted(), "\"a,b\"");
  EXPECT_EQ(rig.row(1), "? a,b");
  EXPECT_EQ(rig.row(2), "Redo from start");
  EXPECT_EQ(rig.row(3), "? \"a,b\"");
  EXPECT_EQ(rig.rt.cursorRow(), 4);
  EXPECT_EQ(rig.rt.cursorColumn(), 1);
}

}  // namespace
