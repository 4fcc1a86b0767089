/*
 * Checks how the runtime's console turns numbers into text, places text on the character grid,
 * switches screen modes and draws boxes. A typical test builds a Rig, drives its rt with calls
 * such as MoveCursor, PrintText and SetScreenMode, then compares the rows and cursor, the video
 * state and the events recorded by the host. The grid tests share a fixture that runs them once
 * for each listed screen mode, so their expectations are written relative to the row count n.
 * Console rows and columns count from 1, while the video's cells and pixels count from 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "pc/cp437.h"
#include "rt_fixture.h"

namespace {

using rttest::Rig;
using runtime::NumberEnding;

// The number format worked out another way: C's shortest form of 7 significant digits, with
// the 0 before the point dropped (valid for the plain range 0.01 to 9999999 used here).
std::string PlainExpected(float value) {
  // A sign, seven digits, a point, a few zeros and an exponent stay far below 32 bytes.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", double(value));
  std::string digits = buf;
  // The sign comes off first so that the check for a leading "0." works on negative values too:
  // "-0.5" becomes "0.5", then ".5", and is returned as "-.5 ".
  const bool negative = digits[0] == '-';
  if (negative) digits.erase(0, 1);
  if (digits.rfind("0.", 0) == 0) digits.erase(0, 1);
  // A blank takes the sign's place when the number is not negative, and one blank follows in both
  // cases.
  return (negative ? "-" : " ") + digits + " ";
}

// The roots run from 1 to 10 and the halves from 0.5 to 50, so every value stays in the range
// where PlainExpected holds and no exponent is needed.
TEST(NumberText, SquareRootsAndHalvesOfOneToAHundred) {
  for (int i = 1; i <= 100; ++i) {
    const float root = std::sqrt(float(i));
    const float half = float(i) / 2.0f;
    EXPECT_EQ(runtime::numberText(root), PlainExpected(root)) << "sqrt " << i;
    EXPECT_EQ(runtime::numberText(half), PlainExpected(half)) << i << " / 2";
  }
}

// Written-out results cover what PlainExpected cannot give, such as exponents with a capital E,
// very small values and a negative zero that prints without its sign.
TEST(NumberText, Table) {
  struct Case {
    float value;
    const char* text;
  };
  // A value is written out while seven digits before or seven places after the point are enough.
  // 1e-7 needs seven places and stays plain; 1.5e-7 would need eight and gets an exponent, as does
  // 1/30, which would be .03333334.
  const Case cases[] = {
      {3, " 3 "},
      {1.732051f, " 1.732051 "},
      {1.5f, " 1.5 "},
      {0.5f, " .5 "},
      {-0.5f, "-.5 "},
      {10, " 10 "},
      {0, " 0 "},
      {-0.0f, " 0 "},
      {0.1f, " .1 "},
      {-2.25f, "-2.25 "},
      {1234567, " 1234567 "},
      {1234567.5f, " 1234568 "},  // rounded to 7 digits
      {100000.5f, " 100000.5 "},
      {12345678, " 1.234568E+07 "},  // more than 7 digits before the point
      {1e7f, " 1E+07 "},
      {-3e20f, "-3E+20 "},
      {1e-7f, " .0000001 "},  // seven places after the point still written out
      {1.5e-7f, " 1.5E-07 "},
      {1e-8f, " 1E-08 "},
      {0.001f, " .001 "},
      {1.0f / 3, " .3333333 "},
      {2.0f / 3, " .6666667 "},
      {1.0f / 30, " 3.333334E-02 "},  // the single-precision value is 0.0333333350...
  };
  for (const Case& c : cases) EXPECT_EQ(runtime::numberText(c.value), c.text) << c.value;
}

// Both ends of the 16-bit range are included because -32768 has no positive counterpart there: a
// conversion that stored its negation back in 16 bits would go wrong.
TEST(NumberText, Integers) {
  struct Case {
    std::int16_t value;
    const char* text;
  };
  const Case cases[] = {{3, " 3 "},         {9, " 9 "},         {0, " 0 "},         {-1, "-1 "},
                        {10000, " 10000 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
  for (const Case& c : cases) EXPECT_EQ(runtime::numberText(c.value), c.text) << c.value;
}

// The concealment table's layout: four numbers in zones starting at columns 1, 15, 29 and 43.
TEST(PrintNumber, ZonesAndLineEndsInATableThatScrolls) {
  Rig rig;
  rig.rt.SetScreenMode(12);
  for (int i = 1; i <= 100; ++i) {
    rig.rt.PrintNumber(std::int16_t(i), NumberEnding::NextZone);
    // The largest square is 10000, so the cast to 16 bits loses nothing.
    rig.rt.PrintNumber(std::int16_t(i * i), NumberEnding::NextZone);
    rig.rt.PrintNumber(std::sqrt(float(i)), NumberEnding::NextZone);
    rig.rt.PrintNumber(float(i) / 2.0f, NumberEnding::LineEnd);
    // The check of the row below relies on the line end having happened, so a wrong column stops
    // the test here.
    ASSERT_EQ(rig.rt.cursorColumn(), 1);
    // The finished row is right above the cursor even while the table scrolls, because the cursor
    // then stays on row 29 and the rows move up instead.
    const std::string row = rig.row(rig.rt.cursorRow() - 1);
    // Columns count from 1 and string positions from 0. A row that ends before the column makes
    // substr throw, which also fails the test.
    auto at = [&](int column, const std::string& text) {
      EXPECT_EQ(row.substr(std::size_t(column - 1), text.size()), text) << "row of " << i;
    };
    at(1, runtime::numberText(std::int16_t(i)));
    at(15, runtime::numberText(std::int16_t(i * i)));
    at(29, runtime::numberText(std::sqrt(float(i))));
    std::string last = runtime::numberText(float(i) / 2.0f);
    last.pop_back();  // the trailing blank is dropped from the row's text
    at(43, last);
    // Column 43 is position 42, and nothing may follow the last number: for " 50" the row is 42 +
    // 3 = 45 characters long.
    EXPECT_EQ(row.size(), 42 + last.size());
  }
  // 100 rows on a grid of 30: the table scrolled and its last row is right above the cursor.
  EXPECT_EQ(rig.rt.cursorRow(), 29);
  EXPECT_EQ(rig.row(28).substr(0, 5), " 100 ");
  EXPECT_EQ(rig.row(28).substr(42), " 50");
  EXPECT_EQ(rig.row(27).substr(0, 4), " 99 ");
}

TEST(PrintNumber, ANumberThatDoesNotFitTheRowStartsTheNextOne) {
  Rig rig;
  rig.rt.MoveCursor(4, 75);
  // Only the six columns 75 to 80 are left on row 4, so the number moves to row 5 as a whole
  // instead of being split.
  rig.rt.PrintNumber(12345678.0f, NumberEnding::NextZone);  // " 1.234568E+07 " is 14 long
  EXPECT_EQ(rig.row(4), "");
  EXPECT_EQ(rig.row(5), " 1.234568E+07");
  // The 14 characters fill columns 1 to 14 and leave the cursor on 15. That is itself a zone
  // start, yet NextZone still moves on to the following one, 29.
  EXPECT_EQ(rig.rt.cursorColumn(), 29);
  // From the last zone, the next zone lies beyond the row: the line ends.
  rig.rt.MoveCursor(7, 72);
  // Zones are 14 columns wide, so the last ones start at 57 and 71. " 5 " takes columns 72 to 74,
  // and the next start would be 85, past column 80.
  rig.rt.PrintNumber(std::int16_t(5), NumberEnding::NextZone);
  EXPECT_EQ(rig.rt.cursorRow(), 8);
  EXPECT_EQ(rig.rt.cursorColumn(), 1);
}

// Grid sizes: the text screen (and mode 9) has 25 rows, mode 12 has 30.
struct GridCase {
  // 0 stands for the text screen that a new rig already shows.
  int screenMode;
  pc::AdapterKind adapter;
  int rows;
};

// Gives each test a fresh rig that is already in the mode of its GridCase. The row count comes
// from the parameter and not from the runtime, so a wrong grid size cannot hide itself.
class ConsoleGrid : public ::testing::TestWithParam<GridCase> {
 protected:
  void SetUp() override {
    rig = std::make_unique<Rig>(rttest::TestOptions(GetParam().adapter));
    if (GetParam().screenMode != 0) rig->rt.SetScreenMode(GetParam().screenMode);
    n = GetParam().rows;
  }
  // Held by pointer because it can only be built in SetUp, once the parameter's adapter is known.
  std::unique_ptr<Rig> rig;
  int n = 0;
};

TEST_P(ConsoleGrid, HasItsRowsAndMoveCursorRefusesAnythingOffIt) {
  EXPECT_EQ(rig->rt.gridRows(), n);
  // The cursor is parked on the last valid cell, so the two checks at the end show that no refused
  // move shifted it.
  rig->rt.MoveCursor(n, 80);
  // The pairs step just outside each of the four edges, then outside two at once.
  for (auto [r, c] : {std::pair{0, 1}, {1, 0}, {n + 1, 1}, {1, 81}, {-1, -1}}) {
    try {
      rig->rt.MoveCursor(r, c);
      ADD_FAILURE() << "MoveCursor(" << r << ", " << c << ") was accepted";
    } catch (const runtime::RuntimeError& e) {
      EXPECT_EQ(e.number(), runtime::kIllegalFunctionCall);
      EXPECT_EQ(e.message(), "Illegal function call");
    }
  }
  EXPECT_EQ(rig->rt.cursorRow(), n);
  EXPECT_EQ(rig->rt.cursorColumn(), 80);
}

TEST_P(ConsoleGrid, WritingTheLastCellDoesNotScroll) {
  rig->rt.MoveCursor(1, 1);
  rig->rt.PrintText("top");
  rig->rt.MoveCursor(n, 78);
  rig->rt.PrintText("end");
  EXPECT_EQ(rig->row(1), "top");
  // The text takes columns 78 to 80, so 77 blanks stand before it.
  EXPECT_EQ(rig->row(n), std::string(77, ' ') + "end");
  EXPECT_EQ(rig->rt.cursorRow(), n);
  // A full row leaves the cursor at 81, a waiting position that MoveCursor itself refuses. The
  // wrap happens only when more text comes, which is why the bottom right cell can be filled
  // without a scroll.
  EXPECT_EQ(rig->rt.cursorColumn(), 81);
}

// The last row is not part of the scrolling area: rows 1 to n - 1 move up, and row n keeps its
// text. Each row is labelled with its number so that its movement can be followed.
TEST_P(ConsoleGrid, ALineEndOnTheSecondLastRowScrollsTheRowsAboveTheLast) {
  for (int r = 1; r <= n; ++r) {
    rig->rt.MoveCursor(r, 1);
    rig->rt.PrintText("row " + std::to_string(r));
  }
  rig->rt.MoveCursor(n - 2, 1);
  rig->rt.PrintLine("x");  // no scroll yet: on to the second-last row
  EXPECT_EQ(rig->row(1), "row 1");
  EXPECT_EQ(rig->rt.cursorRow(), n - 1);
  rig->rt.PrintLine("y");
  EXPECT_EQ(rig->row(1), "row 2");
  // PrintLine overwrites only the first letter and leaves the rest of the row. With 25 rows, "xow
  // 23" was written on row 23 and is found on row 22 after one scroll.
  EXPECT_EQ(rig->row(n - 3), "xow " + std::to_string(n - 2));
  EXPECT_EQ(rig->row(n - 2), "yow " + std::to_string(n - 1));
  // The row freed by the scroll must be blank, not a copy of its old text.
  EXPECT_EQ(rig->row(n - 1), "");
  EXPECT_EQ(rig->row(n), "row " + std::to_string(n));
  EXPECT_EQ(rig->rt.cursorRow(), n - 1);
  EXPECT_EQ(rig->rt.cursorColumn(), 1);
  // A line end on the last row scrolls the same rows; the last row stays as it is.
  rig->rt.MoveCursor(n, 1);
  // This second scroll brings "row 3" to the top. The cursor does not stay on row n but goes up to
  // n - 1.
  rig->rt.PrintLine("z");
  EXPECT_EQ(rig->row(1), "row 3");
  EXPECT_EQ(rig->row(n), "zow " + std::to_string(n));
  EXPECT_EQ(rig->rt.cursorRow(), n - 1);
}

TEST_P(ConsoleGrid, TextWrapsAfterColumnEightyAndScrollsAtTheBottom) {
  rig->rt.MoveCursor(1, 1);
  rig->rt.PrintText("first");
  rig->rt.MoveCursor(3, 1);
  rig->rt.PrintText(std::string(85, 'w'));
  EXPECT_EQ(rig->row(3), std::string(80, 'w'));
  EXPECT_EQ(rig->row(4), "wwwww");

  rig->rt.MoveCursor(n - 1, 1);
  // Drops the events of the setup, so that only the pieces of the next text are counted.
  rig->host.events.clear();
  // The 80 letters fill row n - 1, and the five that follow need a new row, which forces one
  // scroll.
  rig->rt.PrintText(std::string(80, 'a') + "bbbbb");
  EXPECT_EQ(rig->row(1), "");  // "first" scrolled away, row 2 moved up
  EXPECT_EQ(rig->row(2), std::string(80, 'w'));
  EXPECT_EQ(rig->row(n - 2), std::string(80, 'a'));
  EXPECT_EQ(rig->row(n - 1), "bbbbb");
  EXPECT_EQ(rig->rt.cursorRow(), n - 1);
  EXPECT_EQ(rig->rt.cursorColumn(), 6);
  // One text event for each piece of a row, where it was written.
  const auto texts = rig->host.eventsNamed("text");
  // Stops the test on a wrong count, since the lines below index both events.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].integer("row"), n - 1);
  EXPECT_EQ(texts[0].integer("col"), 1);
  EXPECT_EQ(texts[0].text("text"), std::string(80, 'a'));
  // The row number is the same as for the first piece, because the scroll came between the two
  // writes.
  EXPECT_EQ(texts[1].integer("row"), n - 1);
  EXPECT_EQ(texts[1].integer("col"), 1);
  EXPECT_EQ(texts[1].text("text"), "bbbbb");
}

// The mode number makes up the test's name suffix, and suffixes must be unique, so a second case
// with the same mode would need another naming scheme.
INSTANTIATE_TEST_SUITE_P(Grids, ConsoleGrid,
                         ::testing::Values(GridCase{0, pc::AdapterKind::Vga, 25},
                                           GridCase{9, pc::AdapterKind::Ega, 25},
                                           GridCase{12, pc::AdapterKind::Vga, 30}),
                         [](const auto& info) {
                           return "Mode" + std::to_string(info.param.screenMode);
                         });

TEST(PrintText, ATextLongerThanTheRestOfTheRowStartsANewRowUnlessInColumnOne) {
  struct Case {
    int column;
    std::size_t length;
    int firstRow, firstColumn;  // where the text starts, from a cursor on row 3
  };
  // From column 70 the rest of the row is 80 - 70 + 1 = 11 characters, which puts the limit
  // between lengths 11 and 12.
  const Case cases[] = {
      {70, 11, 3, 70},  // exactly the rest of the row: stays
      {70, 12, 4, 1},   // one more: the next row
      {1, 100, 3, 1},   // column 1: written from there and wrapped
      {80, 1, 3, 80},  {80, 2, 4, 1},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.rt.MoveCursor(3, c.column);
    const std::string text(c.length, 'q');
    rig.rt.PrintText(text);
    // The first text event tells where the writing began, even if the text went on to further
    // rows. The rig is new for each case, so no older event can come first.
    const auto first = rig.host.eventsNamed("text").front();
    EXPECT_EQ(first.integer("row"), c.firstRow) << c.column << "+" << c.length;
    EXPECT_EQ(first.integer("col"), c.firstColumn) << c.column << "+" << c.length;
  }
  // PrintLine of a text that fills the row to its end: a single line end, no empty row.
  Rig rig;
  rig.rt.MoveCursor(3, 71);
  // The ten characters end in column 80 and leave the cursor waiting past the row. The line end
  // then uses up that wait and goes to row 4, not 5.
  rig.rt.PrintLine("0123456789");
  EXPECT_EQ(rig.rt.cursorRow(), 4);
  EXPECT_EQ(rig.rt.cursorColumn(), 1);
}

TEST(PrintText, CodePage437IsRecordedAsUtf8AndDrawnInTheModesColour) {
  Rig rig;
  rig.rt.PrintText("\xC9\xCD\xBB");
  EXPECT_EQ(rig.host.eventsNamed("text").at(0).text("text"), "\u2554\u2550\u2557");
  // The video keeps the code page byte, while the event above carries the Unicode character.
  EXPECT_EQ(rig.rt.machine().video.charAt(0, 0), 0xC9);
  EXPECT_EQ(rig.rt.machine().video.attributeAt(0, 0), 7);
  rig.rt.SetScreenMode(12);
  // The mode change put the cursor back in the first cell, so the letter lands at 0, 0.
  rig.rt.PrintText("A");
  EXPECT_EQ(rig.rt.machine().video.charAt(0, 0), 'A');
  EXPECT_EQ(rig.rt.machine().video.attributeAt(0, 0), 15);
}

TEST(ClearScreen, ClearsHomesAndRecordsTheCompletedPage) {
  Rig rig;
  rig.rt.MoveCursor(5, 5);
  rig.rt.PrintText("old");
  rig.rt.ClearScreen(1);  // the graphics-only form leaves the text screen alone
  EXPECT_EQ(rig.row(5), "    old");
  EXPECT_TRUE(rig.host.eventsNamed("cls").empty());
  // Column 5 plus three characters: the refused clearing did not move the cursor either.
  EXPECT_EQ(rig.rt.cursorColumn(), 8);
  rig.rt.ClearScreen();
  EXPECT_EQ(rig.row(5), "");
  EXPECT_EQ(rig.host.eventsNamed("cls").size(), 1u);
  EXPECT_EQ(rig.host.screenChanges, 1);
  EXPECT_EQ(rig.rt.cursorRow(), 1);
  EXPECT_EQ(rig.rt.cursorColumn(), 1);

  rig.rt.SetScreenMode(12);
  rig.rt.MoveCursor(5, 5);
  rig.rt.PrintText("new");
  // In a graphics mode the same argument does clear the page. The count of two below is this
  // clearing and the one on the text screen, so the mode change adds no event of its own.
  rig.rt.ClearScreen(1);
  EXPECT_EQ(rig.row(5), "");
  EXPECT_EQ(rig.host.eventsNamed("cls").size(), 2u);
  EXPECT_EQ(rig.rt.cursorRow(), 1);
}

TEST(SetScreenMode, OffersTheModesOfTheAdapterAndChangesNothingWhenRefused) {
  struct Case {
    pc::AdapterKind adapter;
    int screenMode;
    bool offered;
    int biosMode;
  };
  // Mode 12 needs the VGA, and mode 9 works on VGA and EGA. For a refused case biosMode is not
  // looked at.
  const Case cases[] = {
      {pc::AdapterKind::Vga, 12, true, 0x12}, {pc::AdapterKind::Vga, 9, true, 0x10},
      {pc::AdapterKind::Ega, 12, false, 0},   {pc::AdapterKind::Ega, 9, true, 0x10},
      {pc::AdapterKind::Cga, 12, false, 0},   {pc::AdapterKind::Cga, 9, false, 0},
      {pc::AdapterKind::Vga, 7, false, 0},    {pc::AdapterKind::Vga, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.screenMode) + " on adapter " +
                 std::to_string(int(c.adapter)));
    Rig rig(rttest::TestOptions(c.adapter));
    rig.rt.MoveCursor(4, 9);
    rig.rt.PrintText("kept");
    if (c.offered) {
      rig.rt.SetScreenMode(c.screenMode);
      EXPECT_EQ(rig.rt.machine().video.mode(), c.biosMode);
      EXPECT_EQ(rig.rt.screenMode(), c.screenMode);
      ASSERT_EQ(rig.host.eventsNamed("mode").size(), 1u);
      EXPECT_EQ(rig.host.eventsNamed("mode")[0].integer("mode"), c.biosMode);
      EXPECT_EQ(rig.host.screenChanges, 1);
      EXPECT_EQ(rig.rt.cursorRow(), 1);
      EXPECT_EQ(rig.rt.cursorColumn(), 1);
      // A successful change also clears the page, so the text printed before it is gone.
      EXPECT_EQ(rig.row(4), "");
      // Back to the text screen.
      rig.rt.SetScreenMode(0);
      EXPECT_EQ(rig.rt.machine().video.mode(), pc::kModeText);
      EXPECT_EQ(rig.rt.gridRows(), 25);
    } else {
      try {
        rig.rt.SetScreenMode(c.screenMode);
        ADD_FAILURE() << "accepted";
      } catch (const runtime::RuntimeError& e) {
        EXPECT_EQ(e.number(), runtime::kIllegalFunctionCall);
      }
      // After a refusal the mode, page, events and cursor must all be as before; the column is 9 +
      // 4 = 13.
      EXPECT_EQ(rig.rt.machine().video.mode(), pc::kModeText);
      EXPECT_EQ(rig.rt.screenMode(), 0);
      EXPECT_TRUE(rig.host.eventsNamed("mode").empty());
      EXPECT_EQ(rig.host.screenChanges, 0);
      EXPECT_EQ(rig.row(4), "        kept");
      EXPECT_EQ(rig.rt.cursorColumn(), 13);
    }
  }
}

TEST(SetVideoMode, SwitchesTheAdapterButNotTheConsolesScreenMode) {
  Rig rig(rttest::TestOptions(pc::AdapterKind::Ega));
  // An unsuitable mode is reported here by a false result, where SetScreenMode throws.
  EXPECT_FALSE(rig.rt.setVideoMode(0x12));
  EXPECT_TRUE(rig.host.eventsNamed("mode").empty());
  ASSERT_TRUE(rig.rt.setVideoMode(pc::kModeCga320));
  EXPECT_EQ(rig.host.eventsNamed("mode").at(0).integer("mode"), 4);
  // The grid size follows the console's own screen mode, which stays 0 although the adapter has
  // switched.
  EXPECT_EQ(rig.rt.screenMode(), 0);
  EXPECT_EQ(rig.rt.gridRows(), 25);
  // The console still writes its 80-column grid, now drawn in the CGA mode.
  rig.rt.MoveCursor(25, 1);
  rig.rt.PrintText(std::string(80, 'c'));
  EXPECT_EQ(rig.row(25), std::string(80, 'c'));
}

TEST(DrawBox, OutlineAndFilledWithCornersClippedToTheScreen) {
  Rig rig;
  rig.rt.SetScreenMode(12);
  const auto& video = rig.rt.machine().video;
  rig.rt.DrawBox(30, 40, 609, 100);
  // The four corners, then one point on the top edge and one on the left edge. No colour was
  // given, so the mode's 15 is used.
  for (auto [x, y] : {std::pair{30, 40}, {609, 40}, {30, 100}, {609, 100}, {300, 40}, {30, 70}})
    EXPECT_EQ(video.pixel(x, y), 15) << x << "," << y;
  // Two points inside the outline and three just outside it, all of which must stay unpainted.
  for (auto [x, y] : {std::pair{31, 41}, {300, 70}, {29, 40}, {610, 100}, {30, 101}})
    EXPECT_EQ(video.pixel(x, y), 0) << x << "," << y;
  const auto box = rig.host.eventsNamed("box").at(0);
  EXPECT_EQ(box.integer("x1"), 30);
  EXPECT_EQ(box.integer("y2"), 100);
  EXPECT_EQ(box.integer("colour"), 15);
  EXPECT_EQ(std::get<bool>(*box.field("filled")), false);

  // Corners given the other way round, filled, in a colour of its own.
  rig.rt.DrawBox(20, 12, 10, 10, 4, true);
  for (int y = 10; y <= 12; ++y)
    for (int x = 10; x <= 20; ++x) EXPECT_EQ(video.pixel(x, y), 4) << x << "," << y;
  EXPECT_EQ(video.pixel(21, 11), 0);

  // Partly off the screen: only the visible edges are drawn.
  rig.rt.DrawBox(600, 470, 700, 500);
  // The screen ends at 639 and 479. The top and left edges run up to those limits, but the right
  // edge at 700 and the bottom one at 500 are off the screen and are not pulled in to the border,
  // so the corner pixel stays 0.
  EXPECT_EQ(video.pixel(639, 470), 15);
  EXPECT_EQ(video.pixel(600, 479), 15);
  EXPECT_EQ(video.pixel(639, 479), 0);
  rig.rt.DrawBox(-10, -10, 5, 5, 2, true);
  EXPECT_EQ(video.pixel(0, 0), 2);
  EXPECT_EQ(video.pixel(5, 5), 2);
  EXPECT_EQ(video.pixel(6, 5), 0);
}

TEST(DrawBox, RefusedOnTheTextScreenAndForColoursBeyondFifteen) {
  Rig rig;
  EXPECT_THROW(rig.rt.DrawBox(0, 0, 10, 10), runtime::RuntimeError);
  rig.rt.SetScreenMode(9);
  EXPECT_THROW(rig.rt.DrawBox(0, 0, 10, 10, 16), runtime::RuntimeError);
  // Both refusals must come before anything is recorded.
  EXPECT_TRUE(rig.host.eventsNamed("box").empty());
}

}  // namespace
