// How the companion's line appears: the cleared dialogue area, her name and the arrow, the
// units word by word with their pauses, the wrap to column 13, and the text rebuilt from
// what was shown.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dialogue/dialogue.h"
#include "stage.h"

namespace {

using dlgtest::Layout;
using dlgtest::Stage;

// Each word of `words` followed by one blank.
std::string units(const std::vector<std::string>& words) {
  // Even the last word gets its blank, which is how ReplyText reads once ComposeReply has rebuilt
  // it. `line` takes that last blank off again.
  std::string out;
  for (const auto& w : words) out += w + " ";
  return out;
}

// Numbers below ten are padded, so for counts up to 99 a word is three characters wide and a unit
// with its blank takes four columns. The row breaks expected in the cases depend on this width.
std::vector<std::string> numberedWords(int count) {
  std::vector<std::string> words;
  for (int i = 1; i <= count; ++i) words.push_back((i < 10 ? "w0" : "w") + std::to_string(i));
  return words;
}

// 60 distinct one-character words: a-z, A-Z, 0-7.
std::vector<std::string> sixtyLetters() {
  // 26 + 26 + 8 gives the sixty words. With its blank a letter takes only two columns, so fifty of
  // them fit on two rows and the word limit is reached before the rows run out.
  std::vector<std::string> words;
  for (char c = 'a'; c <= 'z'; ++c) words.emplace_back(1, c);
  for (char c = 'A'; c <= 'Z'; ++c) words.emplace_back(1, c);
  for (char c = '0'; c <= '7'; ++c) words.emplace_back(1, c);
  return words;
}

// Takes the half-open range from `from` up to but not including `to`: slice(w, 12, 26) is the
// fourteen words w13 to w26. Both bounds must lie within `words`.
std::vector<std::string> slice(const std::vector<std::string>& words, size_t from, size_t to) {
  return {words.begin() + long(from), words.begin() + long(to)};
}

// Joins the words with single blanks and none at the end. `words` must not be empty, because
// pop_back needs a character to remove.
std::string line(const std::vector<std::string>& words) {
  std::string out = units(words);
  out.pop_back();
  return out;
}

// Eleven columns with its blank. After the 11 columns of "    Dar -> ", five of them reach column
// 66, close enough to the wrap for the next unit to decide it.
const std::string kTen = "abcdefghij";
const std::string kIndent(12, ' ');  // continuation rows start at column 13

// The cases fill this struct by position, so a change in the order of the fields must be repeated
// in the whole table.
struct ComposeCase {
  const char* what;
  Layout layout;
  std::string companion;
  std::string user;
  // Goes into ReplyText before the call. ComposeReply overwrites that same field, which is then
  // compared with `rebuilt`.
  std::string reply;
  // Rows LayoutRows + 1 to + 4 (key 1 to 4) as they read afterwards; missing rows are blank.
  std::map<int, std::string> rows;
  // One blank follows each shown unit, quotes are gone and replaced placeholders appear as their
  // text: "Say 'so long'" becomes "Say so long ". Units left off the screen are missing here too.
  std::string rebuilt;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ComposeCase. A failure then names the case by its title instead of dumping the struct.
void PrintTo(const ComposeCase& c, std::ostream* os) {
  *os << c.what;
}

// The %1 cases fix when the user's name is put in: for "%1" alone or with a single mark after it,
// as in "%1,". "%1!!", "%1a" and a group holding other words keep the raw text. With no name
// known, "%1." shrinks to "." and is still shown as a unit.
std::vector<ComposeCase> composeCases() {
  // In the row cases "    Darlivette -> " takes 18 columns and twelve words of four bring it to
  // 66; a thirteenth would make 70 and wraps. Continuation rows start after 12 columns and hold
  // fourteen words, up to 68. Three rows therefore show 12 + 14 + 14 = 40 words, fewer than the
  // limit of fifty.
  const auto w = numberedWords(60);
  // Twenty-five letters take the name row from 18 to 68 columns, and the next twenty-five fill the
  // second row to 62. Row 4 stays blank although there is room, so it is the word limit that ends
  // this line.
  const auto letters = sixtyLetters();
  // The 70-character units test the console's own wrapping. From column 13 only 68 columns are
  // left, so the console moves the whole unit to column 1 of the next row: row 3 stays blank and
  // row 4 holds it. After 26 words the same unit would start on row 4 and land on row 5, so it is
  // dropped together with "end".
  return {
      {"opening line",
       Layout::Vga,
       "Darlivette",
       "",
       "What is your name?",
       {{2, "    Darlivette -> What is your name?"}},
       "What is your name? "},
      {"%1 with a comma",
       Layout::Vga,
       "Dar",
       "Ann",
       "Hello %1, nice.",
       {{2, "    Dar -> Hello Ann, nice."}},
       "Hello Ann, nice. "},
      {"%1 with two marks is not replaced",
       Layout::Vga,
       "Dar",
       "Ann",
       "Hi %1!!",
       {{2, "    Dar -> Hi %1!!"}},
       "Hi %1!! "},
      {"%1 in another case is not replaced",
       Layout::Vga,
       "Dar",
       "Ann",
       "Hi %1a %1x",
       {{2, "    Dar -> Hi %1a %1x"}},
       "Hi %1a %1x "},
      {"%1 before the name is known",
       Layout::Vga,
       "Dar",
       "",
       "Hi %1.",
       {{2, "    Dar -> Hi ."}},
       "Hi . "},
      {"a lone mark",
       Layout::Vga,
       "Dar",
       "",
       "Well , then",
       {{2, "    Dar -> Well , then"}},
       "Well , then "},
      {"a leading blank", Layout::Vga, "Dar", "", " Hi", {{2, "    Dar ->  Hi"}}, " Hi "},
      {"a doubled blank", Layout::Vga, "Dar", "", "a  b", {{2, "    Dar -> a  b"}}, "a  b "},
      {"one trailing blank", Layout::Vga, "Dar", "", "a b ", {{2, "    Dar -> a b"}}, "a b "},
      {"two trailing blanks", Layout::Vga, "Dar", "", "a b  ", {{2, "    Dar -> a b"}}, "a b  "},
      {"a mark after a closing quote is lost",
       Layout::Vga,
       "Dar",
       "",
       "She said 'hello there'. Bye",
       {{2, "    Dar -> She said hello there  Bye"}},
       "She said hello there  Bye "},
      {"a group ending the line",
       Layout::Vga,
       "Dar",
       "",
       "Say 'so long'",
       {{2, "    Dar -> Say so long"}},
       "Say so long "},
      {"an unclosed group",
       Layout::Vga,
       "Dar",
       "",
       "Say 'so long now",
       {{2, "    Dar -> Say so long now"}},
       "Say so long now "},
      {"%1 inside a group with other words",
       Layout::Vga,
       "Dar",
       "Ann",
       "'%1 and me'",
       {{2, "    Dar -> %1 and me"}},
       "%1 and me "},
      {"a group of %1 alone",
       Layout::Vga,
       "Dar",
       "Ann",
       "'%1' too",
       {{2, "    Dar -> Ann too"}},
       "Ann too "},
      {"the companion's name is trimmed",
       Layout::Vga,
       "  Dar  ",
       "",
       "Hi",
       {{2, "    Dar -> Hi"}},
       "Hi "},
      {"a running length of exactly 70 stays on the row",
       Layout::Vga,
       "Dar",
       "",
       line({kTen, kTen, kTen, kTen, kTen, "x", "y"}),
       {{2, "    Dar -> " + line({kTen, kTen, kTen, kTen, kTen, "x"})}, {3, kIndent + "y"}},
       units({kTen, kTen, kTen, kTen, kTen, "x", "y"})},
      {"a user name with blanks wraps as one unit",
       Layout::Vga,
       "Dar",
       "Mary Ann",
       line({kTen, kTen, kTen, kTen, kTen, "%1!"}),
       {{2, "    Dar -> " + line({kTen, kTen, kTen, kTen, kTen})}, {3, kIndent + "Mary Ann!"}},
       units({kTen, kTen, kTen, kTen, kTen, "Mary Ann!"})},
      {"a quoted group wraps as one unit",
       Layout::Vga,
       "Dar",
       "",
       line({kTen, kTen, kTen, kTen, kTen, "'so long'"}),
       {{2, "    Dar -> " + line({kTen, kTen, kTen, kTen, kTen})}, {3, kIndent + "so long"}},
       units({kTen, kTen, kTen, kTen, kTen, "so long"})},
      {"three rows are filled, the rest is left out",
       Layout::Vga,
       "Darlivette",
       "",
       line(w),
       {{2, "    Darlivette -> " + line(slice(w, 0, 12))},
        {3, kIndent + line(slice(w, 12, 26))},
        {4, kIndent + line(slice(w, 26, 40))}},
       units(slice(w, 0, 40))},
      {"a unit the console would push below the last row is left out, and all after it",
       Layout::Vga,
       "Darlivette",
       "",
       line(slice(w, 0, 26)) + " '" + std::string(70, 'x') + "' end",
       {{2, "    Darlivette -> " + line(slice(w, 0, 12))}, {3, kIndent + line(slice(w, 12, 26))}},
       units(slice(w, 0, 26))},
      {"a unit longer than a continuation row goes on at column 1 of the next",
       Layout::Vga,
       "Dar",
       "",
       "'" + std::string(70, 'x') + "'",
       {{2, "    Dar ->"}, {4, std::string(70, 'x')}},
       std::string(70, 'x') + " "},
      {"sixty words show fifty",
       Layout::Vga,
       "Darlivette",
       "",
       line(letters),
       {{2, "    Darlivette -> " + line(slice(letters, 0, 25))},
        {3, kIndent + line(slice(letters, 25, 50))}},
       units(slice(letters, 0, 50))},
      {"EGA rows",
       Layout::Ega,
       "Darlivette",
       "",
       line(w),
       {{2, "    Darlivette -> " + line(slice(w, 0, 12))},
        {3, kIndent + line(slice(w, 12, 26))},
        {4, kIndent + line(slice(w, 26, 40))}},
       units(slice(w, 0, 40))},
      {"text layout rows",
       Layout::Text,
       "Darlivette",
       "",
       line(w),
       {{2, "    Darlivette -> " + line(slice(w, 0, 12))},
        {3, kIndent + line(slice(w, 12, 26))},
        {4, kIndent + line(slice(w, 26, 40))}},
       units(slice(w, 0, 40))},
  };
}

class ComposeReplyLayout : public ::testing::TestWithParam<ComposeCase> {};

// The screen and the rebuilt text are checked separately because stage.row strips trailing blanks.
// "a b " and "a b  " look the same on the row and differ only in ReplyText.
TEST_P(ComposeReplyLayout, ShowsTheUnitsAndRebuildsTheLine) {
  const ComposeCase& c = GetParam();
  SCOPED_TRACE(c.what);
  Stage stage(c.layout);
  show::Show& s = stage.show;
  s.CompanionName = c.companion;
  s.UserName = c.user;
  s.ReplyText = c.reply;

  dialogue::ComposeReply(s);

  // Row 1 of the area is in no case's map, so it is expected blank throughout; the companion's
  // line starts on row 2.
  for (int k = 1; k <= 4; ++k) {
    const auto it = c.rows.find(k);
    EXPECT_EQ(stage.row(s.LayoutRows + k), it == c.rows.end() ? "" : it->second)
        << "row LayoutRows + " << k;
  }
  // Nothing below the dialogue area, and the screen did not scroll.
  for (int row = s.LayoutRows + 5; row <= stage.rt.gridRows(); ++row)
    EXPECT_EQ(stage.row(row), "") << "row " << row;
  EXPECT_EQ(s.ReplyText, c.rebuilt);
}

// Test names may hold only letters, digits and underscores, so the titles cannot serve. The index
// changes when a case is inserted earlier in the table; the title in the trace is the steadier
// guide.
INSTANTIATE_TEST_SUITE_P(Cases, ComposeReplyLayout, ::testing::ValuesIn(composeCases()),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The rows just above and below the area, 20 and 25, are filled too, to catch clearing that
// reaches too far.
TEST(ComposeReply, ClearsColumnsFiveToSeventySixOfTheFourDialogueRows) {
  Stage stage(Layout::Ega);
  show::Show& s = stage.show;
  const std::string full(80, 'X');
  for (int row = 20; row <= 25; ++row) {
    // Row 25 gets 79 characters, leaving the last cell of the screen unwritten, because filling it
    // could scroll everything up by a row and spoil the comparison.
    stage.rt.MoveCursor(row, 1);
    stage.rt.PrintText(row == 25 ? full.substr(0, 79) : full);
  }
  s.CompanionName = "Dar";
  s.ReplyText = "Hi";
  dialogue::ComposeReply(s);

  // 4 + 72 + 4 makes the 80 columns, with 5 to 76 blank. The name row below adds up the same way:
  // 13 characters of frame and text, 63 blanks and 4 more of the frame.
  const std::string cleared = "XXXX" + std::string(72, ' ') + "XXXX";
  EXPECT_EQ(stage.row(20), full);
  EXPECT_EQ(stage.row(21), cleared);
  EXPECT_EQ(stage.row(22), "XXXXDar -> Hi" + std::string(63, ' ') + "XXXX");
  EXPECT_EQ(stage.row(23), cleared);
  EXPECT_EQ(stage.row(24), cleared);
  EXPECT_EQ(stage.row(25), full.substr(0, 79));
}

// ReplyText is not set here. The test counts on a new stage already holding "What is your name?"
// there.
TEST(ComposeReply, EachUnitIsFollowedByAPauseOfAtLeastThreeTenths) {
  Stage stage(Layout::Vga);
  show::Show& s = stage.show;
  s.CompanionName = "Darlivette";
  const double start = stage.rt.now();
  dialogue::ComposeReply(s);
  const double end = stage.rt.now();

  // A unit is written together with its blank in one text event, so the blank belongs to the
  // string searched for. A unit split over two events would not be found and the count below would
  // fail.
  const std::vector<std::string> expected = {"What ", "is ", "your ", "name? "};
  std::vector<double> times;
  for (const auto& e : stage.eventsNamed("text"))
    for (const auto& unit : expected)
      if (e.text("text") == unit) times.push_back(e.t);
  ASSERT_EQ(times.size(), expected.size());
  const double tick = 1 / pc::kTicksPerSecond;
  // The end of the call closes the last interval, so the pause after the final unit is measured as
  // well.
  times.push_back(end);
  // The clock steps 18.2 times a second, so 0.3 seconds have passed after six of its steps,
  // counted from the tick the unit was written in: no more.
  for (size_t i = 0; i + 1 < times.size(); ++i) {
    // Five ticks are about 0.275 seconds, too short for the 0.3 asked for; six are about 0.330.
    EXPECT_NEAR(times[i + 1] - times[i], 6 * tick, 1e-6) << "after unit " << i + 1;
  }
  // No pause comes before the first unit, so it must be written within one tick of the call.
  EXPECT_LT(times.front() - start, tick);
}

// Both boxes span the same columns and are 65 pixels from top to bottom edge; only their height on
// the screen differs between the layouts.
TEST(ComposeReply, DrawsTheOutlineBoxOnlyInTheGraphicsLayouts) {
  struct BoxCase {
    Layout layout;
    int y1, y2;
  };
  for (const BoxCase c : {BoxCase{Layout::Vga, 399, 464}, BoxCase{Layout::Ega, 269, 334}}) {
    SCOPED_TRACE(dlgtest::layoutName(c.layout));
    Stage stage(c.layout);
    stage.show.CompanionName = "Dar";
    dialogue::ComposeReply(stage.show);
    const auto boxes = stage.eventsNamed("box");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].integer("x1"), 30);
    EXPECT_EQ(boxes[0].integer("y1"), c.y1);
    EXPECT_EQ(boxes[0].integer("x2"), 609);
    EXPECT_EQ(boxes[0].integer("y2"), c.y2);
    const auto& video = stage.rt.machine().video;
    // Two opposite corners and the middle of the bottom edge must be lit. The pixel just left of
    // the box and one three rows above its bottom edge must be dark, which a filled rectangle
    // would fail.
    EXPECT_NE(video.pixel(30, c.y1), 0);
    EXPECT_NE(video.pixel(609, c.y2), 0);
    EXPECT_NE(video.pixel(320, c.y2), 0);
    EXPECT_EQ(video.pixel(29, c.y1), 0);
    EXPECT_EQ(video.pixel(320, c.y2 - 3), 0) << "outline, not filled";
  }
  Stage text(Layout::Text);
  text.show.CompanionName = "Dar";
  dialogue::ComposeReply(text.show);
  EXPECT_TRUE(text.eventsNamed("box").empty());
}

// Only secondsOfDay sets the stage's clock; `clock` is the label shown on failure.
struct HourCase {
  const char* clock;
  double secondsOfDay;
  const char* word;
};

void PrintTo(const HourCase& c, std::ostream* os) {
  *os << c.clock;
}

class TimeOfDayWord : public ::testing::TestWithParam<HourCase> {};

// The mark after %2 is kept and the rebuilt line ends in a blank, hence the "! " after the word.
TEST_P(TimeOfDayWord, FollowsTheHour) {
  Stage stage(Layout::Vga, GetParam().secondsOfDay);
  stage.show.CompanionName = "Dar";
  stage.show.ReplyText = "Good %2!";
  dialogue::ComposeReply(stage.show);
  EXPECT_EQ(stage.show.ReplyText, std::string("Good ") + GetParam().word + "! ");
}

// The word changes at 04:00, 13:00 and 18:00, and each change is tested from the minute before and
// on the hour. Evening runs through midnight, so 23:59 and 00:00 must agree.
INSTANTIATE_TEST_SUITE_P(Boundaries, TimeOfDayWord,
                         ::testing::Values(HourCase{"00:00", 0, "evening"},
                                           HourCase{"03:59", 3 * 3600 + 59 * 60, "evening"},
                                           HourCase{"04:00", 4 * 3600, "morning"},
                                           HourCase{"12:59", 12 * 3600 + 59 * 60, "morning"},
                                           HourCase{"13:00", 13 * 3600, "afternoon"},
                                           HourCase{"17:59", 17 * 3600 + 59 * 60, "afternoon"},
                                           HourCase{"18:00", 18 * 3600, "evening"},
                                           HourCase{"23:59", 23 * 3600 + 59 * 60, "evening"}));

TEST(ComposeReply, ASecondShowingOfTheRebuiltLineShowsTheSameWords) {
  // 12:59:50: the first showing says "morning"; by the second the clock says 13:00.
  Stage stage(Layout::Vga, 12 * 3600 + 59 * 60 + 50);
  show::Show& s = stage.show;
  s.CompanionName = "Dar";
  // The quoted group first wraps as a whole; split at its blank the second time, its first
  // word still fits on the name row.
  const std::string first = line({kTen, kTen, kTen, kTen, "abcdefg", "'so long'", "%2."});
  // The name row stands at 63 columns after "abcdefg ". "so long " would take it to 71 and wraps,
  // while "so " alone takes it to 66 and stays.
  s.ReplyText = first;
  dialogue::ComposeReply(s);
  // The quotes and the placeholder are gone from the rebuilt line, so a second showing can neither
  // regroup "so long" nor look at the clock again.
  const std::string rebuilt = units({kTen, kTen, kTen, kTen, "abcdefg", "so long", "morning."});
  EXPECT_EQ(s.ReplyText, rebuilt);
  EXPECT_EQ(stage.row(27), "    Dar -> " + line({kTen, kTen, kTen, kTen, "abcdefg"}));
  EXPECT_EQ(stage.row(28), kIndent + "so long morning.");

  // 360 ticks are about 19.8 seconds. Added to the pauses of the first showing, they carry the
  // clock from 12:59:50 past 13:00.
  stage.rt.machine().clock.advanceTicks(20 * 18);
  dialogue::ComposeReply(s);
  EXPECT_EQ(s.ReplyText, rebuilt);
  EXPECT_EQ(stage.row(27), "    Dar -> " + line({kTen, kTen, kTen, kTen, "abcdefg", "so"}));
  EXPECT_EQ(stage.row(28), kIndent + "long morning.");

  // A fresh placeholder now reads the later hour.
  s.ReplyText = "%2";
  // This shows that the clock really has passed the boundary; without it, the unchanged "morning."
  // above would prove nothing.
  dialogue::ComposeReply(s);
  EXPECT_EQ(s.ReplyText, "afternoon ");
}

}  // namespace
