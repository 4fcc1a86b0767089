// How dvdemo starts: the show folder given on the command line, the note when a folder holds
// no show, the fonts made only when needed, and the front-end it picks when none is asked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/frontends.h"
#include "app/options.h"
#include "app/page_picture.h"
#include "app/run.h"
#include "app/show_folder.h"
#include "host/headless/key_script_host.h"
#include "host/headless/recorder_host.h"
#include "runtime/fonts.h"
#include "runtime/runtime.h"
#include "show/show.h"
#include "support/files.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

app::ParsedCommandLine parse(std::vector<std::string> args, std::string* err = nullptr) {
  args.insert(args.begin(), "dvdemo");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream o, e;
  app::ParsedCommandLine parsed = app::ParseCommandLine(int(argv.size()), argv.data(), o, e);
  if (err) *err = e.str();
  return parsed;
}

// The process's current folder for the life of the object.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST(ShowFolder, TheShowFolderIsTheArgumentOrTheCurrentFolder) {
  dvtest::TempDir dir;
  fs::create_directories(dir / "shows/mine");
  dvtest::WriteFile(dir / "shows/mine/DVScr.dat", "");
  InFolder in(dir.path());
  struct Case {
    std::vector<std::string> args;
    fs::path folder;
  };
  const std::vector<Case> cases = {
      {{}, dir.path()},
      {{"shows/mine"}, dir / "shows/mine"},
      {{"shows/mine/"}, dir / "shows/mine/"},
      {{"./shows/../shows/mine"}, dir / "shows/mine"},
      {{(dir / "shows/mine").string()}, dir / "shows/mine"},
      {{"shows/mine", "--frontend", "headless"}, dir / "shows/mine"},
      {{"--adapter", "ega", "shows/mine"}, dir / "shows/mine"},
  };
  for (const Case& c : cases) {
    std::string err;
    app::ParsedCommandLine p = parse(c.args, &err);
    ASSERT_TRUE(p.options) << ::testing::PrintToString(c.args) << ": " << err;
    EXPECT_TRUE(fs::equivalent(p.options->currentDirectory, c.folder))
        << ::testing::PrintToString(c.args) << " -> " << p.options->currentDirectory;
    EXPECT_TRUE(p.options->currentDirectory.is_absolute());
  }
}

TEST(ShowFolder, AMissingFolderOrAFileIsRefusedWithStatus2) {
  dvtest::TempDir dir;
  fs::create_directories(dir / "show");
  dvtest::WriteFile(dir / "show/DVScr.dat", "");
  dvtest::WriteFile(dir / "notes.txt", "");
  InFolder in(dir.path());
  struct Case {
    std::string arg;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"nosuch", "dvdemo: nosuch: there is no such folder"},
      {(dir / "nosuch/show").string(), "there is no such folder"},
      {"notes.txt", "dvdemo: notes.txt is a file, not a show folder"},
      // The script itself: the message names the folder to give instead.
      {"show/DVScr.dat", "give the folder that holds the show's DVScr.dat (show)"},
  };
  for (const Case& c : cases) {
    std::string err;
    app::ParsedCommandLine p = parse({c.arg}, &err);
    EXPECT_FALSE(p.options) << c.arg;
    EXPECT_EQ(p.exitStatus, app::kBadOptions) << c.arg;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.arg << ": " << err;
  }
}

// The sample show, given by a relative folder from another folder, plays to its end: its
// script, pictures and keys are all found in the folder given.
TEST(ShowFolder, TheSamplePlaysFromAnotherFolder) {
  const fs::path sample = fs::path(DV_BINARY_DIR) / "sample";
  ASSERT_TRUE(fs::exists(sample / "DVScr.dat")) << "the sample show is built with the tests";
  dvtest::TempDir elsewhere;
  InFolder in(elsewhere.path());
  const std::string relative = fs::relative(sample, elsewhere.path()).string();
  std::string err;
  app::ParsedCommandLine p = parse({relative, "--frontend", "headless", "--time", "09:00:00",
                                    "--keys", (sample / "keys.txt").string()},
                                   &err);
  ASSERT_TRUE(p.options) << err;
  std::ostringstream messages;
  host::Results results;
  EXPECT_EQ(app::Run(*p.options, show::RunShow, messages, &results), 0) << messages.str();
  ASSERT_FALSE(results.pages.empty());
  bool greeted = false;
  for (const std::string& page : results.pages) {
    greeted = greeted || page.find("Good morning, Alex!") != std::string::npos;
  }
  EXPECT_TRUE(greeted) << "the sample's own script was read";
  EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "nothing was written where dvdemo started";
}

TEST(MissingShowNote, NamesTheFolderAndHowToGiveAShow) {
  dvtest::TempDir dir;
  const std::optional<std::string> note = app::MissingShowNote(dir.path(), fs::path("/x/sample"));
  ASSERT_TRUE(note);
  EXPECT_NE(note->find("there is no show in " + dir.path().string() + " (no DVScr.dat)"),
            std::string::npos)
      << *note;
  EXPECT_NE(note->find("dvdemo FOLDER, e.g. dvdemo /x/sample"), std::string::npos) << *note;
  EXPECT_EQ(note->find('\n'), std::string::npos) << "one line";
  EXPECT_EQ(app::MissingShowNote(dir.path(), std::nullopt)->find("e.g."), std::string::npos);

  // The show finds its script whatever the letter case of its name, and so does the note.
  dvtest::WriteFile(dir / "dvscr.DAT", "");
  EXPECT_FALSE(app::MissingShowNote(dir.path(), std::nullopt));
}

// A plain script copied as DVScr.dat and a project given for its show are named, with what to
// do; a stored script is not.
TEST(MissingShowNote, NamesAPlainScriptAndAProject) {
  dvtest::TempDir dir;
  dvtest::WriteFile(dir / "show.txt", "Anna\nA Show\nN\n");
  const auto project = app::MissingShowNote(dir.path(), std::nullopt);
  ASSERT_TRUE(project);
  EXPECT_NE(project->find("is a show project (show.txt), not a show folder: make the show with "
                          "dvscript build " +
                          dir.path().string() + " OUT"),
            std::string::npos)
      << *project;
  dvtest::WriteFile(dir / "DVScr.dat", "Anna\r\nA Show\r\nN\r\n");
  const auto plain = app::MissingShowNote(dir.path(), std::nullopt);
  ASSERT_TRUE(plain);
  EXPECT_NE(plain->find("DVScr.dat is a plain script, which the show cannot read: store it with "
                        "dvscript encode"),
            std::string::npos)
      << *plain;
  dvtest::WriteFile(dir / "DVScr.dat", dvtest::EncodeScript({"Anna", "A Show", "N"}));
  EXPECT_FALSE(app::MissingShowNote(dir.path(), std::nullopt));
}

// ---- The fonts, made when the first glyph is needed ------------------------------------------

// A headless run as dvdemo makes it (nobody reads its results), on a machine whose font files
// are missing; `asked` counts how often the fonts were asked for.
struct RunWithoutFonts {
  int status = -1;
  std::string err;
  std::string finalText;
  int asked = 0;
};
RunWithoutFonts runWithoutFonts(const fs::path& folder, const app::Program& program, bool record) {
  RunWithoutFonts run;
  std::ostringstream messages, err;
  host::KeyScriptOptions ko;
  ko.stopWhenKeysRunOut = true;
  ko.messages = &messages;
  host::RecorderOptions rec;
  rec.keepResults = false;
  if (record) rec.recordDir = folder / "rec";
  rec.encodePicture = app::EncodePagePicture;
  rec.messages = &messages;
  host::KeyScriptHost keys(ko);
  host::RecorderHost recorder(rec);
  host::HeadlessHost headless;
  runtime::Options ro;
  ro.currentDirectory = folder;
  ro.makeFonts = [&run]() -> std::shared_ptr<const pc::FontSet> {
    ++run.asked;
    throw runtime::FontError("font file /nowhere/Px_IBM_VGA8.ttf not found: install the fonts");
  };
  run.status = app::RunOnStage(
      {.keys = &keys, .recorder = &recorder, .headless = &headless, .err = &err}, ro, program);
  run.err = err.str() + messages.str();
  run.finalText = recorder.takeResults().finalText;
  return run;
}

// The show in a folder without a script reports the missing file without making any font.
TEST(StartUpFonts, AShowWithoutItsScriptStopsBeforeAnyFontIsMade) {
  dvtest::TempDir empty;
  const RunWithoutFonts run = runWithoutFonts(empty.path(), show::RunShow, false);
  EXPECT_NE(run.finalText.find("File not found"), std::string::npos) << run.finalText;
  EXPECT_EQ(run.status, app::kKeysRanOut) << "the report waits for a key: " << run.err;
  EXPECT_EQ(run.asked, 0);
}

// Fonts that cannot be made stop the run at the first glyph a screen needs, with the fonts'
// own message; a run that needs none never notices.
TEST(StartUpFonts, MissingFontsStopTheRunWhereTheFirstGlyphIsNeeded) {
  const app::Program graphicsText = [](runtime::Runtime& rt) {
    rt.SetScreenMode(12);
    rt.PrintLine("hello");
    rt.EndProgram(0);
  };
  const app::Program plainText = [](runtime::Runtime& rt) {
    rt.PrintLine("hello");
    rt.EndProgram(0);
  };
  struct Case {
    const char* name;
    const app::Program& program;
    bool record;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"text on a graphics screen", graphicsText, false, app::kCannotStart,
       "dvdemo: font file /nowhere/Px_IBM_VGA8.ttf not found: install the fonts\n"},
      {"text screen, recorded", plainText, true, app::kRecordingFailed,
       "dvdemo: the recording is incomplete: font file /nowhere/Px_IBM_VGA8.ttf not found: "
       "install the fonts\n"},
      {"text screen, nobody looking", plainText, false, 0, ""},
  };
  for (const Case& c : cases) {
    dvtest::TempDir dir;
    const RunWithoutFonts run = runWithoutFonts(dir.path(), c.program, c.record);
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(run.asked > 0, c.status != 0) << c.name;
  }
}

// ---- The front-end chosen when none is asked for --------------------------------------------

// The display-related environment as a test sets it, put back afterwards.
class DisplayEnvironment {
 public:
  DisplayEnvironment() {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(name);
    }
  }
  ~DisplayEnvironment() {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        ::setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kNames[i]);
      }
    }
  }

 private:
  static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  std::vector<std::optional<std::string>> saved_;
};

// A display name no X server answers to.
constexpr const char* kStaleDisplay = ":1997";

TEST(ChooseFrontend, NoUsableDisplayMeansTheTerminalElseHeadlessNeverAnInvisibleWindow) {
  ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X1997")) << "an X server answers on :1997";
  struct Case {
    const char* variable;
    const char* value;
    const char* why;
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, "there is no display (DISPLAY is not set)"},
      {"DISPLAY", kStaleDisplay, "the display \":1997\" cannot be opened"},
      {"SDL_VIDEODRIVER", "offscreen", "cannot be opened (SDL has only its offscreen driver)"},
      {"SDL_VIDEODRIVER", "dummy", "cannot be opened (SDL has only its dummy driver)"},
  };
  for (const Case& c : cases) {
    DisplayEnvironment environment;
    if (c.variable) ::setenv(c.variable, c.value, 1);
    const std::string name = c.variable ? std::string(c.variable) + "=" + c.value : "nothing set";
    const app::FrontendChoice onTerminal = app::ChooseFrontend(true);
    EXPECT_EQ(onTerminal.frontend, app::Frontend::Terminal) << name;
    EXPECT_NE(onTerminal.why.find(c.why), std::string::npos) << name << ": " << onTerminal.why;
    const app::FrontendChoice noTerminal = app::ChooseFrontend(false);
    EXPECT_EQ(noTerminal.frontend, app::Frontend::Headless) << name;
    EXPECT_NE(noTerminal.why.find("standard input and output are not a terminal"),
              std::string::npos)
        << name << ": " << noTerminal.why;
  }
}

// The whole start with a stale DISPLAY and no terminal (as under ctest): a headless run, and
// one line saying so and why.
TEST(ChooseFrontend, AStaleDisplayRunsHeadlessAndSaysWhy) {
  ASSERT_FALSE(::isatty(STDOUT_FILENO) && ::isatty(STDIN_FILENO)) << "run under ctest";
  DisplayEnvironment environment;
  ::setenv("DISPLAY", kStaleDisplay, 1);
  dvtest::TempDir dir;
  std::string err;
  app::ParsedCommandLine p = parse({dir.path().string()}, &err);
  ASSERT_TRUE(p.options) << err;
  std::ostringstream messages;
  bool ran = false;
  const int status = app::Run(
      *p.options, [&](runtime::Runtime&) { ran = true; }, messages);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(messages.str(),
            "dvdemo: the display \":1997\" cannot be opened (SDL has only its offscreen driver), "
            "and standard input and output are not a terminal: playing headless on the virtual "
            "clock (keys come only from --keys FILE)\n");
}

}  // namespace
