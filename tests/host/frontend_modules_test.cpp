// The front-ends' modules: a dvdemo without them still plays headless, and names the module it
// lacks when another front-end is asked for.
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

TEST(FrontendModules, ADvdemoWithoutItsModulesPlaysHeadlessAndNamesTheMissingOne) {
  dvtest::TempDir install;
  const fs::path bin = install.path() / "bin";
  fs::create_directories(bin);
  fs::copy_file(fs::path(DV_BINARY_DIR) / "bin" / "dvdemo", bin / "dvdemo");
  const fs::path show = install.path() / "show";
  fs::create_directories(show);
  const std::string dvdemo = (bin / "dvdemo").string();

  // An empty folder: headless says there is no show, and loads no module to say it.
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
    EXPECT_NE(run.err.find("frontend-"), std::string::npos) << "the module's path: " << run.err;
  }
  EXPECT_FALSE(fs::exists(show / "show.mp4"));
}

}  // namespace
