// dvdemo and its export program: dvdemo holds every front-end but the export, which it hands
// over to the export program among its helpers, the one program that loads FFmpeg.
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

// dvdemo alone, copied into a folder of its own: every front-end but the export is in it. The
// export program is looked for among the helpers beside it, never in the current folder.
TEST(FrontendProgram, DvdemoAloneHasEveryFrontEndAndLooksForTheExportAmongItsHelpers) {
  dvtest::TempDir install;
  const fs::path bin = install.path() / "bin";
  fs::create_directories(bin);
  fs::copy_file(fs::path(DV_BINARY_DIR) / "bin" / "dvdemo", bin / "dvdemo");
  const fs::path show = install.path() / "show";
  fs::create_directories(show);
  const std::string dvdemo = (bin / "dvdemo").string();
#ifdef DV_HAVE_EXPORT
  // An export program in the current folder is never the one started.
  fs::copy_file(fs::path(DV_BINARY_DIR) / "libexec" / "dvdemo" / "dvdemo-export",
                show / "dvdemo-export");
#endif

  struct Case {
    const char* args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      // An empty folder: headless says there is no show.
      {"--frontend headless", 3, "there is no show"},
      // The terminal is reached in this program: off a terminal it says so itself.
      {"--frontend terminal", 1,
       "dvdemo: the terminal front-end needs standard input and output to be a terminal"},
#ifdef DV_HAVE_EXPORT
      {"--export show.mp4", 1,
       "dvdemo: --export: the export program is not installed (" +
           (install / "libexec" / "dvdemo" / "dvdemo-export").string() +
           ": No such file or directory)\n"},
#else
      {"--export show.mp4", 1, "dvdemo: --export: this dvdemo was built without FFmpeg's"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome run = RunIn(show, dvdemo, c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(show / "show.mp4"));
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

// dvdemo is linked as usual with the window's and the terminal's libraries; FFmpeg's are the
// export program's alone, which the build's dvdemo reaches with the same command line.
TEST(FrontendProgram, OnlyTheExportProgramLoadsFfmpeg) {
  const fs::path dvdemo = fs::path(DV_BINARY_DIR) / "bin" / "dvdemo";
  const std::string needed = NeededLibraries(dvdemo);
  for (const char* library : {"libSDL2", "libncursesw", "libstdc++"}) {
    EXPECT_NE(needed.find(library), std::string::npos) << library << " not in dvdemo: " << needed;
  }
  for (const char* library : {"libavformat", "libavcodec", "libfreetype"}) {
    EXPECT_EQ(needed.find(library), std::string::npos) << library << " in dvdemo: " << needed;
  }
#ifdef DV_HAVE_EXPORT
  const std::string video =
      NeededLibraries(fs::path(DV_BINARY_DIR) / "libexec" / "dvdemo" / "dvdemo-export");
  EXPECT_NE(video.find("libavformat"), std::string::npos) << video;

  // The export is reached through its program, which checks its file's ending; and the export
  // program itself writes nothing but videos.
  dvtest::TempDir show;
  const Outcome run = RunIn(show.path(), dvdemo.string(), "--export show.avi");
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("dvdemo: --export: show.avi: the ending \".avi\" is not one"),
            std::string::npos)
      << run.err;
  const Outcome bare = RunIn(
      show.path(), (fs::path(DV_BINARY_DIR) / "libexec" / "dvdemo" / "dvdemo-export").string(),
      "--frontend headless");
  EXPECT_EQ(bare.status, 2) << bare.err;
  EXPECT_NE(bare.err.find("it writes the videos of dvdemo --export FILE"), std::string::npos)
      << bare.err;
#endif
}

}  // namespace
