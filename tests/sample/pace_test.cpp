// The viewer's pace over whole headless runs of the sample show on the virtual clock: --speed,
// --step and the scripted pause and fast-forward keys move the viewer's clock as they say and
// leave the show itself (its pages, events, keys and what it says) as the plain run has it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/utterance.h"
#include "support/files.h"
#include "support/run.h"

namespace {

namespace fs = std::filesystem;
using runtime::Event;
using runtime::EventKind;

const fs::path kSource = DV_SOURCE_DIR;
const fs::path kBinary = DV_BINARY_DIR;

// The sample show run headless with its own keys, `extraKeys` after them and `args`.
dvtest::RunResult runSample(const std::vector<std::string>& args = {},
                            const std::string& extraKeys = {}) {
  dvtest::TempDir dir;
  for (const auto& entry : fs::directory_iterator(kBinary / "sample"))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir.path() / entry.path().filename());
  dvtest::RunOptions options;
  options.time = "20:00:00";
  options.keys = dvtest::ReadFile(kSource / "sample" / "keys" / "sample.txt") + extraKeys;
  options.args = args;
  return dvtest::RunShowIn(dir.path(), options);
}

// The events as JSON lines, the viewer's pauses left out: what the show did, when.
std::vector<std::string> showEvents(const dvtest::RunResult& r) {
  std::vector<std::string> lines;
  for (const Event& e : r.events)
    if (e.kind != EventKind::Pause) lines.push_back(runtime::toJson(e));
  return lines;
}

std::vector<Event> pauses(const dvtest::RunResult& r) {
  return r.eventsNamed("pause");
}

const dvtest::RunResult& plainRun() {
  static const dvtest::RunResult r = runSample();
  return r;
}

TEST(SamplePace, TheSpeedScalesTheViewersTimeAndNothingTheShowDoes) {
  const dvtest::RunResult& plain = plainRun();
  ASSERT_EQ(plain.status, 0) << plain.messages;
  ASSERT_GT(plain.events.size(), 100u);
  const double length = plain.events.back().t;
  ASSERT_GT(length, 60);
  // At its own pace the viewer's time is the show's.
  EXPECT_NEAR(plain.viewerSeconds, length, 1e-6);
  EXPECT_TRUE(pauses(plain).empty());
  for (const double speed : {2.0, 0.25, 4.0}) {
    SCOPED_TRACE("speed " + std::to_string(speed));
    const dvtest::RunResult r = runSample({"--speed", std::to_string(speed)});
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_NEAR(r.viewerSeconds, length / speed, length / speed * 0.01);
    EXPECT_EQ(r.screens, plain.screens);
    EXPECT_EQ(showEvents(r), showEvents(plain));
    EXPECT_EQ(r.transcript, plain.transcript);
  }
}

TEST(SamplePace, StepPausesAtTheEndOfEveryLineAndTheShowGoesOnAsBefore) {
  const dvtest::RunResult& plain = plainRun();
  ASSERT_EQ(plain.status, 0) << plain.messages;
  // The go-on key a second and a half after each pause, more often than the show pauses.
  std::string goOn;
  for (int i = 0; i < 400; ++i) goOn += "go 1.5\n";
  const dvtest::RunResult r = runSample({"--step"}, goOn);
  ASSERT_EQ(r.status, 0) << r.messages;
  EXPECT_EQ(r.screens, plain.screens);
  EXPECT_EQ(r.transcript, plain.transcript);
  EXPECT_EQ(showEvents(r), showEvents(plain));

  // A pause at the end of each reply, caption and closing page, in order, and nowhere else.
  std::vector<double> lineEnds;
  for (const runtime::Utterance& u : r.said) {
    const bool aLine = u.kind == runtime::UtteranceKind::Reply ||
                       u.kind == runtime::UtteranceKind::Caption ||
                       u.kind == runtime::UtteranceKind::Page;
    if (aLine) lineEnds.push_back(*u.end);
  }
  const std::vector<Event> held = pauses(r);
  ASSERT_GT(lineEnds.size(), 20u);
  ASSERT_EQ(held.size(), lineEnds.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    EXPECT_DOUBLE_EQ(held[i].t, lineEnds[i]) << "pause " << i + 1;
    EXPECT_EQ(held[i].text("why"), "step");
    EXPECT_DOUBLE_EQ(held[i].number("s"), 1.5);
  }
  EXPECT_NEAR(r.viewerSeconds, plain.viewerSeconds + 1.5 * double(held.size()), 1e-6);

  // Headless with no go-on key left, nobody can go on: the run stops as when keys run out.
  const dvtest::RunResult stopped = runSample({"--step"}, "go 0\n");
  EXPECT_EQ(stopped.status, 3);
  EXPECT_NE(stopped.messages.find("no \"go\" left"), std::string::npos) << stopped.messages;
  EXPECT_EQ(pauses(stopped).size(), 1u);
}

TEST(SamplePace, ScriptedPauseAndFastForwardKeysMoveTheClockAndTheShowNeverSeesThem) {
  const dvtest::RunResult& plain = plainRun();
  ASSERT_EQ(plain.status, 0) << plain.messages;
  // Paused for 5 s at 10 s on the show's clock; fast-forward held for 2 s from 20 s and for 3 s
  // from 80 s (past the first's end at either speed, before the show's).
  ASSERT_GT(plain.viewerSeconds, 80 + 3 * 8 * 2);
  struct Case {
    std::vector<std::string> args;
    double speed;
  };
  for (const Case& c : {Case{{}, 1.0}, Case{{"--speed", "2"}, 2.0}}) {
    SCOPED_TRACE("speed " + std::to_string(c.speed));
    const dvtest::RunResult r = runSample(c.args, "pause 10 5\nfast 20 2\nfast 80 3\n");
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.screens, plain.screens);
    EXPECT_EQ(showEvents(r), showEvents(plain));
    EXPECT_EQ(r.eventsNamed("key").size(), plain.eventsNamed("key").size());
    const std::vector<Event> held = pauses(r);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_DOUBLE_EQ(held[0].t, 10);
    EXPECT_DOUBLE_EQ(held[0].number("s"), 5);
    EXPECT_EQ(held[0].text("why"), "pause");
    // Each second of fast-forward covers 8 times the speed's seconds of the show.
    const double fastShow = (2 + 3) * 8 * c.speed;
    const double expected = (plain.viewerSeconds - fastShow) / c.speed + 5 + (2 + 3);
    EXPECT_NEAR(r.viewerSeconds, expected, 1e-6);
  }
}

}  // namespace
