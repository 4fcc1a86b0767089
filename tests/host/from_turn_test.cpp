// A run shown from a later turn on: the turns before it run unseen on the virtual clock, then
// the front-end sees everything, on the clock the run was asked for.
#include <gtest/gtest.h>

#include "app/run.h"
#include "host/headless/headless_host.h"
#include "runtime/fonts.h"
#include "runtime/runtime.h"
#include "support/recording_host.h"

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
  host::HeadlessOptions ho;
  ho.keys = host::ParseKeyScript("input Alex\\r\n");
  ho.stopWhenKeysRunOut = false;
  host::HeadlessHost script(ho);
  dvtest::RecordingHost window;
  Seen seen;
  EXPECT_EQ(app::RunOnStage({window, &script, 3, true}, machine, Turns(seen)), 0);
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
  for (const runtime::Event& e : script.results().events)
    if (const auto* text = std::get_if<std::string>(e.field("text")))
      scriptSawTurnOne = scriptSawTurnOne || text->find("turn 1") != std::string::npos;
  EXPECT_TRUE(scriptSawTurnOne);
}

TEST(FromTurn, WithoutAKeyScriptAStandInNameIsTyped) {
  runtime::Options machine;
  machine.fonts = runtime::LoadPcFonts();
  dvtest::RecordingHost window;
  Seen seen;
  EXPECT_EQ(app::RunOnStage({window, nullptr, 2, false}, machine, Turns(seen)), 0);
  EXPECT_EQ(seen.name, app::FastForwardHost::kStandInName);
  EXPECT_EQ(seen.clocks[1], runtime::ClockMode::Virtual) << "a virtual run stays virtual";
}

}  // namespace
