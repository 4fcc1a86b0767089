// The closing pages: every line's text, length and layout as written to the screen, the page
// ends (prompt, tune or narration, a key, a clean screen), and the keys around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "closing/closing.h"
#include "runtime/runtime.h"
#include "state/state.h"
#include "support/narrator.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using runtime::Event;

const std::string kBorder(77, '*');
const std::string kPrompt = "Press ENTER to continue";
constexpr double kShortTones = 11, kLongTones = 45;
// The tune service's unit of time: 1.5 periods of a 1193182 / 2048 Hz timer.
constexpr double kUnit = 1.5 * 2048 / 1193182.0;

// One screen as the program wrote it: its rows' texts (only the rows written to), from the
// clearing that began it up to the next.
struct Page {
  double start = 0;
  std::map<int, std::string> rows;
  std::map<int, int> columns;  // the column each row's text began at
  std::vector<Event> texts;    // the text events themselves
};

// What the test program saw after ShowClosingScreens returned.
struct After {
  int row = 0, column = 0;
  std::string keyLeft;
  double returnedAt = 0;
};

struct Closing {
  dvtest::RunResult run;
  std::vector<Page> pages;  // one per clearing, the empty ones included
  After after;

  std::vector<Event> tones() const { return run.eventsNamed("tone"); }
  const Page* pageWith(const std::string& text) const {
    for (const Page& p : pages)
      for (const auto& [row, t] : p.rows)
        if (t.find(text) != std::string::npos) return &p;
    return nullptr;
  }
};

// Runs ShowClosingScreens alone in a headless run: `voiced` sets the voice flag, `waiting`
// keys are in the buffer before it starts, `keys` is the key script.
Closing runClosing(const fs::path& dir, bool voiced, const std::vector<pc::Key>& waiting,
                   const std::string& keys) {
  Closing c;
  auto program = [&](runtime::Runtime& rt) {
    show::Show s(rt);
    s.VoiceFlag = voiced ? "V" : "N";
    for (pc::Key k : waiting) rt.machine().keyboard.press(k);
    closing::ShowClosingScreens(s);
    c.after = {rt.cursorRow(), rt.cursorColumn(), rt.PollKey(), rt.now()};
    rt.EndProgram(0);
  };
  dvtest::RunOptions options;
  options.adapter = "ega";
  options.keys = keys;
  c.run = dvtest::RunProgramIn(dir, program, options);
  for (const Event& e : c.run.events) {
    if (e.kind == runtime::EventKind::Cls) {
      c.pages.push_back({e.t, {}, {}, {}});
    } else if (e.kind == runtime::EventKind::Text && !c.pages.empty()) {
      const int row = int(e.integer("row"));
      Page& p = c.pages.back();
      if (!p.rows.count(row)) p.columns[row] = int(e.integer("col"));
      p.rows[row] += e.text("text");
      p.texts.push_back(e);
    }
  }
  return c;
}

std::string continueEveryPage(double after) {
  std::string keys;
  for (int i = 0; i < 4; ++i) keys += "on \"" + kPrompt + "\" +" + std::to_string(after) + " \\r\n";
  return keys;
}

int leadingBlanks(const std::string& s) {
  const auto at = s.find_first_not_of(' ');
  return at == std::string::npos ? int(s.size()) : int(at);
}

// The rows of a page written to, in order: the empty lines are the rows never written.
void expectRows(const Page& page, const std::vector<int>& written, int lastRow) {
  std::vector<int> rows;
  for (const auto& [row, text] : page.rows) rows.push_back(row);
  EXPECT_EQ(rows, written);
  EXPECT_EQ(page.rows.rbegin()->first, lastRow);
  for (const auto& [row, text] : page.rows) {
    EXPECT_EQ(page.columns.at(row), 1) << "row " << row;
    EXPECT_LE(text.size(), 77u) << "row " << row << ": " << text;
  }
}

class ClosingScreens : public ::testing::Test {
 protected:
  dvtest::TempDir dir;
};

TEST_F(ClosingScreens, EveryLineKeepsItsTextLengthAndLayout) {
  const Closing c = runClosing(dir.path(), false, {}, continueEveryPage(0.5));
  ASSERT_EQ(c.run.status, 0) << c.run.messages;
  ASSERT_EQ(c.pages.size(), 5u);

  // Screen 1, information: 22 lines, the prompt on row 23.
  const Page& info = c.pages[0];
  expectRows(info, {1, 3, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 17, 18, 19, 22, 23}, 23);
  EXPECT_EQ(info.rows.at(1), kBorder);
  EXPECT_EQ(info.rows.at(22), kBorder);
  EXPECT_EQ(info.rows.at(3), std::string(33, ' ') + "Ortelmind");
  // The maker's address, town and telephone: their leading blanks and whole lengths.
  for (auto [row, blanks, length] : std::vector<std::array<int, 3>>{
           {4, 26, 50}, {5, 25, 51}, {6, 31, 44}, {10, 0, 55}, {17, 0, 76}, {18, 0, 74}}) {
    EXPECT_EQ(leadingBlanks(info.rows.at(row)), blanks) << "row " << row;
    EXPECT_EQ(int(info.rows.at(row).size()), length) << "row " << row;
    EXPECT_NE(info.rows.at(row).back(), ' ') << "row " << row;
  }
  EXPECT_EQ(info.rows.at(8),
            "The above information is valid as of Oct 1992.  If the address and/or phone");
  EXPECT_EQ(info.rows.at(9),
            "number are out of date by the time you get this demo disk, you may contact");
  EXPECT_EQ(info.rows.at(12),
            "Due to the use of artificial intelligence, dialogue varies continually, and");
  EXPECT_EQ(info.rows.at(13),
            "you may get different responses to statements and questions than seen in this");
  EXPECT_EQ(info.rows.at(14),
            "demonstration.  This demo cannot adequately reflect the variability of Darl-");
  EXPECT_EQ(info.rows.at(15), "ivette's replies and her heuristic database.");
  EXPECT_NE(info.rows.at(17).find("October 1992"), std::string::npos);
  EXPECT_NE(info.rows.at(18).find("Ortelmind"), std::string::npos);
  EXPECT_EQ(info.rows.at(19),
            "Sound Blaster is a trademark of Creative Labs.  Stay tuned for more releases!");
  EXPECT_EQ(info.rows.at(23), kPrompt);

  // Screen 2, prices: 23 lines, the prompt on row 24.
  const Page& prices = c.pages[1];
  expectRows(prices, {1, 2, 4, 6, 8, 9, 11, 12, 13, 14, 16, 17, 19, 20, 22, 23, 24}, 24);
  EXPECT_EQ(prices.rows.at(1), kBorder);
  EXPECT_EQ(prices.rows.at(23), kBorder);
  EXPECT_EQ(prices.rows.at(2), std::string(35, ' ') + "PRICES");
  // An item row: the name padded to 41, the dots and a blank, then "$" and a right-aligned
  // amount of three characters (maybe "available soon"), or two blanks and the item it comes
  // free with.
  const std::regex priced(
      R"(([^ ].{0,39}[^ ]) *\.\.\.\.\.\.\. \$[ 0-9]{2}[0-9]( \(available soon\))?)");
  const std::regex free(R"(([^ ].{0,39}[^ ]) *\.\.\.\.\.\.\.   [^ ].*)");
  const std::regex requirement(R"(   \([^ ].*\))");
  int freeRows = 0;
  for (int row : {4, 6, 8, 11, 13, 16, 17, 19, 20}) {
    const std::string& text = prices.rows.at(row);
    std::smatch m;
    const bool isPriced = std::regex_match(text, m, priced);
    const bool isFree = !isPriced && std::regex_match(text, m, free);
    EXPECT_TRUE(isPriced || isFree) << "row " << row << ": " << text;
    EXPECT_EQ(text.substr(41, 8), "....... ") << "row " << row;
    if (isFree) ++freeRows;
  }
  EXPECT_EQ(freeRows, 1);
  for (int row : {9, 12, 14})
    EXPECT_TRUE(std::regex_match(prices.rows.at(row), requirement)) << prices.rows.at(row);
  EXPECT_EQ(prices.rows.at(19), "Shipping and handling, 3rd class mail    ....... $  3");
  EXPECT_EQ(prices.rows.at(20), "Shipping and handling, 1st class mail    ....... $  4");
  const std::string& tax = prices.rows.at(22);
  EXPECT_EQ(tax.size(), 76u);
  EXPECT_TRUE(tax.ends_with("  Specify 720K, 1.2M or 1.44M diskette format.")) << tax;
  EXPECT_NE(tax[0], ' ');
  EXPECT_EQ(prices.rows.at(24), kPrompt);

  // Screen 3, dealers.
  const Page& dealers = c.pages[2];
  expectRows(dealers, {1, 3, 5, 7, 9, 11, 12}, 12);
  EXPECT_EQ(dealers.rows.at(1), kBorder);
  EXPECT_EQ(dealers.rows.at(3),
            std::string(18, ' ') + "Darlivette may also be available in selected");
  EXPECT_EQ(dealers.rows.at(5),
            std::string(19, ' ') + "computer retail stores or mail order houses");
  EXPECT_EQ(dealers.rows.at(7), std::string(20, ' ') + "IF YOUR FAVORITE DEALERS DO NOT CARRY IT");
  EXPECT_EQ(dealers.rows.at(9), std::string(27, ' ') + "WHY NOT RECOMMEND IT TO THEM!");
  EXPECT_EQ(dealers.rows.at(11), kBorder);
  EXPECT_EQ(dealers.rows.at(12), kPrompt);

  // Screen 4, the narration offer (not voiced).
  const Page& offer = c.pages[3];
  expectRows(offer, {1, 3, 5, 7, 8}, 8);
  EXPECT_EQ(offer.rows.at(3),
            std::string(14, ' ') + "A voice narration of this demo disk is also available");
  EXPECT_EQ(offer.rows.at(5), std::string(32, ' ') + "as an add-on diskette");
  EXPECT_EQ(offer.rows.at(7), kBorder);
  EXPECT_EQ(offer.rows.at(8), kPrompt);

  // Screen 5, copying: no prompt; one line after 17 blanks, one line ending in a blank.
  const Page& copying = c.pages[4];
  expectRows(copying, {1, 3, 5, 6, 7, 8, 10}, 10);
  EXPECT_EQ(copying.rows.at(1), kBorder);
  EXPECT_EQ(copying.rows.at(10), kBorder);
  EXPECT_EQ(leadingBlanks(copying.rows.at(3)), 17);
  EXPECT_GT(copying.rows.at(3).size(), 17u);
  EXPECT_EQ(copying.rows.at(7).back(), ' ');
  EXPECT_NE(copying.rows.at(7)[copying.rows.at(7).size() - 2], ' ');
  for (int row : {5, 6, 8}) EXPECT_NE(copying.rows.at(row).back(), ' ') << "row " << row;

  // Afterwards: the cursor at row 20, column 1, and the whole 6-second pause was waited.
  EXPECT_EQ(c.after.row, 20);
  EXPECT_EQ(c.after.column, 1);
  EXPECT_TRUE(c.after.keyLeft.empty());
  EXPECT_GE(c.after.returnedAt - copying.start, 6.0 - 0.06);
}

TEST_F(ClosingScreens, NotVoicedPlaysTheShortTuneAfterFourPagesAndTheLongOneAfterTheLast) {
  const Closing c = runClosing(dir.path(), false, {}, continueEveryPage(0.5));
  ASSERT_EQ(c.run.status, 0) << c.run.messages;
  EXPECT_TRUE(c.run.eventsNamed("command").empty());
  const std::vector<Event> tones = c.tones();
  ASSERT_EQ(tones.size(), std::size_t(4 * kShortTones + kLongTones));
  // The first tune starts as the first prompt is written; each page's tune begins with the
  // low C.
  EXPECT_NEAR(tones.front().t, c.pages[0].start, 0.06);
  for (int page = 0; page < 5; ++page)
    EXPECT_EQ(tones[std::size_t(page * kShortTones)].number("hz"), 262) << "page " << page + 1;
  EXPECT_EQ(tones.back().number("hz"), 4186);  // the long tune's closing whole note
  // A page is left while its tune still sounds; the next tune queues behind it, so the short
  // tunes follow one another without a gap.
  for (int page = 1; page < 4; ++page) {
    const Event& lastOfPage = tones[std::size_t(page * kShortTones - 1)];
    const Event& next = tones[std::size_t(page * kShortTones)];
    // The last note (43 units), its silence (6) and the closing rest (200).
    EXPECT_NEAR(next.t - lastOfPage.t, (43 + 6 + 200) * kUnit, 0.003) << "page " << page + 1;
  }
}

// A key already waiting when a page's tune starts: the tune takes it (ESC also stops that
// tune), and the page still waits for a key of its own.
TEST_F(ClosingScreens, AKeyWaitingBeforeThePromptIsTakenByTheTuneAndThePageStillWaits) {
  struct Case {
    const char* name;
    pc::Key key;
    bool firstTunePlays;
  };
  for (const Case& k : {Case{"letter", {'x', 0x2D}, true}, Case{"ESC", {27, 0x01}, false}}) {
    SCOPED_TRACE(k.name);
    const Closing c = runClosing(dir.path(), false, {k.key}, continueEveryPage(3));
    ASSERT_EQ(c.run.status, 0) << c.run.messages;
    ASSERT_EQ(c.pages.size(), 5u);
    // The first page lasted until the scripted key, not the waiting one.
    EXPECT_NEAR(c.pages[1].start - c.pages[0].start, 3.0, 0.1);
    const std::vector<Event> tones = c.tones();
    const auto onFirstPage = std::count_if(tones.begin(), tones.end(),
                                           [&](const Event& e) { return e.t < c.pages[1].start; });
    EXPECT_EQ(onFirstPage, k.firstTunePlays ? kShortTones : 0);
    EXPECT_EQ(tones.size(), std::size_t((k.firstTunePlays ? 4 : 3) * kShortTones + kLongTones));
  }
}

TEST_F(ClosingScreens, VoicedShowsFourPagesEachNarratedFromRowTwoColumnTwenty) {
  // A narrator that says what it was asked to play, on the screen where the show puts it.
  dvtest::WriteNarrator(dir.path(), {.says = "narrating %s"});
  std::string keys;
  for (int i = 0; i < 3; ++i) keys += "on \"" + kPrompt + "\" +1 \\r\n";
  const Closing c = runClosing(dir.path(), true, {}, keys);
  ASSERT_EQ(c.run.status, 0) << c.run.messages;

  EXPECT_TRUE(c.tones().empty());
  const auto commands = c.run.eventsNamed("command");
  ASSERT_EQ(commands.size(), 4u);
  for (const Event& e : commands)
    EXPECT_EQ(std::get<std::vector<std::string>>(*e.field("argv")),
              (std::vector<std::string>{"Narrator", "Sound1.vox"}));

  // Screens 1, 2, 3, then the screen cleared once more in place of the narration offer, then
  // screen 5.
  ASSERT_EQ(c.pages.size(), 5u);
  EXPECT_TRUE(c.pages[3].rows.empty());
  EXPECT_EQ(c.pageWith("A voice narration"), nullptr);
  for (std::size_t page : {0u, 1u, 2u, 4u}) {
    const Page& p = c.pages[page];
    const bool narrated = std::any_of(p.texts.begin(), p.texts.end(), [](const Event& e) {
      return e.integer("row") == 2 && e.integer("col") == 20 &&
             e.text("text") == "narrating Sound1.vox";
    });
    EXPECT_TRUE(narrated) << "page " << page + 1;
  }
  EXPECT_EQ(c.pages[0].rows.at(1), kBorder);
  EXPECT_NE(c.pages[4].rows.at(3).find("COPYING"), std::string::npos);
}

TEST_F(ClosingScreens, AKeyEndsTheFinalPauseEarlyAndStaysInTheBuffer) {
  std::string keys = continueEveryPage(3);
  // The last page's long tune is queued within about three seconds; the key comes during the
  // pause that follows.
  keys += "on \"Thank you for watching\" +5 k\n";
  const Closing c = runClosing(dir.path(), false, {}, keys);
  ASSERT_EQ(c.run.status, 0) << c.run.messages;
  const Page* last = c.pageWith("Thank you for watching");
  ASSERT_NE(last, nullptr);
  EXPECT_NEAR(c.after.returnedAt - last->start, 5, 0.1);
  EXPECT_EQ(c.after.keyLeft, "k");
  EXPECT_EQ(c.after.row, 20);
  EXPECT_EQ(c.after.column, 1);
}

}  // namespace
