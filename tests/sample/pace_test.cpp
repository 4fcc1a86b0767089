// The viewer's pace over whole headless runs of the sample show on the virtual clock: --speed,
// --step, the scripted pause and fast-forward keys and --speak's waits move the viewer's clock
// as they say and leave the show itself (its pages, events, keys and what it says) as the plain
// run has it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/run.h"
#include "host/headless/key_script.h"
#include "host/headless/speech_host.h"
#include "runtime/utterance.h"
#include "show/show.h"
#include "support/files.h"
#include "support/run.h"
#ifdef DV_HAVE_SPEECH
#include "host/speech/espeak_speech.h"
#endif

namespace {

namespace fs = std::filesystem;
using runtime::Event;
using runtime::EventKind;

const fs::path kSource = DV_SOURCE_DIR;
const fs::path kBinary = DV_BINARY_DIR;

// The built sample show, copied into `dir`; its key file.
void copySample(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(kBinary / "sample"))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / entry.path().filename());
}
std::string sampleKeys() {
  return dvtest::ReadFile(kSource / "sample" / "keys" / "sample.txt");
}

// The sample show run headless with its own keys, `extraKeys` after them and `args`.
dvtest::RunResult runSample(const std::vector<std::string>& args = {},
                            const std::string& extraKeys = {}) {
  dvtest::TempDir dir;
  copySample(dir.path());
  dvtest::RunOptions options;
  options.time = "20:00:00";
  options.keys = sampleKeys() + extraKeys;
  options.args = args;
  return dvtest::RunShowIn(dir.path(), options);
}

// The events as JSON lines, the viewer's pauses left out: what the show did, when.
std::vector<std::string> showEvents(const std::vector<Event>& events) {
  std::vector<std::string> lines;
  for (const Event& e : events)
    if (e.kind != EventKind::Pause) lines.push_back(runtime::toJson(e));
  return lines;
}
std::vector<std::string> showEvents(const dvtest::RunResult& r) {
  return showEvents(r.events);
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

// A voice that takes 30 ms a character and keeps what it was given.
struct FakeVoice : host::Speech {
  std::vector<std::string> said;
  std::optional<double> say(const std::string& text) override {
    said.push_back(text);
    return 0.03 * double(text.size());
  }
};

struct SpokenRun {
  int status = -1;
  host::Results results;
};

// The sample show headless with its keys on the virtual clock, `voice` speaking.
SpokenRun runSampleSpeaking(host::Speech& voice) {
  dvtest::TempDir dir;
  copySample(dir.path());
  host::KeyScriptOptions ko;
  ko.keys = host::ParseKeyScript(sampleKeys());
  host::KeyScriptHost keys(std::move(ko));
  host::RecorderHost recorder({});
  host::SpeechHost speech(voice);
  app::Stage stage;
  stage.keys = &keys;
  stage.recorder = &recorder;
  stage.speech = &speech;
  runtime::Options machine;
  machine.startSecondsOfDay = 20 * 3600;
  machine.currentDirectory = dir.path();
  SpokenRun run;
  run.status = app::RunOnStage(stage, machine, show::RunShow);
  run.results = recorder.takeResults();
  return run;
}

TEST(Speech, EveryUtteranceIsSaidInOrderAndTheShowWaitsForEach) {
  const dvtest::RunResult& plain = plainRun();
  ASSERT_EQ(plain.status, 0) << plain.messages;
  FakeVoice voice;
  const SpokenRun r = runSampleSpeaking(voice);
  ASSERT_EQ(r.status, 0);
  // Each complete utterance said once, as its transcript line says it, in order.
  std::vector<std::string> lines;
  std::set<double> starts;
  for (const runtime::Utterance& u : r.results.said) {
    lines.push_back(runtime::SaidLine(u));
    starts.insert(u.start);
  }
  ASSERT_GT(lines.size(), 30u);
  EXPECT_EQ(voice.said, lines);
  // The show does what it did without a voice; only its clock was held, each time at the start
  // of an utterance, for what was left of the speech before it.
  EXPECT_EQ(showEvents(r.results.events), showEvents(plain.events));
  // The last line is heard out after the show has ended.
  const double end = plain.events.back().t;
  double held = 0;
  int holds = 0;
  for (const Event& e : r.results.events) {
    if (e.kind != EventKind::Pause) continue;
    EXPECT_EQ(e.text("why"), "speech");
    EXPECT_TRUE(starts.count(e.t) || e.t >= end)
        << "a hold at " << e.t << " where no utterance starts";
    EXPECT_GT(e.number("s"), 0);
    held += e.number("s");
    ++holds;
  }
  EXPECT_GT(holds, 10);
  EXPECT_NEAR(r.results.viewerSeconds, plain.viewerSeconds + held, 1e-6);
  // A line is never cut off: the viewer's time covers the speech of every line said.
  double speech = 0;
  for (const std::string& line : voice.said) speech += 0.03 * double(line.size());
  EXPECT_GE(r.results.viewerSeconds + 1e-6, speech);
}

TEST(Speech, TheToggleSaysItsStateAndANarrationsOwnVoiceIsNotSaidAgain) {
  FakeVoice voice;
  host::SpeechHost speech(voice);
  runtime::Runtime rt(runtime::Options{}, speech);
  rt.utter(runtime::UtteranceKind::Caption, "one");
  speech.toggle(rt);
  rt.utter(runtime::UtteranceKind::Caption, "two");
  speech.toggle(rt);
  rt.endUtterance(rt.beginNarration("INTRO.VOX", "Welcome."));
  rt.utter(runtime::UtteranceKind::Caption, "three");
  speech.finishSaying(rt);
  EXPECT_EQ(voice.said, (std::vector<std::string>{"one", "speech off", "speech on", "three"}));
  EXPECT_TRUE(speech.on());
  // Everything said was heard out on the viewer's clock.
  EXPECT_NEAR(rt.viewerSeconds(), 0.03 * (3 + 10 + 9 + 5), 1e-9);
}

// The toggle pressed while the show waits for a line (the window's and the terminal's waits
// read their keys): its word is played after the line, and the show waits for both.
TEST(Speech, TheTogglesWordDuringAWaitIsHeardAfterTheLineAndWaitedFor) {
  FakeVoice voice;
  struct PressedInAWait : host::SpeechHost {
    using SpeechHost::SpeechHost;
    bool pressed = false;
    void sleepUntil(runtime::Runtime& rt, std::chrono::steady_clock::time_point until) override {
      if (!std::exchange(pressed, true)) toggle(rt);
      SpeechHost::sleepUntil(rt, until);
    }
  } speech(voice);
  runtime::Options options;
  options.clock = runtime::ClockMode::Real;
  runtime::Runtime rt(options, speech);
  rt.utter(runtime::UtteranceKind::Caption, "one");
  rt.utter(runtime::UtteranceKind::Caption, "two");
  speech.finishSaying(rt);
  EXPECT_TRUE(speech.pressed);
  EXPECT_EQ(voice.said, (std::vector<std::string>{"one", "speech off"}));
  EXPECT_GE(rt.viewerSeconds(), 0.03 * (3 + 10) - 1e-3);
}

// Shown from a later turn on, the turns before it are not said (a viewer never sees them);
// from that turn on everything is.
TEST(Speech, FromALaterTurnOnlyWhatIsShownIsSaid) {
  FakeVoice voice;
  host::SpeechHost speech(voice);
  app::Stage stage;
  stage.speech = &speech;
  stage.fromTurn = 3;
  runtime::Options machine;
  const int status = app::RunOnStage(stage, machine, [](runtime::Runtime& rt) {
    rt.utter(runtime::UtteranceKind::Caption, "the title");
    for (int turn = 1; turn <= 4; ++turn) {
      rt.MarkStage(runtime::kTurnStage, turn);
      rt.utter(runtime::UtteranceKind::Caption, "turn " + std::to_string(turn));
    }
    rt.EndProgram(0);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(voice.said, (std::vector<std::string>{"turn 3", "turn 4"}));
}

#ifdef DV_HAVE_SPEECH
TEST(Speech, EspeakSaysALineInTheSameTimeEachTimeAndAHeadlessRunWaitsForIt) {
  host::EspeakSpeech voice;
  const std::optional<double> length = voice.say("Darlivette: Good evening, Alex!");
  ASSERT_TRUE(length.has_value());
  EXPECT_GT(*length, 0.8);
  EXPECT_LT(*length, 5);
  // The same line again takes the same time, to within a hundredth.
  EXPECT_NEAR(*voice.say("Darlivette: Good evening, Alex!"), *length, *length * 0.01);
  const std::vector<std::int16_t> samples = voice.synthesise("Good evening");
  double energy = 0;
  for (std::int16_t s : samples) energy += double(s) * double(s);
  EXPECT_GT(std::sqrt(energy / double(samples.size())), 300) << "the samples hold a voice";

  const dvtest::RunResult& plain = plainRun();
  const dvtest::RunResult spoken = runSample({"--speak"});
  ASSERT_EQ(spoken.status, 0) << spoken.messages;
  EXPECT_EQ(spoken.screens, plain.screens);
  EXPECT_EQ(showEvents(spoken.events), showEvents(plain.events));
  double held = 0;
  for (const Event& e : spoken.eventsNamed("pause")) held += e.number("s");
  EXPECT_GT(held, 10);
  EXPECT_NEAR(spoken.viewerSeconds, plain.viewerSeconds + held, 1e-6);
}
#endif

}  // namespace
