// Whole headless runs of small scripts: start-up, the title, the frame, the introductory
// narration and the end of the show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "show/show.h"
#include "support/narrator.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using runtime::Event;

// The length of a pause of `seconds`: 18n + n/5 ticks, rounded, of 65536 / 1193182 s each.
double pauseLength(double seconds) {
  // The sum is rounded to whole timer ticks, so a pause is seldom exactly its nominal length: 1 s
  // gives 18.2, so 18 ticks or about 0.989 s; 4 s gives 72.8, so 73 ticks or about 4.010 s; 5 s
  // gives exactly 91 ticks or about 4.998 s. The tests compare measured gaps with this value, not
  // with the nominal seconds.
  return std::round(18 * seconds + seconds / 5) * 65536.0 / 1193182.0;
}
// One timer tick, about 0.055 s, is the tolerance for the time comparisons below. It lets an event
// fall on either side of a tick boundary, yet is far too small to hide a pause that was skipped or
// cut short.
constexpr double kTick = 65536.0 / 1193182.0;

// Continues each closing page that waits for a key.
std::string closingKeys() {
  // Four copies match the four closing pages that the voiced run below counts (1, 2, 3 and 5).
  // Enter follows the prompt by half a second, so the page is already up when the key arrives.
  std::string keys;
  for (int i = 0; i < 4; ++i) keys += "on \"Press ENTER to continue\" +0.5 \\r\n";
  return keys;
}

// Index of the first "text" event whose text is `text`, or -1.
int indexOfText(const std::vector<Event>& events, const std::string& text, int from = 0) {
  // The whole text must match, including leading and trailing blanks; part of a line is not
  // enough. Checking the kind first keeps other events out of the result.
  for (int i = from; i < int(events.size()); ++i)
    if (events[std::size_t(i)].kind == runtime::EventKind::Text &&
        events[std::size_t(i)].text("text") == text)
      return i;
  return -1;
}
// Finds an event by its name, such as "cls" or "box". Events are kept in the order they happened,
// so comparing two returned positions shows which came first, and a result below 0 shows that the
// event never came.
int indexOf(const std::vector<Event>& events, const std::string& ev, int from = 0) {
  for (int i = from; i < int(events.size()); ++i)
    if (events[std::size_t(i)].name() == ev) return i;
  return -1;
}

// Dumps the whole run for a failure message. GoogleTest evaluates what is streamed into an
// assertion only when it fails, so passing tests do not pay for it.
std::string describe(const dvtest::RunResult& r) {
  std::ostringstream s;
  s << "status " << r.status << "\n" << r.messages << "\n";
  for (const auto& e : r.events) s << runtime::toJson(e) << "\n";
  return s.str();
}

// The blanks at both ends belong to the text, because indexOfText compares exactly. The tests use
// this line as the sign that the frame has been drawn.
const char* kTitleLine = " D A R L I V E T T E (tm) ";

// A run of the show that also notes where the cursor stood when the program ended.
struct EndedRun {
  dvtest::RunResult result;
  // Both values stay 0 if the program does not end through ProgramEnd. Screen rows and columns
  // count from 1, so 0 cannot be mistaken for a real position.
  int endRow = 0;
  int endColumn = 0;
};
EndedRun runNotingTheEnd(const fs::path& dir, const dvtest::RunOptions& options) {
  EndedRun run;
  run.result = dvtest::RunProgramIn(
      dir,
      [&](runtime::Runtime& rt) {
        // The cursor has to be read here, while the exception passes through, because by the time
        // RunProgramIn returns a graphics run has gone back to the text screen and lost the
        // position. The rethrow is needed so that RunProgramIn still sees the program end in the
        // usual way.
        try {
          show::RunShow(rt);
        } catch (const runtime::ProgramEnd&) {
          run.endRow = rt.cursorRow();
          run.endColumn = rt.cursorColumn();
          throw;
        }
      },
      options);
  return run;
}

TEST(ShowStartUp, ScriptErrorsStopTheShowBeforeAnythingIsShown) {
  struct Case {
    const char* name;
    // No value and an empty string are different cases: the first leaves the file out and gives
    // "File not found", the second writes a file of no bytes and gives "Input past end of file".
    std::optional<std::string> bytes;  // none: no DVScr.dat at all
    const char* message;
  };
  // Each undecodable line holds a character whose code is below its position in the line: code 1
  // in third place, a blank (32) in 40th place after 39 letters, and code 0 in first place. Where
  // header lines would still be due, valid ones follow, so that decoding fails and not the end of
  // the file. The zero byte is built with a count because a string literal would stop at it.
  const std::vector<Case> cases = {
      {"no script file", std::nullopt, "File not found"},
      {"an empty script file", "", "Input past end of file"},
      {"two lines only", dvtest::EncodeScript({"Darlivette", "Demo"}), "Input past end of file"},
      {"an undecodable companion name", "Da\x01\r\n" + dvtest::EncodeScript({"Demo", ""}),
       "Illegal function call"},
      {"an undecodable subtitle",
       dvtest::EncodeScript({"Darlivette"}) + std::string(39, 'x') + " \r\n\r\n",
       "Illegal function call"},
      {"an undecodable voice flag",
       dvtest::EncodeScript({"Darlivette", "Demo"}) + std::string(1, '\0') + "\r\n",
       "Illegal function call"},
  };
  for (const auto& c : cases) {
    dvtest::TempDir dir;
    if (c.bytes) dvtest::WriteFile(dir / "DVScr.dat", *c.bytes);
    dvtest::RunOptions options;
    options.keys = "input x\n";  // the key the error report waits for
    const auto r = dvtest::RunShowIn(dir.path(), options);
    const int error = indexOf(r.events, "error");
    ASSERT_GE(error, 0) << c.name << "\n" << describe(r);
    EXPECT_EQ(r.events[std::size_t(error)].text("message"), c.message) << c.name;
    EXPECT_NE(r.status, 0) << c.name;
    // The program's exit status is the number of the error itself, not just some non-zero value.
    EXPECT_EQ(r.status, r.events[std::size_t(error)].integer("number")) << c.name;
    // Nothing of the show came before the report: no text, no mode switch, no drawing.
    int report = -1;
    // This looks in the "text" field, whereas the error event carries its wording in "message", so
    // the first hit is the report as printed on the screen.
    for (int i = 0; i < int(r.events.size()) && report < 0; ++i)
      if (r.events[std::size_t(i)].text("text").find(c.message) != std::string::npos) report = i;
    ASSERT_GE(report, 0) << c.name << "\n" << describe(r);
    for (int i = 0; i < report; ++i) {
      const std::string ev(r.events[std::size_t(i)].name());
      EXPECT_TRUE(ev != "text" && ev != "mode" && ev != "box" && ev != "cls")
          << c.name << ": " << runtime::toJson(r.events[std::size_t(i)]);
    }
    EXPECT_NE(r.allText().find(std::string(c.message) + " in line 0 of module DVDEMO"),
              std::string::npos)
        << c.name << "\n"
        << r.allText();
    EXPECT_EQ(r.allText().find("Press ENTER to continue"), std::string::npos) << c.name;
  }
}

// The script stops after its three header lines, so reading the introductory narration meets the
// end of the file. At that point this is a normal end with status 0, while a missing header line
// is an error.
TEST(ShowStartUp, AHeaderOnlyScriptGoesFromTheFrameStraightToTheEnd) {
  for (const bool voiced : {false, true})
    for (const std::string adapter : {"vga", "cga"}) {
      SCOPED_TRACE((voiced ? "voiced, " : "not voiced, ") + adapter);
      dvtest::TempDir dir;
      // The narrator is installed for the unvoiced runs too. An empty call log then proves that
      // the show did not call it, not merely that there was nothing to call.
      dvtest::WriteNarrator(dir.path(), {.logsCalls = true});
      dvtest::WriteScript(dir.path(), {"Darlivette", "Demo", voiced ? "V" : "N"});
      dvtest::RunOptions options;
      options.adapter = adapter;
      options.keys = closingKeys();
      const EndedRun run = runNotingTheEnd(dir.path(), options);
      const auto& r = run.result;
      ASSERT_EQ(r.status, 0) << describe(r);

      // Title, then the cleared screen with the frame, then the closing screens.
      const int title = indexOfText(r.events, "(Press ESC to stop)");
      const int frame = indexOfText(r.events, kTitleLine, title);
      const int closing = indexOfText(r.events, "Press ENTER to continue", frame);
      ASSERT_GE(title, 0) << describe(r);
      // With title known to be 0 or more, these two comparisons also prove that the later texts
      // were found, since a missing one would be -1.
      ASSERT_GT(frame, title);
      ASSERT_GT(closing, frame);
      EXPECT_GE(indexOf(r.events, "cls", title), 0);
      EXPECT_LT(indexOf(r.events, "cls", title), frame);
      // The frame: outlines in the graphics layout, characters in the text layout.
      if (adapter == "vga") {
        EXPECT_GE(indexOf(r.events, "box", title), 0);
      } else {
        // Searched from the start of the run, so the text layout may not draw a box at any time,
        // before or after the title.
        EXPECT_LT(indexOf(r.events, "box"), 0);
      }
      // Neither the gallery nor a conversation turn ran.
      EXPECT_TRUE(r.eventsNamed("picture").empty());
      EXPECT_EQ(r.allText().find(show::kGalleryCaptions[0]), std::string::npos);
      EXPECT_EQ(r.allText().find("What is your name?"), std::string::npos);

      const Lines calls = dvtest::NarratorCalls(dir.path());
      if (voiced) {
        // The title's two narrations, the final one, then one per closing page (1, 2, 3, 5).
        EXPECT_EQ(calls, Lines({"1|Sound1.vox", "1|Sound1.vox", "1|Final.vox", "1|Sound1.vox",
                                "1|Sound1.vox", "1|Sound1.vox", "1|Sound1.vox"}));
        // The final narration runs before the closing screens.
        int third = -1;
        // Finds the third command event. The title runs the narrator twice, so the third is the
        // final narration, and it must fall between the frame and the first closing prompt.
        for (int i = 0, seen = 0; i < int(r.events.size()) && third < 0; ++i)
          if (r.events[std::size_t(i)].kind == runtime::EventKind::Command && ++seen == 3)
            third = i;
        ASSERT_GE(third, frame);
        EXPECT_LT(third, closing);
      } else {
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(r.eventsNamed("command").empty());
      }
      // The cursor is left at row 24, column 1. (In the graphics layouts the end of the program
      // then restores the text screen, which homes it.)
      if (adapter == "cga") {
        EXPECT_EQ(run.endRow, 24);
        EXPECT_EQ(run.endColumn, 1);
      }
    }
}

TEST(ShowTitle, ShowsItsLinesWithTheirPausesWhenNotVoiced) {
  struct Case {
    std::string subtitle;
    // Expected column: 39 minus half the bracketed length, rounded down. "(Demo)" has 6
    // characters, so 39 - 3 = 36; "(Odd)" has 5, so 39 - 2 = 37. With 75 letters the brackets make
    // 77, so 39 - 38 = 1, the last width that fits.
    int column;
  };
  // The bracketed subtitle is centred on column 39.
  const std::vector<Case> cases = {{"", 38}, {"Demo", 36}, {"Odd", 37}, {std::string(75, 's'), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("subtitle of " + std::to_string(c.subtitle.size()));
    dvtest::TempDir dir;
    dvtest::WriteScript(dir.path(), {"Darlivette", c.subtitle, "v"});
    dvtest::RunOptions options;
    options.keys = closingKeys();
    const auto r = dvtest::RunShowIn(dir.path(), options);
    ASSERT_EQ(r.status, 0) << describe(r);

    struct Line {
      const char* text;
      int row, column;
    };
    // The table below keeps a pointer into this string, so it must be a named variable that
    // outlives the table and is not changed meanwhile.
    const std::string bracketed = "(" + c.subtitle + ")";
    const std::vector<Line> lines = {
        {"Ortelmind", 7, 35},
        {"Creator of the world's first RAZADER AZIVO", 9, 18},
        {"Is Pleased To Present This", 11, 27},
        {"Demonstration Disk", 13, 30},
        {bracketed.c_str(), 15, c.column},
        {"(Press ESC to stop)", 20, 30},
    };
    std::vector<double> at;
    // Each search starts just after the previous hit, so the loop checks the order of the lines as
    // well as their places.
    int from = 0;
    for (const auto& l : lines) {
      const int i = indexOfText(r.events, l.text, from);
      ASSERT_GE(i, 0) << l.text << "\n" << describe(r);
      EXPECT_EQ(r.events[std::size_t(i)].integer("row"), l.row) << l.text;
      EXPECT_EQ(r.events[std::size_t(i)].integer("col"), l.column) << l.text;
      at.push_back(r.events[std::size_t(i)].t);
      from = i + 1;
    }
    EXPECT_NEAR(at[1] - at[0], pauseLength(1), kTick);
    EXPECT_NEAR(at[2] - at[1], pauseLength(2), kTick);
    EXPECT_NEAR(at[3] - at[2], pauseLength(1), kTick);
    // The subtitle follows "Demonstration Disk" with no pause between them, so both carry the same
    // time to within a tick.
    EXPECT_NEAR(at[4], at[3], kTick);
    // The title stays up for four seconds, then the screen is cleared for the frame.
    const int cls = indexOf(r.events, "cls", from);
    ASSERT_GE(cls, 0);
    EXPECT_NEAR(r.events[std::size_t(cls)].t - at[5], pauseLength(4), kTick);
  }
}

TEST(ShowTitle, AKeyDuringAPauseShortensItAndStaysWaiting) {
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(), {"Darlivette", "Demo", ""});
  dvtest::RunOptions options;
  // ESC during the two-second pause after the second title line.
  options.keys = "at 1.5 \\e\n" + closingKeys();
  const auto r = dvtest::RunShowIn(dir.path(), options);
  ASSERT_EQ(r.status, 0) << describe(r);
  const int creator = indexOfText(r.events, "Creator of the world's first RAZADER AZIVO");
  const int pleased = indexOfText(r.events, "Is Pleased To Present This");
  const int escText = indexOfText(r.events, "(Press ESC to stop)");
  ASSERT_GE(creator, 0);
  ASSERT_GE(pleased, 0);
  // Run in full, the first two pauses would take 18 + 36 = 54 ticks, about 2.97 s. Seeing this
  // line at 1.5 s shows that the key ended the second pause at once.
  EXPECT_NEAR(r.events[std::size_t(pleased)].t, 1.5, kTick);
  // The key is not taken: the later pauses run their full length ...
  const int cls = indexOf(r.events, "cls", escText);
  EXPECT_NEAR(r.events[std::size_t(cls)].t - r.events[std::size_t(escText)].t, pauseLength(4),
              kTick);
  // ... and it is still waiting when the first closing page's jingle takes it.
  const int firstKey = indexOf(r.events, "key");
  const int prompt = indexOfText(r.events, "Press ENTER to continue");
  ASSERT_GE(firstKey, 0);
  // Code 27 is ESC. The Enter keys of the closing pages have code 13, so this proves that the
  // early key is the first one taken, ahead of them.
  EXPECT_EQ(r.events[std::size_t(firstKey)].integer("code"), 27);
  EXPECT_GT(firstKey, prompt);
}

// Only the first character of the flag line counts, and its case matters: "Voiced" turns the voice
// on, "v" does not. The script must include the two picture lines P1 and Q1, because running out
// at a picture line is an error, while running out at the narration line after them ends the show
// normally.
TEST(ShowStartUp, VoicedExactlyWhenTheVoiceFlagIsACapitalV) {
  struct Case {
    const char* flag;
    bool voiced;
  };
  const std::vector<Case> cases = {
      {"V", true}, {"Voiced", true}, {"v", false}, {"", false}, {"W", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("voice flag line \"") + c.flag + "\"");
    dvtest::TempDir dir;
    dvtest::WriteNarrator(dir.path(), {.logsCalls = true});
    // The introductory narration, then a first turn that ends at its narration line.
    dvtest::WriteScript(dir.path(), {"Darlivette", "Demo", c.flag, "Welcome", "P1", "Q1"});
    dvtest::RunOptions options;
    options.keys = closingKeys();
    const auto r = dvtest::RunShowIn(dir.path(), options);
    ASSERT_EQ(r.status, 0) << describe(r);
    const Lines calls = dvtest::NarratorCalls(dir.path());
    if (c.voiced) {
      // Stops the test before the range below could reach past the end of a shorter log.
      ASSERT_GE(calls.size(), 4u);
      EXPECT_EQ(Lines(calls.begin(), calls.begin() + 4),
                Lines({"1|Sound1.vox", "1|Sound1.vox", "1|Welcome", "1|Final.vox"}));
      EXPECT_LT(indexOfText(r.events, "Welcome"), 0) << "no caption when voiced";
    } else {
      EXPECT_TRUE(calls.empty());
      EXPECT_GE(indexOfText(r.events, "Welcome"), 0);
    }
  }
}

TEST(ShowStartUp, TheIntroductoryCaptionStandsOnRow5ForFiveSeconds) {
  struct Case {
    std::string caption;
    // Same centring as the title: 7 characters give 39 - 3 = 36, 8 give 39 - 4 = 35, and 77 give
    // 39 - 38 = 1.
    int column;
  };
  const std::vector<Case> cases = {{"Welcome", 36}, {"Welcome!", 35}, {std::string(77, 'c'), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("caption of " + std::to_string(c.caption.size()));
    dvtest::TempDir dir;
    dvtest::WriteScript(dir.path(), {"Darlivette", "Demo", "", c.caption, "P1", "Q1"});
    dvtest::RunOptions options;
    options.keys = closingKeys();
    const auto r = dvtest::RunShowIn(dir.path(), options);
    ASSERT_EQ(r.status, 0) << describe(r);
    const int frame = indexOfText(r.events, kTitleLine);
    const int caption = indexOfText(r.events, c.caption, frame);
    ASSERT_GT(caption, frame) << describe(r);
    const Event& e = r.events[std::size_t(caption)];
    EXPECT_EQ(e.integer("row"), 5);
    EXPECT_EQ(e.integer("col"), c.column);
    ASSERT_LT(std::size_t(caption + 1), r.events.size());
    // The wait is measured to whatever event comes next, of any kind, so nothing may be drawn or
    // sounded while the caption stands.
    EXPECT_NEAR(r.events[std::size_t(caption + 1)].t - e.t, pauseLength(5), kTick);
  }
}

// One character more than the widest cases above: 76 letters in brackets make 78, and so does the
// caption, giving column 39 - 39 = 0, which is off the screen. Only reading the narration line is
// guarded, so placing a caption that was read correctly still ends in the error report.
TEST(ShowStartUp, TextTooWideToCentreStopsWithTheErrorReport) {
  struct Case {
    const char* name;
    Lines script;
  };
  const std::vector<Case> cases = {
      {"a subtitle of 76 characters", {"Darlivette", std::string(76, 's'), ""}},
      {"a caption of 78 characters", {"Darlivette", "Demo", "", std::string(78, 'c')}},
  };
  for (const auto& c : cases) {
    dvtest::TempDir dir;
    dvtest::WriteScript(dir.path(), c.script);
    dvtest::RunOptions options;
    options.keys = "input x\n";
    const auto r = dvtest::RunShowIn(dir.path(), options);
    const auto errors = r.eventsNamed("error");
    ASSERT_EQ(errors.size(), 1u) << c.name << "\n" << describe(r);
    EXPECT_EQ(errors[0].text("message"), "Illegal function call") << c.name;
    EXPECT_NE(r.status, 0) << c.name;
    EXPECT_EQ(r.allText().find("Press ENTER to continue"), std::string::npos) << c.name;
  }
}

TEST(ReadNarrationLine, AnUndecodableIntroductionEndsTheShowCleanly) {
  dvtest::TempDir dir;
  // The third character has code 1, below its position, so the line cannot be decoded. Valid
  // picture lines follow it, so if the show went on past the bad line the gallery would start and
  // the picture check below would fail.
  dvtest::WriteFile(dir / "DVScr.dat", dvtest::EncodeScript({"Darlivette", "Demo", ""}) +
                                           "ab\x01\r\n" + dvtest::EncodeScript({"P1", "Q1"}));
  dvtest::RunOptions options;
  options.keys = closingKeys();
  const auto r = dvtest::RunShowIn(dir.path(), options);
  EXPECT_EQ(r.status, 0) << describe(r);
  EXPECT_TRUE(r.eventsNamed("error").empty());
  EXPECT_TRUE(r.eventsNamed("picture").empty()) << "the gallery never starts";
  EXPECT_GE(indexOfText(r.events, "Press ENTER to continue", indexOfText(r.events, kTitleLine)), 0);
}

TEST(ShowDisplay, EachAdapterGetsItsLayout) {
  struct Case {
    const char* adapter;
    std::vector<std::int64_t> modes;  // the video modes set before the title
    std::vector<std::int64_t> firstBox;
  };
  const std::vector<Case> cases = {
      {"vga", {0x12}, {1, 1, 639, 479}},
      {"ega", {0x10}, {1, 1, 639, 349}},
      {"cga", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adapter);
    dvtest::TempDir dir;
    dvtest::WriteScript(dir.path(), {"Darlivette", "Demo", ""});
    dvtest::RunOptions options;
    options.adapter = c.adapter;
    options.keys = closingKeys();
    const auto r = dvtest::RunShowIn(dir.path(), options);
    ASSERT_EQ(r.status, 0) << describe(r);
    const int title = indexOfText(r.events, "Ortelmind");
    std::vector<std::int64_t> modes;
    // Stops at the title because a graphics show returns to the text screen when it ends, and a
    // mode set there must not count as part of the start-up.
    for (int i = 0; i < title; ++i)
      if (r.events[std::size_t(i)].kind == runtime::EventKind::Mode)
        modes.push_back(r.events[std::size_t(i)].integer("mode"));
    EXPECT_EQ(modes, c.modes);
    const int box = indexOf(r.events, "box");
    if (c.firstBox.empty()) {
      // The text layout: the frame is drawn in characters.
      EXPECT_LT(box, 0);
      bool framed = false;
      // Both marks must be on the same page; finding them on two different pages does not count as
      // a frame.
      for (const auto& screen : r.screens)
        framed |= screen.find("(VGA pictures go here)") != std::string::npos &&
                  screen.find("╔══") != std::string::npos;
      EXPECT_TRUE(framed);
    } else {
      ASSERT_GE(box, 0);
      const Event& e = r.events[std::size_t(box)];
      EXPECT_EQ((std::vector<std::int64_t>{e.integer("x1"), e.integer("y1"), e.integer("x2"),
                                           e.integer("y2")}),
                c.firstBox);
      // The five outlines of the band, the eight spaced ones and the filled picture area.
      EXPECT_EQ(r.eventsNamed("box").size(), 14u);
    }
  }
}

TEST(Narrate, ANarrationLineReachesTheNarratorAsOneArgument) {
  struct Case {
    std::string line;
    // A log line is the number of arguments, a bar and the argument, so "1|" in front of a line
    // with blanks proves that it was not split into words. A call without arguments logs just "0".
    std::string call;  // the narrator's log line for it; empty: no narration at all
  };
  // The lines hold characters that a shell would act on. If one ever interpreted them, a file
  // named "hacked" would appear or the logged text would differ. The case with code 0 gives its
  // length, 7, because the literal would otherwise end after "a".
  const std::vector<Case> cases = {
      {"x; touch hacked", "1|x; touch hacked"},
      {"$(touch hacked)", "1|$(touch hacked)"},
      {"`touch hacked`", "1|`touch hacked`"},
      {"a && touch hacked & 'q' \"r\" *", "1|a && touch hacked & 'q' \"r\" *"},
      {"intro.vox", "1|intro.vox"},
      {"", "0"},  // "Narrator " with no file name
      // A name with a redirection or a pipe is never handed on.
      {"a > hacked", ""},
      {"a < hacked", ""},
      {"a | touch hacked", ""},
      // Nor is one holding character code 0, which no argument can carry.
      {std::string("a\0b.vox", 7), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    dvtest::TempDir dir;
    dvtest::WriteNarrator(dir.path(), {.logsCalls = true});
    dvtest::WriteScript(dir.path(), {"Darlivette", "Demo", "V", c.line, "P1", "Q1"});
    dvtest::RunOptions options;
    options.keys = closingKeys();
    const auto r = dvtest::RunShowIn(dir.path(), options);
    ASSERT_EQ(r.status, 0) << describe(r);
    const Lines calls = dvtest::NarratorCalls(dir.path());
    ASSERT_GE(calls.size(), 3u);
    // The first two calls belong to the title, so index 2 is the introduction. When its line is
    // refused nothing is logged for it, and the final narration moves up into this place.
    EXPECT_EQ(calls[2], c.call.empty() ? "1|Final.vox" : c.call);
    // Looks in the show's own folder and then in the test's working directory, since a stray
    // command could have run in either.
    EXPECT_FALSE(fs::exists(dir / "hacked"));
    EXPECT_FALSE(fs::exists("hacked"));
    // Only the narrator ever ran.
    for (const auto& e : r.eventsNamed("command")) {
      const auto* argv = e.field("argv");
      ASSERT_NE(argv, nullptr);
      const auto& words = std::get<std::vector<std::string>>(*argv);
      ASSERT_FALSE(words.empty());
      // The first word of the command is the narrator itself, so no shell stands between the show
      // and the narrator.
      EXPECT_EQ(words[0], "Narrator");
    }
  }
}

}  // namespace
