// dvdemo and its front-ends' programs: dvdemo loads no front-end's library, hands the window,
// the terminal and the export over to the programs that have them, and without them still
// plays headless and names what it lacks when another front-end is asked for.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/files.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

// Runs the command line `args` (already quoted for the shell) in `dir`, standard error caught.
Outcome RunIn(const fs::path& dir, const std::string& program, const std::string& args) {
  const std::string command =
      "cd '" + dir.string() + "' && '" + program + "' " + args + " </dev/null 2>&1 >/dev/null";
  Outcome out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 512> buffer;
  while (std::fgets(buffer.data(), int(buffer.size()), pipe)) out.err += buffer.data();
  const int raw = ::pclose(pipe);
  out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

TEST(FrontendProgram, ADvdemoWithoutItPlaysHeadlessAndNamesTheMissingFrontEnd) {
  dvtest::TempDir install;
  const fs::path bin = install.path() / "bin";
  fs::create_directories(bin);
  fs::copy_file(fs::path(DV_BINARY_DIR) / "bin" / "dvdemo", bin / "dvdemo");
  const fs::path show = install.path() / "show";
  fs::create_directories(show);
  const std::string dvdemo = (bin / "dvdemo").string();

  // An empty folder: headless says there is no show, and needs no other front-end to say it.
  const Outcome headless = RunIn(show, dvdemo, "--frontend headless");
  EXPECT_EQ(headless.err.find("front-end"), std::string::npos) << headless.err;
  EXPECT_NE(headless.err.find("there is no show"), std::string::npos) << headless.err;

  // Each names the helper program it lacks, and why it could not be started.
  const std::string helpers = (install / "libexec" / "dvdemo").string() + "/";
  struct Case {
    const char* args;
    std::string message;
  };
  const Case cases[] = {
      {"--frontend terminal", "dvdemo: the terminal front-end is not installed (" + helpers +
                                  "dvdemo-frontends: No such file or directory)\n"},
      {"--frontend window", "dvdemo: the window front-end is not installed (" + helpers +
                                "dvdemo-frontends: No such file or directory)\n"},
#ifdef DV_HAVE_EXPORT
      {"--export show.mp4", "dvdemo: --export: the export front-end is not installed (" + helpers +
                                "dvdemo-export: No such file or directory)\n"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome run = RunIn(show, dvdemo, c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(show / "show.mp4"));

  // Left to choose off a terminal with a display named, it plays headless and says why.
  const Outcome chosen = RunIn(show, "env", "DISPLAY=:1997 '" + dvdemo + "'");
  EXPECT_EQ(chosen.status, 3) << chosen.err;
  EXPECT_NE(chosen.err.find("dvdemo: the window front-end is not installed ("), std::string::npos)
      << chosen.err;
  EXPECT_NE(chosen.err.find("playing headless on the virtual clock"), std::string::npos)
      << chosen.err;
}

// The libraries a program asks the dynamic linker for (readelf's NEEDED entries).
std::string NeededLibraries(const fs::path& program) {
  std::string out;
  FILE* pipe = ::popen(("readelf -d '" + program.string() + "'").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 512> buffer;
  while (std::fgets(buffer.data(), int(buffer.size()), pipe)) out += buffer.data();
  ::pclose(pipe);
  return out;
}

// dvdemo starts with the C library alone; every front-end's library and the shared C++ runtime
// are the helper programs', which dvdemo hands over to with the same command line. The window
// and the terminal start without FFmpeg's libraries, which only the export needs.
TEST(FrontendProgram, DvdemoLoadsNoFrontEndLibraryAndHandsTheOthersOver) {
  const fs::path dvdemo = fs::path(DV_BINARY_DIR) / "bin" / "dvdemo";
  const fs::path helpers = fs::path(DV_BINARY_DIR) / "libexec" / "dvdemo";
  const std::string lean = NeededLibraries(dvdemo);
  const std::string frontends = NeededLibraries(helpers / "dvdemo-frontends");
  ASSERT_NE(lean.find("(NEEDED)"), std::string::npos) << lean;
  for (const char* library : {"libSDL2", "libncurses", "libavformat", "libfreetype"}) {
    EXPECT_EQ(lean.find(library), std::string::npos) << library << " in dvdemo: " << lean;
  }
#ifndef DV_SANITIZED
  EXPECT_EQ(lean.find("libstdc++"), std::string::npos) << lean;
#endif
  EXPECT_NE(frontends.find("libSDL2"), std::string::npos) << frontends;
  EXPECT_NE(frontends.find("libncursesw"), std::string::npos) << frontends;
  EXPECT_EQ(frontends.find("libav"), std::string::npos) << frontends;
#ifdef DV_HAVE_EXPORT
  const std::string video = NeededLibraries(helpers / "dvdemo-export");
  EXPECT_NE(video.find("libavformat"), std::string::npos) << video;
  EXPECT_EQ(video.find("libSDL2"), std::string::npos) << video;
#endif

  // Each front-end is reached through its program: off a terminal, the terminal says so
  // itself, and an export checks its file's ending; nothing says a front-end is missing.
  dvtest::TempDir show;
  struct Case {
    const char* args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"--frontend terminal", 1,
       "dvdemo: the terminal front-end needs standard input and output to be a terminal"},
#ifdef DV_HAVE_EXPORT
      {"--export show.avi", 2, "dvdemo: --export: show.avi: the ending \".avi\" is not one"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome run = RunIn(show.path(), dvdemo.string(), c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("is not installed"), std::string::npos) << run.err;
  }
}

}  // namespace
