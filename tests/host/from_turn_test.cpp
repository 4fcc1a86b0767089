// A run shown from a later turn on: the turns before it run unseen and silent on the virtual
// clock, then the front-end sees everything, on the clock the run was asked for; and the
// preview, which shows one turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>

#include "app/run.h"
#include "host/headless/headless_host.h"
#include "host/headless/key_script_host.h"
#include "host/headless/recorder_host.h"
#include "imaging/png.h"
#include "pc/scan_codes.h"
#include "runtime/fonts.h"
#include "runtime/runtime.h"
#include "show/show.h"
#include "support/narrator.h"
#include "support/recording_host.h"
#include "support/support.h"

namespace {

using runtime::Runtime;

// Turns as the show marks them: each prints its number after a pause of a second; turn 1
// asks for a name first.
struct Seen {
  std::string name;
  std::vector<runtime::ClockMode> clocks;  // the clock each turn ran on
  std::vector<double> startedAt;
};
app::Program Turns(Seen& seen) {
  return [&seen](Runtime& rt) {
    for (int turn = 1; turn <= 3; ++turn) {
      rt.MarkStage(runtime::kTurnStage, turn);
      seen.clocks.push_back(rt.options().clock);
      seen.startedAt.push_back(rt.now());
      if (turn == 1) seen.name = rt.ReadLine();
      rt.PrintLine("turn " + std::to_string(turn));
      rt.PauseSeconds(1);
    }
    rt.EndProgram(0);
  };
}

std::vector<std::string> TextsSeen(const dvtest::RecordingHost& host) {
  std::vector<std::string> texts;
  for (const runtime::Event& e : host.eventsNamed("text"))
    if (const auto* text = std::get_if<std::string>(e.field("text"))) texts.push_back(*text);
  return texts;
}

TEST(FromTurn, TheFrontEndSeesTheRunFromTheTurnOnAndItsClockTakesOver) {
  runtime::Options machine;
  machine.fonts = runtime::LoadPcFonts();
  machine.clock = runtime::ClockMode::Real;
  host::KeyScriptOptions ko;
  ko.keys = host::ParseKeyScript("input Alex\\r\n");
  ko.stopWhenKeysRunOut = false;
  host::KeyScriptHost script(ko);
  host::RecorderHost recorder({});
  dvtest::RecordingHost window;
  Seen seen;
  EXPECT_EQ(app::RunOnStage({.frontend = &window,
                             .keys = &script,
                             .recorder = &recorder,
                             .fromTurn = 3,
                             .keyScript = true},
                            machine, Turns(seen)),
            0);
  EXPECT_EQ(seen.name, "Alex") << "the key script types the name in the unseen turn";
  ASSERT_EQ(seen.clocks.size(), 3u);
  EXPECT_EQ(seen.clocks[0], runtime::ClockMode::Virtual);
  EXPECT_EQ(seen.clocks[1], runtime::ClockMode::Virtual);
  EXPECT_EQ(seen.clocks[2], runtime::ClockMode::Real);
  // The unseen turns took their time on the virtual clock.
  EXPECT_GE(seen.startedAt[2], 1.9);
  const std::vector<std::string> texts = TextsSeen(window);
  ASSERT_FALSE(texts.empty());
  for (const std::string& t : texts) EXPECT_EQ(t.find("turn 1"), std::string::npos) << t;
  EXPECT_NE(texts.front().find("turn 3"), std::string::npos) << texts.front();
  // The key script and the recording follow the whole run.
  bool scriptSawTurnOne = false;
  for (const runtime::Event& e : recorder.results().events)
    if (const auto* text = std::get_if<std::string>(e.field("text")))
      scriptSawTurnOne = scriptSawTurnOne || text->find("turn 1") != std::string::npos;
  EXPECT_TRUE(scriptSawTurnOne);
}

TEST(FromTurn, WithoutAKeyScriptAStandInNameIsTyped) {
  runtime::Options machine;
  machine.fonts = runtime::LoadPcFonts();
  dvtest::RecordingHost window;
  Seen seen;
  EXPECT_EQ(app::RunOnStage({.frontend = &window, .fromTurn = 2}, machine, Turns(seen)), 0);
  EXPECT_EQ(seen.name, app::FastForwardHost::kStandInName);
  EXPECT_EQ(seen.clocks[1], runtime::ClockMode::Virtual) << "a virtual run stays virtual";
}

// ---- Keys nobody can type before the turn ------------------------------------------------

// Two turns that read a line each (turn 1 the name) and a third, then a closing page that
// waits until a key is pressed, polling for it as the show's closing pages do.
app::Program LinesThenAClosingPage(std::vector<std::string>& lines) {
  return [&lines](Runtime& rt) {
    for (int turn = 1; turn <= 3; ++turn) {
      rt.MarkStage(runtime::kTurnStage, turn);
      if (turn <= 2) lines.push_back(rt.ReadLine());
      rt.PrintLine("turn " + std::to_string(turn));
      rt.PauseSeconds(1);
    }
    rt.PrintLine("The end");
    while (rt.PollKey().empty()) {
    }
    rt.EndProgram(0);
  };
}

// A person at the front-end: types `line` when the program waits for typed keys, and once that
// is done presses ENTER the next time a frame is presented.
class Person : public dvtest::RecordingHost {
 public:
  explicit Person(std::string line) : line_(std::move(line)) {}
  double firstShownAt = -1;  // machine time of the first frame presented
  void pump(Runtime& rt) override {
    dvtest::RecordingHost::pump(rt);
    if (firstShownAt < 0) firstShownAt = rt.now();
    if (line_.empty() && !pressed_) {
      pressed_ = true;
      press(rt, "\r");
    }
  }
  void awaitTyping(Runtime& rt) override {
    press(rt, line_);
    line_.clear();
  }

 private:
  static void press(Runtime& rt, const std::string& keys) {
    for (char c : keys)
      if (const auto key = pc::keyForCharacter(char32_t(c))) rt.machine().keyboard.press(*key);
  }
  std::string line_;
  bool pressed_ = false;
};

struct PersonCase {
  const char* name;
  std::string keys;  // the key script beside the front-end; empty for none
  int fromTurn;
  std::string personTypes;
  std::vector<std::string> lines;  // the lines the program read
  bool shownBeforeTurn2Ends;       // the front-end took over in turn 2, at its line
};

class FromTurnWaitingForKeys : public ::testing::TestWithParam<PersonCase> {};

TEST_P(FromTurnWaitingForKeys, ThePersonAtTheFrontEndIsShownTheRunFromThereToAnswer) {
  const PersonCase& c = GetParam();
  runtime::Options machine;
  machine.fonts = runtime::LoadPcFonts();
  app::HostsBeside beside;
  if (!c.keys.empty()) {
    host::KeyScriptOptions ko;
    ko.keys = host::ParseKeyScript(c.keys);
    ko.stopWhenKeysRunOut = false;  // a person is at the keyboard beside the script
    beside.keys.emplace(std::move(ko));
    beside.recorder.emplace(host::RecorderOptions{});
  }
  Person person(c.personTypes);
  std::vector<std::string> lines;
  EXPECT_EQ(app::RunOnStage(beside.on(&person, c.fromTurn, beside.keys.has_value(), nullptr),
                            machine, LinesThenAClosingPage(lines)),
            0);
  EXPECT_EQ(lines, c.lines);
  ASSERT_GE(person.firstShownAt, 0) << "the front-end was never shown the run";
  const std::vector<std::string> texts = TextsSeen(person);
  const bool sawTurn2 = std::find(texts.begin(), texts.end(), "turn 2") != texts.end();
  EXPECT_EQ(sawTurn2, c.shownBeforeTurn2Ends);
  if (!c.shownBeforeTurn2Ends) {
    // Shown once the closing page had waited as long as a headless run waits for a key.
    ASSERT_TRUE(beside.recorder);
    double endWritten = -1;
    for (const runtime::Event& e : beside.recorder->results().events)
      if (e.kind == runtime::EventKind::Text && e.text("text") == "The end") endWritten = e.t;
    ASSERT_GE(endWritten, 0);
    EXPECT_GE(person.firstShownAt, endWritten + host::KeyScriptOptions::kIdleLimitSeconds);
  }
  // The key the person pressed ended the closing page.
  EXPECT_FALSE(person.eventsNamed("key").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FromTurnWaitingForKeys,
    ::testing::Values(
        PersonCase{"ALineAfterTheStandInName", "", 3, "back\r", {"Guest", "back"}, true},
        PersonCase{"AClosingPageOfAShowThatEndsBeforeTheTurn",
                   "input Alex\\r\ninput back\\r\n",
                   5,
                   "",
                   {"Alex", "back"},
                   false}),
    [](const auto& info) { return info.param.name; });

TEST(FromTurn, HeadlessALineNobodyGivesBeforeTheTurnStopsTheRun) {
  runtime::Options machine;
  machine.fonts = runtime::LoadPcFonts();
  std::ostringstream messages;
  host::KeyScriptOptions ko;
  ko.messages = &messages;
  host::KeyScriptHost keys(std::move(ko));
  host::HeadlessHost headless;
  std::vector<std::string> lines;
  EXPECT_EQ(app::RunOnStage({.keys = &keys, .headless = &headless, .fromTurn = 3}, machine,
                            LinesThenAClosingPage(lines)),
            host::kKeysRanOut);
  EXPECT_EQ(lines, std::vector<std::string>{std::string(app::FastForwardHost::kStandInName)});
  EXPECT_NE(messages.str().find("the key script ran out"), std::string::npos) << messages.str();
}

// ---- A voiced show run from a later turn ------------------------------------------------

// A voiced show of four turns with a voice file of its own for each narration, its library
// and a narrator that says nothing (as the show's narrator, once it has spoken a file) and
// logs every run.
void WriteVoicedShow(const std::filesystem::path& dir) {
  dvtest::WriteScript(dir, {"Anna", "A Small Show", "V", "Intro.vox",
                            // turn 1: the name is typed
                            "HILLS", "HILLS", "Turn1.vox", "Hello %1.",
                            // turn 2
                            "HILLS", "ANNA001U", "Turn2.vox", "I am fine.", "Good to hear.",
                            // turn 3
                            "", "HILLS", "Turn3.vox", "How are you?", "Well, thank you.",
                            // turn 4 ends the show
                            "HILLS", "ANNA001U", "Turn4.vox", "Bye"});
  dvtest::WriteLibrary(dir / "DemoLib.pcl", {dvtest::SolidPicture("HEARTFC1.PCX", 200, 150, 4),
                                             dvtest::SolidPicture("HEARTFC2.PCX", 200, 150, 12),
                                             dvtest::SolidPicture("HEARTFC3.PCX", 200, 150, 13),
                                             dvtest::SolidPicture("HILLS   .PCX", 360, 250, 2),
                                             dvtest::SolidPicture("ANNA001U.PCX", 250, 360, 6)});
  dvtest::WriteNarrator(dir, {.logsCalls = true});
}

// The name, then a key for each of the three closing pages that wait after their narration.
constexpr const char* kVoicedKeys =
    "input Alex\\r\n"
    "on \"Press ENTER to continue\" +1 \\r\n"
    "on \"Press ENTER to continue\" +1 \\r\n"
    "on \"Press ENTER to continue\" +1 \\r\n";

// The key script's host or a front-end that keeps each turn's page as it stands
// once the turn is over, by the turn's number.
template <typename Base>
class TurnPages : public Base {
 public:
  using Base::Base;
  std::map<int, pc::Frame> pages;
  void onStage(Runtime& rt, std::string_view stage, int number) override {
    if (stage == runtime::kTurnEndStage) pages[number] = rt.machine().video.render();
  }
};
using KeysKeepingPages = TurnPages<host::KeyScriptHost>;
using FrontEndKeepingPages = TurnPages<dvtest::RecordingHost>;

runtime::Options VoicedMachine(const std::filesystem::path& dir) {
  runtime::Options machine;
  machine.fonts = runtime::LoadPcFonts();
  machine.currentDirectory = dir;
  machine.programs = dvtest::NarratorIn(dir);
  machine.startSecondsOfDay = 12 * 3600;
  return machine;
}

host::KeyScriptOptions VoicedKeys(std::ostream& messages) {
  host::KeyScriptOptions ko;
  ko.keys = host::ParseKeyScript(kVoicedKeys);
  ko.messages = &messages;
  return ko;
}

// The narrator's runs from the one for `voiceFile` on; all of them when it never ran for it.
std::vector<std::string> CallsFrom(const std::vector<std::string>& calls,
                                   const std::string& voiceFile) {
  const auto first = std::find(calls.begin(), calls.end(), "1|" + voiceFile);
  return {first, calls.end()};
}

struct FullVoicedRun {
  std::vector<std::string> calls;
  std::map<int, pc::Frame> pages;
};

FullVoicedRun RunWholeVoicedShow() {
  dvtest::TempDir dir;
  WriteVoicedShow(dir.path());
  std::ostringstream messages;
  KeysKeepingPages keys(VoicedKeys(messages));
  host::HeadlessHost headless;
  EXPECT_EQ(app::RunOnStage({.keys = &keys, .headless = &headless}, VoicedMachine(dir.path()),
                            show::RunShow),
            0)
      << messages.str();
  return {dvtest::NarratorCalls(dir.path()), keys.pages};
}

void ExpectSamePages(const std::map<int, pc::Frame>& seen, const std::map<int, pc::Frame>& full,
                     int fromTurn) {
  std::vector<int> turnsSeen, turnsFrom;
  for (const auto& [turn, page] : seen) turnsSeen.push_back(turn);
  for (const auto& [turn, page] : full)
    if (turn >= fromTurn) turnsFrom.push_back(turn);
  ASSERT_EQ(turnsSeen, turnsFrom);
  for (const auto& [turn, page] : seen) {
    const pc::Frame& expected = full.at(turn);
    ASSERT_EQ(page.width, expected.width);
    EXPECT_TRUE(page.pixels == expected.pixels) << "turn " << turn << "'s page";
  }
}

struct VoicedCase {
  const char* name;
  int fromTurn;
  bool beside;  // shown on a front-end beside the key script (the window, the terminal)
};

class VoicedFromTurn : public ::testing::TestWithParam<VoicedCase> {};

TEST_P(VoicedFromTurn, TheNarratorRunsOnlyFromTheTurnOnAndThePagesAreTheWholeShows) {
  const VoicedCase& c = GetParam();
  const FullVoicedRun full = RunWholeVoicedShow();
  const std::string firstSeen = "Turn" + std::to_string(c.fromTurn) + ".vox";
  ASSERT_EQ(full.calls.size(), 12u) << "the title's two, the introduction, four turns, the "
                                       "farewell and four closing pages";
  ASSERT_EQ(full.pages.size(), 4u);

  dvtest::TempDir dir;
  WriteVoicedShow(dir.path());
  std::ostringstream messages;
  KeysKeepingPages keys(VoicedKeys(messages));
  host::HeadlessHost headless;
  FrontEndKeepingPages frontEnd;
  const app::Stage stage =
      c.beside
          ? app::Stage{.frontend = &frontEnd,
                       .keys = &keys,
                       .fromTurn = c.fromTurn,
                       .keyScript = true}
          : app::Stage{
                .keys = &keys, .headless = &headless, .fromTurn = c.fromTurn, .keyScript = true};
  EXPECT_EQ(app::RunOnStage(stage, VoicedMachine(dir.path()), show::RunShow), 0) << messages.str();

  const std::vector<std::string> calls = dvtest::NarratorCalls(dir.path());
  EXPECT_EQ(calls, CallsFrom(full.calls, firstSeen));
  // What is shown from the turn on is what the whole show shows; headless, the unseen turns'
  // pages are the whole show's too.
  if (c.beside) {
    ExpectSamePages(frontEnd.pages, full.pages, c.fromTurn);
    std::vector<std::string> commanded;
    for (const runtime::Event& e : frontEnd.eventsNamed("command"))
      commanded.push_back("1|" + std::get<std::vector<std::string>>(*e.field("argv")).at(1));
    EXPECT_EQ(commanded, calls) << "the front-end sees the narrations it hears";
  }
  ExpectSamePages(keys.pages, full.pages, 1);
}

INSTANTIATE_TEST_SUITE_P(Runs, VoicedFromTurn,
                         ::testing::Values(VoicedCase{"HeadlessFromTurn3", 3, false},
                                           VoicedCase{"HeadlessFromTurn2", 2, false},
                                           VoicedCase{"BesideAFrontEndFromTurn3", 3, true},
                                           VoicedCase{"BesideAFrontEndFromTheLast", 4, true}),
                         [](const auto& info) { return info.param.name; });

struct VoicedPreviewCase {
  const char* name;
  std::vector<std::string> options;
  int turn;
};

class VoicedPreview : public ::testing::TestWithParam<VoicedPreviewCase> {};

TEST_P(VoicedPreview, RunsTheNarratorForTheSavedTurnAloneAndSavesTheWholeShowsPage) {
  const VoicedPreviewCase& c = GetParam();
  const FullVoicedRun full = RunWholeVoicedShow();
  dvtest::TempDir dir;
  WriteVoicedShow(dir.path());
  dvtest::TempDir keysDir;
  dvtest::WriteFile(keysDir / "keys.txt", kVoicedKeys);
  const std::filesystem::path file = keysDir / "turn.png";
  std::vector<std::string> args = {"--preview", file.string(), "--keys",
                                   (keysDir / "keys.txt").string()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const dvtest::CommandLineRun run = dvtest::RunCommandLine(dir.path(), show::RunShow, args);
  ASSERT_EQ(run.status, 0) << run.messages;
  // Nothing before the turn, the title's and the introduction's narrations included.
  EXPECT_EQ(dvtest::NarratorCalls(dir.path()),
            std::vector<std::string>{"1|Turn" + std::to_string(c.turn) + ".vox"});
  const imaging::Image saved = imaging::ReadPng(file);
  const imaging::Image page = imaging::FromFrame(full.pages.at(c.turn));
  ASSERT_EQ(saved.width, page.width);
  EXPECT_TRUE(saved.pixels == page.pixels);
}

INSTANTIATE_TEST_SUITE_P(Turns, VoicedPreview,
                         ::testing::Values(VoicedPreviewCase{"TheFirst", {}, 1},
                                           VoicedPreviewCase{"ALaterOne", {"--from-turn", "3"}, 3}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
