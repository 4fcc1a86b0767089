/*
 * Drives runtime::RunProgram with small lambdas in place of a whole program and checks how a run
 * ends. A RuntimeError thrown inside becomes a report on the screen, a wait for a key and a
 * returned status, while EndProgram or a plain return ends the run without a report. The rig's
 * host supplies the awaited keys and keeps the events, so a test can compare the status, the
 * screen and the order of the events after one run. The last test stands apart and checks how an
 * event is written as JSON.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "rt_fixture.h"
#include "support/files.h"

namespace {

using rttest::Rig;

// The cursor is left in the middle of row 5, so the report has to start a row of its own: text on
// row 6, row 7 blank, the prompt on row 8 and the cursor on row 9.
TEST(ReportError, WritesTheReportWaitsForAKeyAndEndsWithTheErrorsNumber) {
  struct Case {
    runtime::RuntimeError error;
    const char* line;
  };
  const Case cases[] = {
      {runtime::FileNotFound(), "File not found in line 0 of module DVDEMO   at address 0000:0000"},
      {runtime::InputPastEndOfFile(),
       "Input past end of file in line 0 of module DVDEMO   at address 0000:0000"},
      {runtime::IllegalFunctionCall(),
       "Illegal function call in line 0 of module DVDEMO   at address 0000:0000"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.rt.MoveCursor(5, 10);
    rig.rt.PrintText("abc");
    rig.rt.machine().keyboard.press({'q', 0});  // waiting from before: dropped
    rig.host.typing.push_back("x");
    const int status = runtime::RunProgram(rig.rt, [&](runtime::Runtime&) { throw c.error; });
    EXPECT_EQ(status, c.error.number());
    EXPECT_EQ(rig.row(5), "         abc");
    EXPECT_EQ(rig.row(6), c.line);
    EXPECT_EQ(rig.row(7), "");
    EXPECT_EQ(rig.row(8), "Hit any key to return to system");
    EXPECT_EQ(rig.rt.cursorRow(), 9);
    // Had the waiting q ended the wait, awaitTyping would not have been called and the recorded
    // key would be q, not x.
    EXPECT_EQ(rig.host.awaits, 1);
    // The error is recorded when reported, before the key; then the key, then the end.
    std::vector<std::string> order;
    for (const auto& e : rig.host.events)
      if (e.kind == runtime::EventKind::Error || e.kind == runtime::EventKind::Key ||
          e.kind == runtime::EventKind::Exit)
        order.emplace_back(e.name());
    EXPECT_EQ(order, (std::vector<std::string>{"error", "key", "exit"}));
    const auto error = rig.host.eventsNamed("error").at(0);
    EXPECT_EQ(error.integer("number"), c.error.number());
    EXPECT_EQ(error.text("message"), c.error.message());
    EXPECT_EQ(rig.host.eventsNamed("key").at(0).integer("code"), 'x');
    EXPECT_EQ(rig.host.eventsNamed("exit").at(0).integer("status"), c.error.number());
  }
}

TEST(ReportError, AnExtendedKeyAlsoEndsTheWait) {
  Rig rig;
  // The explicit length 2 keeps the leading zero byte. This is the one scripted entry, so a wait
  // that ignored the key would find the script empty, and awaitTyping would throw.
  rig.host.typing.push_back(std::string("\0\x3b", 2));
  EXPECT_EQ(runtime::RunProgram(rig.rt, [](runtime::Runtime& rt) { rt.MoveCursor(0, 0); }),
            runtime::kIllegalFunctionCall);
}

TEST(EndProgram, ClosesFilesRestoresTheStartModeAndEndsWithItsStatus) {
  dvtest::TempDir dir;
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before the program opens it by its relative name.
  std::ofstream(dir / "f.dat") << "x\r\n";
  runtime::Options options = rttest::TestOptions();
  options.currentDirectory = dir.path();
  Rig rig(options);
  const int status = runtime::RunProgram(rig.rt, [](runtime::Runtime& rt) {
    rt.OpenForReading("f.dat", 1);
    rt.SetScreenMode(12);
    rt.EndProgram(7);
  });
  EXPECT_EQ(status, 7);
  EXPECT_EQ(rig.rt.openFileCount(), 0);
  EXPECT_EQ(rig.rt.machine().video.mode(), pc::kModeText);
  const auto modes = rig.host.eventsNamed("mode");
  // One event is for mode 12, the other for the return to mode 3 that EndProgram makes.
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[1].integer("mode"), 3);
  EXPECT_EQ(rig.host.events.back().kind, runtime::EventKind::Exit);
  EXPECT_EQ(rig.host.events.back().integer("status"), 7);
}

TEST(EndProgram, OnTheTextScreenTheLastPageStaysAsItIs) {
  Rig rig;
  // A program that simply returns ends with status 0. It never left the text mode, so no mode
  // event is expected.
  EXPECT_EQ(runtime::RunProgram(rig.rt, [](runtime::Runtime& rt) { rt.PrintText("bye"); }), 0);
  EXPECT_EQ(rig.row(1), "bye");
  EXPECT_TRUE(rig.host.eventsNamed("mode").empty());
  EXPECT_EQ(rig.host.eventsNamed("exit").size(), 1u);
}

TEST(RunProgram, OtherFailuresAreNotRunTimeErrorsAndPassThrough) {
  Rig rig;
  EXPECT_THROW(
      runtime::RunProgram(rig.rt, [](runtime::Runtime&) { throw std::logic_error("bug"); }),
      std::logic_error);
  EXPECT_TRUE(rig.host.eventsNamed("error").empty());
}

TEST(Event, AsOneLineOfJson) {
  runtime::Event e;
  e.t = 1.23456;
  e.kind = runtime::EventKind::Text;
  // Times and numbers keep at most three decimals without trailing zeros: 1.23456 gives 1.235 and
  // 262.0 gives 262. Control characters are escaped, but U+263A stays as UTF-8.
  e.fields = {{"row", std::int64_t(3)}, {"text", std::string("a\"b\\c\n\x01\u263A")},
              {"s", 0.128000},          {"hz", 262.0},
              {"filled", true},         {"argv", std::vector<std::string>{"rec", "x y"}}};
  EXPECT_EQ(runtime::toJson(e),
            "{\"t\":1.235,\"ev\":\"text\",\"row\":3,\"text\":\"a\\\"b\\\\c\\n\\u0001\u263A\","
            "\"s\":0.128,\"hz\":262,\"filled\":true,\"argv\":[\"rec\",\"x y\"]}");
}

}  // namespace
