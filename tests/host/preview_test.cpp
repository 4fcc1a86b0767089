// dvdemo --preview: one turn's page saved as PNG once the turn is complete (and not at the
// clears and the texts before it), whichever turn it is, and the files it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "imaging/png.h"
#include "runtime/runtime.h"
#include "support/run.h"
#include "support/support.h"

namespace {

using dvtest::TempDir;
using runtime::Runtime;

using PreviewRun = dvtest::CommandLineRun;

// dvdemo with `args` and `program` in place of the show, run in `dir`.
constexpr auto& runPreview = dvtest::RunCommandLine;

// Three turns the way the show draws one: the screen cleared, the frame's title written and
// cleared again for the second picture, then the turn's text and, after it, more drawing (the
// caption's place) before the turn's end is marked; the user's name read in turn 1. After turn
// 3 the screen is cleared for a closing page. `pages` gets each turn's complete page.
std::function<void(Runtime&)> threeTurns(std::vector<pc::Frame>& pages, std::string& name) {
  // The program holds references, so both variables must outlive the run.
  return [&pages, &name](Runtime& rt) {
    // This mode gives a page 640 dots wide, the width the last test expects of the saved picture.
    rt.SetScreenMode(12);
    for (int turn = 1; turn <= 3; ++turn) {
      rt.MarkStage(runtime::kTurnStage, turn);
      rt.ClearScreen();
      rt.PrintText("Title");
      rt.ClearScreen();
      // The arguments change with the turn, the first being 40, 80, 120 and the fifth 2, 3, 4, so
      // a page saved from the wrong turn cannot pass for the right one.
      rt.DrawBox(40 * turn, 40, 600, 300, 1 + turn, true);
      // Lets time pass while the page is unfinished. A preview taken here would lack the text and
      // the second box, and would differ from the page kept below.
      rt.PauseSeconds(0.5f);
      rt.PrintText("Turn " + std::to_string(turn));
      // Only turn 1 asks for the name, so a run for a later turn has it only if turn 1 was played
      // too.
      if (turn == 1) name = rt.ReadLine();
      rt.DrawBox(20, 400, 620, 440, 8 + turn, true);
      rt.PauseSeconds(0.5f);
      // Kept before the end is marked, because a preview run may go no further than that mark and
      // the page would then be missing from the list.
      pages.push_back(rt.machine().video.render());
      rt.MarkStage(runtime::kTurnEndStage, turn);
    }
    // Wipes turn 3, so a preview taken too late would show the closing page instead.
    rt.ClearScreen();
    rt.PrintText("The end");
    rt.PauseSeconds(1);
  };
}

struct TurnCase {
  const char* name;
  std::vector<std::string> options;
  std::size_t page;  // the turn whose page is saved, from 0
};

class PreviewSaves : public ::testing::TestWithParam<TurnCase> {};

TEST_P(PreviewSaves, TheTurnsCompletePage) {
  const TurnCase& c = GetParam();
  TempDir dir;
  const std::filesystem::path file = dir / "turn.png";
  std::vector<pc::Frame> pages;
  std::string name;
  std::vector<std::string> args = {"--preview", file.string()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const PreviewRun run = runPreview(dir.path(), threeTurns(pages, name), args);
  ASSERT_EQ(run.status, 0) << run.messages;
  // Guards pages[c.page] below. The next check is stricter: for turn 2 there must be exactly two
  // pages, so turn 1 was played and turn 3 was not.
  ASSERT_GT(pages.size(), c.page);
  EXPECT_EQ(pages.size(), c.page + 1) << "the run stops once the page is saved";
  EXPECT_EQ(name, "Guest") << "without a key script a name is typed for the user";
  const imaging::Image saved = imaging::ReadPng(file);
  // The kept frame is turned into the same image type as the PNG that was read back, so sizes and
  // pixels can be compared directly.
  const imaging::Image page = imaging::FromFrame(pages[c.page]);
  ASSERT_EQ(saved.width, page.width);
  ASSERT_EQ(saved.height, page.height);
  // Compared inside EXPECT_TRUE so that a failure does not print pixel values.
  EXPECT_TRUE(saved.pixels == page.pixels);
}

// --from-turn counts from 1 and page from 0, so turn 2 goes with page 1. The names become part of
// the test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Turns, PreviewSaves,
    ::testing::Values(TurnCase{"TheFirstWithoutFromTurn", {}, 0},
                      TurnCase{"AMiddleOne", {"--from-turn", "2"}, 1},
                      TurnCase{"TheLastBeforeTheClosingPage", {"--from-turn", "3"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Preview, TakesTheNameFromTheKeyScript) {
  TempDir dir;
  // The file gets a backslash and an r, which the key script reads as the Enter that ends the
  // name; the \n only ends the script's line. The stream is a temporary, so the file is written
  // and closed before the run opens it.
  std::ofstream(dir / "keys.txt") << "input Ada\\r\n";
  std::vector<pc::Frame> pages;
  std::string name;
  const PreviewRun run =
      runPreview(dir.path(), threeTurns(pages, name),
                 {"--preview", (dir / "t.png").string(), "--keys", (dir / "keys.txt").string()});
  ASSERT_EQ(run.status, 0) << run.messages;
  EXPECT_EQ(name, "Ada");
}

// A command line that must fail, with the status and a part of the message it must give.
// existsBefore decides whether the file must keep its content or must not appear at all.
struct RefusedCase {
  const char* name;
  std::vector<std::string> options;  // "FILE" stands for the picture's path
  bool existsBefore;
  int status;
  const char* message;
};

class PreviewRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PreviewRefuses, WithAClearMessageAndLeavesTheFileAsItWas) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  std::filesystem::path file = dir / "turn.png";
  std::vector<std::string> args;
  // The rows are built before any temporary directory exists, so the real paths are filled in
  // here. GIF also changes file, so that the checks at the end look at the name that was really
  // given.
  for (const std::string& o : c.options) {
    if (o == "FILE")
      args.push_back(file.string());
    else if (o == "GIF")
      args.push_back((file = dir / "turn.gif").string());
    else
      args.push_back(o);
  }
  // Comes after the loop, when file has its final name.
  if (c.existsBefore) std::ofstream(file) << "mine";
  std::vector<pc::Frame> pages;
  std::string name;
  const PreviewRun run = runPreview(dir.path(), threeTurns(pages, name), args);
  EXPECT_EQ(run.status, c.status);
  EXPECT_NE(run.messages.find(c.message), std::string::npos) << run.messages;
  if (c.existsBefore) {
    std::ifstream in(file);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "mine");
  } else {
    // Holds for the turn never reached as well: there the show plays to its end, and still no
    // picture may be left behind.
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

// Only the first row fails after the show has run, since threeTurns has no turn 4, and so it has a
// different status from the other three.
INSTANTIATE_TEST_SUITE_P(Files, PreviewRefuses,
                         ::testing::Values(RefusedCase{"ATurnTheShowNeverReaches",
                                                       {"--preview", "FILE", "--from-turn", "4"},
                                                       false,
                                                       app::kRecordingFailed,
                                                       "the show never reached turn 4"},
                                           RefusedCase{"AnExistingFileWithoutForce",
                                                       {"--preview", "FILE"},
                                                       true,
                                                       app::kBadOptions,
                                                       "exists; give another name, or --force"},
                                           RefusedCase{"ANameNotEndingInPng",
                                                       {"--preview", "GIF"},
                                                       false,
                                                       app::kBadOptions,
                                                       "give a file ending in .png"},
                                           RefusedCase{
                                               "AFrontendBeside",
                                               {"--preview", "FILE", "--frontend", "terminal"},
                                               false,
                                               app::kBadOptions,
                                               "leave out --frontend"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Preview, ReplacesAFileWithForce) {
  TempDir dir;
  const std::filesystem::path file = dir / "turn.png";
  // This text is not a PNG, so reading the picture back can succeed only if the file was really
  // replaced.
  std::ofstream(file) << "old";
  std::vector<pc::Frame> pages;
  std::string name;
  const PreviewRun run =
      runPreview(dir.path(), threeTurns(pages, name), {"--preview", file.string(), "--force"});
  ASSERT_EQ(run.status, 0) << run.messages;
  EXPECT_EQ(imaging::ReadPng(file).width, 640);
}

}  // namespace
