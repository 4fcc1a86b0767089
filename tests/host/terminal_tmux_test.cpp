// The terminal front-end as a user meets it: dvdemo run in a tmux pane of 80 x 25, keys sent
// to it, the pane read back, and the terminal's modes compared before and after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "host/terminal/terminal_host.h"
#include "window_show_fixture.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs a program (no shell) and returns what it printed; empty when it could not start.
std::string Capture(const std::vector<std::string>& argv, int* status = nullptr) {
  int fds[2];
  // Close-on-exec: a tmux server that the command forks must not keep the pipe open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  if (failed == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  } else if (status) {
    *status = -1;
  }
  ::close(fds[0]);
  return out;
}

bool HaveTmux() {
  int status = -1;
  Capture({"tmux", "-V"}, &status);
  return status == 0;
}

fs::path Dvdemo() {
  return fs::path(DV_BINARY_DIR) / "bin" / "dvdemo";
}

// One tmux server of its own, with one pane running a command, killed at the end.
class Pane {
 public:
  Pane(const fs::path& dir, const std::string& command, int width, int height) {
    static int serial = 0;
    socket_ = "dvtest-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    std::ofstream(dir / "tmux.conf") << "set -g default-terminal tmux-256color\n"
                                        "set -g history-limit 0\n";
    Capture({"tmux", "-L", socket_, "-f", (dir / "tmux.conf").string(), "new-session", "-d", "-s",
             "t", "-x", std::to_string(width), "-y", std::to_string(height), command});
  }
  ~Pane() {
    const std::string path =
        Capture({"tmux", "-L", socket_, "display", "-p", "-t", "t", "#{socket_path}"});
    Capture({"tmux", "-L", socket_, "kill-server"});
    std::error_code ignored;  // the server leaves its socket behind
    if (!path.empty()) fs::remove(path.substr(0, path.find('\n')), ignored);
  }

  std::string screen() const {
    return Capture({"tmux", "-L", socket_, "capture-pane", "-p", "-t", "t"});
  }
  void keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> argv = {"tmux", "-L", socket_, "send-keys", "-t", "t"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    Capture(argv);
  }
  void resize(int width, int height) const {
    Capture({"tmux", "-L", socket_, "resize-window", "-t", "t", "-x", std::to_string(width), "-y",
             std::to_string(height)});
  }
  // The process running in the pane's shell: dvdemo.
  pid_t program() const {
    const std::string shell =
        Capture({"tmux", "-L", socket_, "display", "-p", "-t", "t", "#{pane_pid}"});
    const pid_t parent = pid_t(std::atoi(shell.c_str()));
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const auto close = line.rfind(')');
      if (close == std::string::npos || line.find("(dvdemo)") == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state;
      int ppid = 0;
      rest >> state >> ppid;
      if (ppid == parent) return pid_t(std::atoi(entry.path().filename().c_str()));
    }
    return -1;
  }
  // Waits until the pane shows `text` (on row `row`, from 0, when given); false after `limit`.
  bool waitFor(const std::string& text, int row = -1, std::chrono::seconds limit = 60s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      const std::string s = screen();
      if (row < 0 && s.find(text) != std::string::npos) return true;
      if (row >= 0) {
        std::istringstream lines(s);
        std::string line;
        for (int r = 0; std::getline(lines, line); ++r) {
          if (r == row && line.find(text) != std::string::npos) return true;
        }
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

 private:
  std::string socket_;
};

bool WaitForFile(const fs::path& file, std::chrono::seconds limit,
                 const std::function<void()>& meanwhile = {}) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (fs::exists(file) && fs::file_size(file) > 0) return true;
    if (meanwhile) meanwhile();
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What `stty -a` says, but for its first line (the speed and the size, which a resize changes).
std::string Modes(const fs::path& file) {
  const std::string all = Read(file);
  const std::size_t first = all.find('\n');
  return first == std::string::npos ? all : all.substr(first + 1);
}

// The pane's command: the terminal's modes before, dvdemo, the modes after, its exit status.
// The status is written last, so once it is there the modes after are there whole. The show
// is voiced, with its own narrator named.
std::string Command(const fs::path& dir, const std::string& options) {
  const std::string d = dir.string();
  return "cd '" + d + "' && stty -a > stty-before.txt; SDL_AUDIODRIVER=dummy '" +
         Dvdemo().string() + "' --frontend terminal --narrator Narrator " + options +
         "; status=$?; stty -a > stty-after.txt; echo $status > status.txt; sleep 30";
}

// Plays the show in the pane to its end as a user does: the name "Tester" when the show waits
// for it, then ESC during the turn (the show ends at the turn's key poll, before the farewell),
// then ENTER on each closing page as it comes. True once the pane's command has written
// status.txt in `dir`.
bool PlayToTheEnd(const Pane& pane, const fs::path& dir) {
  if (!pane.waitFor("What is your name?")) return false;
  // The user's row: the show waits for the name.
  if (!pane.waitFor("    -> ", 20)) return false;
  pane.keys({"Tester", "Enter"});
  pane.keys({"Escape"});
  std::string pressedOn;
  return WaitForFile(dir / "status.txt", 90s, [&] {
    const std::string now = pane.screen();
    if (now.find("Press ENTER to continue") != std::string::npos && now != pressedOn) {
      pane.keys({"Enter"});
      pressedOn = now;
    }
  });
}

class TerminalInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
    if (!fs::exists(Dvdemo())) GTEST_SKIP() << "dvdemo is not built: " << Dvdemo();
    fetest::WriteShow(dir_.path(), true);
  }
  dvtest::TempDir dir_;
};

TEST_F(TerminalInTmux, ShowsTheTitleAndFrameAndEscEndsTheShowThroughItsClosingPages) {
  Pane pane(dir_.path(), Command(dir_.path(), "--record rec"), 80, 25);
  ASSERT_TRUE(pane.waitFor("Ortelmind")) << pane.screen();
  EXPECT_TRUE(pane.waitFor("(Press ESC to stop)")) << pane.screen();
  ASSERT_TRUE(pane.waitFor("D A R L I V E T T E (tm)")) << pane.screen();
  // The frame's rows come in the order the show draws them: the title row may be shown before
  // the pictures' row is.
  EXPECT_TRUE(pane.waitFor("\xE2\x96\x91\xE2\x96\x91(VGA pictures go here)")) << pane.screen();
  const std::string frame = pane.screen();
  EXPECT_NE(frame.find("\xE2\x95\x94\xE2\x95\x90"), std::string::npos) << frame;  // ╔═

  ASSERT_TRUE(PlayToTheEnd(pane, dir_.path())) << pane.screen();
  EXPECT_EQ(Read(dir_ / "status.txt"), "0\n");
  EXPECT_EQ(Read(dir_ / "stty-after.txt"), Read(dir_ / "stty-before.txt"));
  // The show's screen is gone: the shell's own screen is back.
  EXPECT_EQ(pane.screen().find("D A R L I V E T T E"), std::string::npos) << pane.screen();

  // The recording beside the terminal says how the show went: the name was typed, the show
  // took the ESC, and from there went straight to its closing pages: no user's row, no reply.
  const std::string events = Read(dir_ / "rec" / "events.jsonl");
  EXPECT_NE(events.find("\"text\":\"Tester. \""), std::string::npos);
  const std::size_t esc = events.find("\"ev\":\"key\",\"code\":27}");
  ASSERT_NE(esc, std::string::npos) << events;
  const std::string after = events.substr(esc);
  EXPECT_EQ(after.find(" -> "), std::string::npos) << after;
  EXPECT_NE(after.find("PRICES"), std::string::npos);
  EXPECT_NE(after.find("\"exit\""), std::string::npos);
}

// Before the show takes the terminal it says, a line each, that there is no sound device (as
// the window does), what the show's own keys are, and, for this show's 16-colour pictures,
// that they show as stripes there and where the text layout's variant of the sample is; all
// are there when the terminal is back.
TEST_F(TerminalInTmux, SaysTheShowsKeysAndThatThereIsNoSoundDeviceInALineEach) {
  const std::string d = dir_.path().string();
  Pane pane(dir_.path(),
            "cd '" + d + "' && SDL_AUDIODRIVER=nosuchdriver '" + Dvdemo().string() +
                "' --frontend terminal --narrator Narrator 2> err.txt; echo $? > status.txt; "
                "sleep 30",
            80, 25);
  ASSERT_TRUE(PlayToTheEnd(pane, dir_.path())) << pane.screen();
  EXPECT_EQ(Read(dir_ / "status.txt"), "0\n");
  std::vector<std::string> lines;
  std::istringstream err(Read(dir_ / "err.txt"));
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  int noSound = 0, keys = 0, stripes = 0;
  for (const std::string& line : lines) {
    if (line.rfind("dvdemo: no sound device (", 0) == 0 &&
        line.find("): the show plays without sound") != std::string::npos) {
      ++noSound;
    }
    if (line == host::kShowKeysLine) ++keys;
    // The test show's pictures have 16 colours.
    if (line.find("pictures have 16 colours") != std::string::npos &&
        line.find("sample-text") != std::string::npos) {
      ++stripes;
    }
  }
  EXPECT_EQ(noSound, 1) << Read(dir_ / "err.txt");
  EXPECT_EQ(keys, 1) << Read(dir_ / "err.txt");
  EXPECT_EQ(stripes, 1) << Read(dir_ / "err.txt");
}

class TerminalSignal : public TerminalInTmux, public ::testing::WithParamInterface<int> {};

TEST_P(TerminalSignal, EndsTheProgramAndRestoresTheTerminal) {
  const int sig = GetParam();
  Pane pane(dir_.path(), Command(dir_.path(), ""), 80, 25);
  ASSERT_TRUE(pane.waitFor("D A R L I V E T T E (tm)")) << pane.screen();
  const pid_t pid = pane.program();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, sig), 0);
  ASSERT_TRUE(WaitForFile(dir_ / "status.txt", 20s)) << pane.screen();
  EXPECT_EQ(Read(dir_ / "status.txt"), std::to_string(128 + sig) + "\n");
  EXPECT_EQ(Read(dir_ / "stty-after.txt"), Read(dir_ / "stty-before.txt"));
  EXPECT_EQ(pane.screen().find("D A R L I V E T T E"), std::string::npos) << pane.screen();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal, ::testing::Values(SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(TerminalInTmux, ARunTimeErrorIsReportedAndTheTerminalRestored) {
  std::filesystem::remove(dir_ / "DVScr.dat");  // the show cannot start: "File not found"
  Pane pane(dir_.path(), Command(dir_.path(), ""), 80, 25);
  ASSERT_TRUE(pane.waitFor("Hit any key to return to system")) << pane.screen();
  EXPECT_NE(pane.screen().find("File not found"), std::string::npos) << pane.screen();
  pane.keys({"x"});
  ASSERT_TRUE(WaitForFile(dir_ / "status.txt", 20s)) << pane.screen();
  EXPECT_EQ(Read(dir_ / "status.txt"), "53\n");
  EXPECT_EQ(Read(dir_ / "stty-after.txt"), Read(dir_ / "stty-before.txt"));
}

TEST_F(TerminalInTmux, WaitsForASmallTerminalToBeEnlargedAndCtrlCEndsIt) {
  Pane pane(dir_.path(), Command(dir_.path(), ""), 70, 20);
  ASSERT_TRUE(pane.waitFor("needs at least 80 x 25")) << pane.screen();
  EXPECT_NE(pane.screen().find("This terminal is 70 x 20."), std::string::npos) << pane.screen();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(pane.screen().find("Ortelmind"), std::string::npos);  // the show has not started
  pane.resize(80, 25);
  ASSERT_TRUE(pane.waitFor("Ortelmind")) << pane.screen();
  pane.keys({"C-c"});
  ASSERT_TRUE(WaitForFile(dir_ / "status.txt", 20s)) << pane.screen();
  EXPECT_EQ(Read(dir_ / "status.txt"), std::to_string(128 + SIGINT) + "\n");
  EXPECT_EQ(Modes(dir_ / "stty-after.txt"), Modes(dir_ / "stty-before.txt"));
}

}  // namespace
