// dvdemo --watch: the show starts again at its turn whenever a build replaces it; a replaced
// show that does not play is not started, its error said, and the last good show plays on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/options.h"
#include "support/files.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

// A three-turn show whose second turn's caption is `caption`.
void writeShow(const fs::path& dir, const std::string& caption) {
  dvtest::WriteScript(dir, {"Darlivette", "Watched", "N", "Welcome.",
                            // turn 1: the name
                            "LAND0001", "PIC0001U", "She asks for your name.", "Hello, %1.",
                            // turn 2
                            "LAND0001", "PIC0001U", caption, "How are you?", "Very well.",
                            // turn 3: the farewell
                            "LAND0001", "PIC0001U", "You say goodbye.", "Bye"});
  dvtest::WriteLibrary(dir / "DemoLib.pcl", {dvtest::SolidPicture("HEARTFC1.PCX", 96, 120, 1),
                                             dvtest::SolidPicture("HEARTFC2.PCX", 96, 120, 2),
                                             dvtest::SolidPicture("HEARTFC3.PCX", 96, 120, 3),
                                             dvtest::SolidPicture("PIC0001U.PCX", 248, 360, 4),
                                             dvtest::SolidPicture("LAND0001.PCX", 352, 248, 5)});
}

bool waitUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return done();
}

// A file being written by the program under test: empty until it is there.
std::string readSoFar(const fs::path& file) {
  std::error_code ec;
  return fs::exists(file, ec) ? dvtest::ReadFile(file) : std::string();
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// dvdemo --watch started in the background, its standard error in a file, its temporary folder
// `temporary()`; ended (as by Ctrl+C's like, SIGTERM) with the test or by stop().
class Watching {
 public:
  Watching(const fs::path& dir, const std::vector<std::string>& args)
      : log_(dir / "err.txt"), temporary_(dir / "tmp") {
    fs::create_directory(temporary_);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 2);
      ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
      ::setenv("TMPDIR", temporary_.c_str(), 1);
      std::vector<std::string> all = {fs::path(DV_BINARY_DIR) / "bin" / "dvdemo"};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Watching() { stop(); }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  std::string err() const { return readSoFar(log_); }
  const fs::path& temporary() const { return temporary_; }

 private:
  fs::path log_, temporary_;
  pid_t pid_ = -1;
};

struct WatchCase {
  const char* name;
  std::vector<std::string> frontend;
  // What the watch says of a broken build.
  const char* keptSaying;
  // Whether the last good show is still playing then (else it has ended already).
  bool playsOn;
};

class WatchRestarts : public ::testing::TestWithParam<WatchCase> {};

TEST_P(WatchRestarts, AtTheTurnAfterARebuildAndKeepsTheLastGoodShowAfterABrokenOne) {
  const WatchCase& c = GetParam();
  dvtest::TempDir dir;
  const fs::path out = dir / "out", transcript = dir / "transcript.txt";
  fs::create_directories(out);
  writeShow(out, "First caption.");
  std::vector<std::string> args = {out.string(), "--watch",      "--from-turn",      "2",
                                   "--mute",     "--transcript", transcript.string()};
  args.insert(args.end(), c.frontend.begin(), c.frontend.end());
  Watching watch(dir.path(), args);
  auto said = [&] { return readSoFar(transcript); };
  ASSERT_TRUE(waitUntil([&] { return said().find("First caption.") != std::string::npos; }, 20))
      << watch.err();

  // A rebuild: the show starts again, and its turn 2 is the new one. The turns before it run
  // unseen, with the stand-in name.
  writeShow(out, "Second caption.");
  ASSERT_TRUE(waitUntil([&] { return said().find("Second caption.") != std::string::npos; }, 20))
      << watch.err();
  EXPECT_NE(watch.err().find("the show changed: playing it"), std::string::npos) << watch.err();
  EXPECT_NE(watch.err().find("from turn 2"), std::string::npos) << watch.err();
  const std::string restarted = said();
  EXPECT_EQ(count(restarted, "First caption."), 1u) << restarted;
  EXPECT_EQ(count(restarted, "Guest: Guest"), 2u) << restarted;

  // A broken one: the script ends before its voice flag, where the show stops with a run-time
  // error. It is said, and not started.
  dvtest::WriteScript(out, {"Darlivette", "Watched"});
  ASSERT_TRUE(waitUntil(
      [&] { return watch.err().find("Input past end of file") != std::string::npos; }, 10))
      << watch.err();
  const std::size_t saidBefore = said().size();
  EXPECT_NE(watch.err().find(c.keptSaying), std::string::npos) << watch.err();
  EXPECT_NE(watch.err().find((out / "DVScr.dat").string()), std::string::npos) << watch.err();
  // The last good show goes on, or has played to its end already: it is not started again.
  ASSERT_TRUE(waitUntil([&] { return said().find("You say goodbye.") != std::string::npos; }, 20));
  if (c.playsOn) {
    EXPECT_GE(said().find("You say goodbye."), saidBefore) << said();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(count(said(), "Guest: Guest"), 2u) << said();
  EXPECT_EQ(count(said(), "Welcome."), 2u) << said();

  // Ended by a signal, the watch takes its copy of the show with it.
  EXPECT_FALSE(fs::is_empty(watch.temporary()));
  watch.stop();
  std::vector<std::string> left;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(watch.temporary()))
    left.push_back(e.path().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Frontends, WatchRestarts,
                         ::testing::Values(WatchCase{"Window",
                                                     {"--frontend", "window", "--speed", "2"},
                                                     "the last good show keeps playing",
                                                     true},
                                           WatchCase{"Headless",
                                                     {"--frontend", "headless"},
                                                     "waiting for a build that plays",
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each of these is made of one run, and a watch starts many.
TEST(WatchOptions, RefusesWhatIsMadeOfOneRun) {
  const std::vector<std::vector<std::string>> cases = {
      {"--export", "show.mp4"}, {"--preview", "turn.png"},
      {"--record", "rec"},      {"--keys", DV_SOURCE_DIR "/CMakeLists.txt"},
      {"--save-keys", "k.txt"},
  };
  for (std::vector<std::string> args : cases) {
    const std::string other = args.front();
    SCOPED_TRACE(other);
    args.insert(args.begin(), {"dvdemo", "--watch"});
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const app::ParsedCommandLine p = app::ParseCommandLine(int(argv.size()), argv.data(), out, err);
    EXPECT_FALSE(p.options);
    EXPECT_EQ(p.exitStatus, 2);
    EXPECT_NE(err.str().find("dvdemo: --watch"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(other), std::string::npos) << err.str();
  }
}

}  // namespace
