// dvdemo and the front-ends' program: dvdemo loads no front-end's library, hands the window,
// the terminal and the export over to the program that has them, and without that program
// still plays headless and names what it lacks when another front-end is asked for.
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

  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"--frontend terminal", "dvdemo: the terminal front-end is not installed ("},
      {"--frontend window", "dvdemo: the window front-end is not installed ("},
#ifdef DV_HAVE_EXPORT
      {"--export show.mp4", "dvdemo: --export: the export front-end is not installed ("},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome run = RunIn(show, dvdemo, c.args);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find((install / "libexec/dvdemo/dvdemo-frontends").string()),
              std::string::npos)
        << "the program's path: " << run.err;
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
// are the front-ends' program's, which dvdemo hands over to with the same command line.
TEST(FrontendProgram, DvdemoLoadsNoFrontEndLibraryAndHandsTheOthersOver) {
  const fs::path dvdemo = fs::path(DV_BINARY_DIR) / "bin" / "dvdemo";
  const fs::path frontends = fs::path(DV_BINARY_DIR) / "libexec" / "dvdemo" / "dvdemo-frontends";
  const std::string lean = NeededLibraries(dvdemo);
  const std::string full = NeededLibraries(frontends);
  ASSERT_NE(lean.find("(NEEDED)"), std::string::npos) << lean;
  for (const char* library : {"libSDL2", "libncurses", "libavformat", "libfreetype"}) {
    EXPECT_EQ(lean.find(library), std::string::npos) << library << " in dvdemo: " << lean;
  }
  EXPECT_NE(full.find("libSDL2"), std::string::npos) << full;
  EXPECT_NE(full.find("libncursesw"), std::string::npos) << full;
#ifndef DV_SANITIZED
  EXPECT_EQ(lean.find("libstdc++"), std::string::npos) << lean;
#endif

  // Each front-end is reached through the other program: off a terminal, the terminal says so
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
