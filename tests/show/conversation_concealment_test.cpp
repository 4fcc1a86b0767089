// "HIDE" as the user's line: the table of numbers that conceals the show, its line entry, and
// the same companion line shown once more afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation_test_support.h"

namespace {

using namespace convtest;

// The text pieces written from column 1 onwards, placed at their columns, one line for each
// piece that starts at column 1.
std::vector<std::string> linesFromColumnOne(const dvtest::RunResult& r) {
  std::vector<std::string> lines;
  for (const auto& e : r.eventsNamed("text")) {
    const int col = int(e.integer("col"));
    if (col == 1) lines.emplace_back();
    if (lines.empty() || col < 1) continue;
    std::string& line = lines.back();
    const std::string text = e.text("text");
    if (line.size() < size_t(col - 1) + text.size())
      line.resize(size_t(col - 1) + text.size(), ' ');
    line.replace(size_t(col - 1), text.size(), text);
  }
  for (auto& line : lines)
    while (!line.empty() && line.back() == ' ') line.pop_back();
  return lines;
}

// One table row: four numbers in 14-column zones.
std::string tableRow(const std::string& a, const std::string& b, const std::string& c,
                     const std::string& d) {
  auto zone = [](std::string s) { return s + std::string(14 - s.size(), ' '); };
  return zone(" " + a + " ") + zone(" " + b + " ") + zone(" " + c + " ") + " " + d;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

Lines hideScript(const std::string& hide) {
  return join({header(), firstTurn("Caption one", "I said 'so long' at %2."),
               // No reply follows the concealment turn: the next line is the next turn's.
               lastTurn("Caption two", hide), lastTurn("Caption three", "bye")});
}

class HideInAnyCase : public ::testing::TestWithParam<std::string> {};

TEST_P(HideInAnyCase, BringsTheTableAndShowsTheSameCompanionLineAgain) {
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(), hideScript(GetParam()));
  dvtest::RunOptions o;
  o.adapter = "cga";
  o.keys = "input Ann\\r\ninput fine\\r\n" + closingKeys();
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), o);
  // A reply read after the concealment would take the next turn's lines out of order and
  // run out of script.
  ASSERT_EQ(r.status, 0) << r.messages;
  const std::string all = r.allText();
  EXPECT_EQ(countOf(all, "Darlivette -> I said so long at morning. "), 2);
  EXPECT_TRUE(contains(linesFromColumnOne(r), tableRow("100", "10000", "10", "50")));
  EXPECT_NE(all.find("Caption three"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, HideInAnyCase, ::testing::Values("HIDE", "hide", "Hide", "hIdE"));

TEST(Concealment, AnythingButTheExactWordIsAnOrdinaryLine) {
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(), join({header(), firstTurn("Caption one", "Tell me more."),
                                        turn("Caption two", "HIDE ", "Nothing hidden."),
                                        lastTurn("Caption three")}));
  dvtest::RunOptions o;
  o.adapter = "cga";
  o.keys = "input Ann\\r\n" + closingKeys();
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), o);
  ASSERT_EQ(r.status, 0) << r.messages;
  EXPECT_NE(r.allText().find("Darlivette -> Nothing hidden. "), std::string::npos);
  EXPECT_FALSE(contains(linesFromColumnOne(r), tableRow("100", "10000", "10", "50")));
}

TEST(Concealment, TableRedoFromStartAndTheFrameAfterwards) {
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(), hideScript("hide"));
  dvtest::RunOptions o;
  // The first showing comes within the show's first minute; the entry on the table is made a
  // minute later, so the second showing is after 13:00.
  o.time = "12:59:00";
  o.keys = "input Ann\\r\ninput a,b\\r\non \"Redo from start\" +60 secret\\r\n" + closingKeys();
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), o);
  ASSERT_EQ(r.status, 0) << r.messages;

  const auto lines = linesFromColumnOne(r);
  EXPECT_TRUE(contains(lines, tableRow("1", "1", "1", ".5")));
  EXPECT_TRUE(contains(lines, tableRow("3", "9", "1.732051", "1.5")));
  EXPECT_TRUE(contains(lines, tableRow("99", "9801", "9.949874", "49.5")));
  EXPECT_TRUE(contains(lines, tableRow("100", "10000", "10", "50")));

  // The page a viewer saw before the table was cleared away: its last rows, the entry that
  // was refused, and the one accepted.
  const std::string page = pageWith(r, "Redo from start");
  ASSERT_FALSE(page.empty());
  int last = 0;
  for (int row = 1; row <= 30; ++row)
    if (pageRow(page, row) == tableRow("100", "10000", "10", "50")) last = row;
  ASSERT_NE(last, 0) << page;
  EXPECT_EQ(pageRow(page, last - 1), tableRow("99", "9801", "9.949874", "49.5"));
  EXPECT_EQ(pageRow(page, last + 1), "? a,b");
  EXPECT_EQ(pageRow(page, last + 2), "Redo from start");
  EXPECT_EQ(pageRow(page, last + 3), "? secret");

  // The frame comes back, then the companion's line as the first showing left it: the time
  // of day it named then, although the clock has passed 13:00 since.
  const auto texts = r.eventsNamed("text");
  std::vector<double> shown;
  for (const auto& e : texts)
    if (e.text("text") == "Darlivette") shown.push_back(e.t);
  ASSERT_EQ(shown.size(), 3u);  // the opening line, the reply, the reply once more
  EXPECT_GT(shown[2] - shown[1], 60);
  const std::string all = r.allText();
  EXPECT_EQ(countOf(all, "Darlivette -> I said so long at morning. "), 2);
  EXPECT_EQ(all.find("afternoon"), std::string::npos);
  const size_t table = all.find(" 100 ");
  const size_t title = all.find(" D A R L I V E T T E (tm) ", table);
  const size_t again = all.rfind("Darlivette -> I said");
  ASSERT_NE(table, std::string::npos);
  ASSERT_NE(title, std::string::npos);
  EXPECT_LT(title, again);
}

}  // namespace
