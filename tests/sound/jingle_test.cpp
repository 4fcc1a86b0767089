// PlayJingle: the two tunes as they sound, in the background, and the ESC that silences one.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/runtime.h"
#include "sound/sound.h"
#include "state/state.h"
#include "support/fonts.h"

namespace {

// One unit of the tune service: 1.5 periods of the timer at 1193182 / 2048 Hz.
constexpr std::uint64_t kCyclesPerUnit = 3 * 2048 / 2;

struct JingleStage {
  JingleStage() : rt(options(), host), show(rt) {}
  static runtime::Options options() {
    runtime::Options o;
    o.fonts = dvtest::BlankFonts();
    o.clock = runtime::ClockMode::Virtual;
    return o;
  }
  pc::Speaker& speaker() { return rt.machine().speaker; }
  void playOut() {
    for (int i = 0; i < 100000 && !speaker().idle(); ++i) rt.waitTick();
  }
  // Everything that sounded, from the first entry's start to the last one's end, in units.
  double unitsSounded() const {
    const auto& t = rt.machine().speaker.timeline();
    if (t.empty()) return 0;
    return double(t.back().start + t.back().length - t.front().start) / double(kCyclesPerUnit);
  }
  void press(std::uint8_t ch, std::uint8_t scan) { rt.machine().keyboard.press({ch, scan}); }

  runtime::Host host;
  runtime::Runtime rt;
  show::Show show;
  // The tests read the speaker's whole timeline.
  pc::TimelineMark wholeSound = rt.machine().speaker.markTimeline();
};

TEST(PlayJingle, TheShortTuneLasts739UnitsAndTheLongOne3019) {
  struct Case {
    std::int16_t selector;
    double units;
    std::size_t entries;
  };
  for (const Case& c :
       {Case{1, 739, 23}, Case{2, 3019, 94}, Case{0, 3019, 94}, Case{-5, 3019, 94}}) {
    JingleStage st;
    sound::PlayJingle(st.show, c.selector);
    st.playOut();
    EXPECT_NEAR(st.unitsSounded(), c.units, 0.01) << c.selector;
    EXPECT_EQ(st.speaker().timeline().size(), c.entries) << c.selector;
  }
}

TEST(PlayJingle, TheShortTuneIsRisingArpeggiosFromO2C) {
  JingleStage st;
  sound::PlayJingle(st.show, 1);
  st.playOut();
  std::vector<int> tones;
  for (const auto& s : st.speaker().timeline())
    if (!s.isRest()) tones.push_back(int(std::lround(s.hz)));
  EXPECT_EQ(tones, (std::vector<int>{262, 392, 523, 659, 784, 1047, 1319, 1568, 2093, 2637, 3136}));
}

TEST(PlayJingle, PlaysInTheBackground) {
  JingleStage st;
  const double start = st.rt.now();
  sound::PlayJingle(st.show, 1);
  EXPECT_LT(st.rt.now() - start, 0.1) << "the short tune fits the queue: back at once";
  sound::PlayJingle(st.show, 2);
  const double back = st.rt.now() - start;
  EXPECT_GT(back, 0.1) << "the long tune waits for room";
  const double bothEnd = (739.0 + 3019.0) * kCyclesPerUnit / double(pc::kPitHz);
  EXPECT_LT(back + 1.0, bothEnd) << "but comes back well before its end";
  st.playOut();
  // The second tune queued behind the first: one unbroken timeline of both.
  EXPECT_NEAR(st.unitsSounded(), 739 + 3019, 0.01);
  // Later tunes stay in the background too.
  const double again = st.rt.now();
  st.rt.PlayTune("L4 C");
  EXPECT_LT(st.rt.now() - again, 0.1);
}

TEST(PlayJingle, AnEscWaitingSilencesItAndIsUsedUp) {
  JingleStage st;
  st.press(27, 0x01);
  st.press('x', 0x2D);
  sound::PlayJingle(st.show, 1);
  st.playOut();
  EXPECT_TRUE(st.speaker().timeline().empty());
  ASSERT_EQ(st.rt.machine().keyboard.size(), 1u) << "only the ESC was taken";
  EXPECT_EQ(st.rt.PollKey(), "x");
  // The silenced jingle still switched to background music: a later long tune comes back
  // long before it has played out.
  const double start = st.rt.now();
  st.rt.PlayTune(sound::kLongTune);
  EXPECT_LT(st.rt.now() - start, 3019.0 * kCyclesPerUnit / double(pc::kPitHz) - 1.0);
}

TEST(PlayJingle, AnotherKeyWaitingIsDroppedAndTheTunePlays) {
  JingleStage st;
  st.press('a', 0x1E);
  st.press(27, 0x01);
  sound::PlayJingle(st.show, 1);
  st.playOut();
  EXPECT_EQ(st.speaker().timeline().size(), 23u);
  EXPECT_EQ(st.rt.PollKey(), "\x1b") << "the ESC behind it waits for the show's own test";
  EXPECT_EQ(st.rt.PollKey(), "");
}

}  // namespace
