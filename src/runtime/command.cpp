// Running another program: started directly, never through a shell, so nothing in the
// command line can add commands, redirections or pipes. What it prints goes to the console.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "files/files.h"
#include "pc/cp437.h"
#include "runtime/runtime.h"
#include "runtime/runtime_internal.h"

extern char** environ;

namespace runtime {

namespace {

namespace fs = std::filesystem;

// How much of a program's output is shown; the rest is read and dropped.
constexpr std::size_t kMostOutputShown = 64 * 1024;
// Output is shown a line at a time; a longer stretch without a line break is shown in parts.
constexpr std::size_t kLongestOutputPiece = 4096;
constexpr auto kTick = std::chrono::nanoseconds(detail::nanosecondsAt(pc::kCyclesPerTick));

// A regular file with the execute bit, itself and not through a symbolic link.
bool isExecutableFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec)) && ::access(path.c_str(), X_OK) == 0;
}

// Output of a program as code page 437 characters: what is UTF-8 is shown as the characters it
// stands for (those the PC lacks as "?"), any other byte as the PC character of that code.
Text outputAsCp437(const std::string& bytes) {
  Text out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const char lead = bytes[i];
    char32_t ch = 0;
    out += pc::nextUtf8(bytes, i, ch) ? char(pc::unicodeToCp437(ch).value_or('?')) : lead;
  }
  return out;
}

// The process group of the program running now (0 when none), for EndRunningCommand.
std::atomic<pid_t> gRunningGroup{0};

// ---- What a program leaves behind ----------------------------------------------------------
// While a program runs the show is the subreaper of everything it starts
// (PR_SET_CHILD_SUBREAPER): a process that leaves the program's group and session (setsid) and
// loses its parent comes to the show, not to init, as a child of its main thread. The show
// starts no other processes, so every child it has then is the command's, and all of them are
// ended with it. Outside a command the show is no subreaper, so nothing else a process started
// beside it (a test's, say) is ever taken for the command's.

// The pids of this process's main thread's children, read from /proc without allocating (so
// also from a signal handler); at most `most` of them. None where /proc is not there.
std::size_t childrenNow(pid_t* out, std::size_t most) noexcept {
  char path[64] = "/proc/self/task/";
  std::size_t at = 16;
  char digits[16];
  std::size_t n = 0;
  for (pid_t pid = ::getpid(); pid > 0 && n < sizeof digits; pid /= 10)
    digits[n++] = char('0' + pid % 10);
  while (n > 0) path[at++] = digits[--n];
  for (const char* rest = "/children"; *rest; ++rest) path[at++] = *rest;
  path[at] = '\0';
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t count = 0;
  pid_t number = 0;
  bool inNumber = false;
  char buffer[512];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] >= '0' && buffer[i] <= '9') {
        number = number * 10 + (buffer[i] - '0');
        inNumber = true;
      } else if (inNumber) {
        if (count < most) out[count++] = number;
        number = 0;
        inNumber = false;
      }
    }
  }
  if (inNumber && count < most) out[count++] = number;
  ::close(fd);
  return count;
}

// Kills and reaps every child of the show, with the groups they lead, until none is left: the
// ones the program left behind come as their parents end. Async-signal-safe.
void endLeftBehind() noexcept {
  constexpr std::size_t kMost = 256;
  pid_t left[kMost];
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = childrenNow(left, kMost);
    if (n == 0) return;
    for (std::size_t i = 0; i < n; ++i) {
      ::kill(-left[i], SIGKILL);
      ::kill(left[i], SIGKILL);
    }
    for (std::size_t i = 0; i < n; ++i) {
      while (::waitpid(left[i], nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

// ---- Job control --------------------------------------------------------------------------
// The program runs in a process group of its own, so the terminal's Ctrl+Z (SIGTSTP to the
// show's group) and the SIGCONT of `fg` reach only the show: while a program runs, both are
// handed on to its group, so it stops and goes on with the show. The handler that was there
// before (the terminal library's, which gives the terminal back while the show is stopped) is
// called after.
struct sigaction gBeforeStop = {}, gBeforeContinue = {};

// Hands `sig` on to the running program's group, then to the handler that was there before
// when that is a function; false when it is not (the default action, or ignored).
bool handOn(int sig, const struct sigaction& before) {
  const pid_t group = gRunningGroup.load();
  if (group > 0) ::kill(-group, sig);
  if (before.sa_handler == SIG_DFL || before.sa_handler == SIG_IGN ||
      (before.sa_flags & SA_SIGINFO))
    return false;
  before.sa_handler(sig);
  return true;
}

void onStop(int sig) {
  if (handOn(sig, gBeforeStop) || gBeforeStop.sa_handler == SIG_IGN) return;
  // Stopped as by default, then this handler is back for the next time.
  struct sigaction stop = {}, mine = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, &mine);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  ::raise(SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::sigaction(SIGTSTP, &mine, nullptr);
}

void onContinue(int sig) {
  handOn(sig, gBeforeContinue);
}

// While it lives: the show is the subreaper of what the program starts, and hands its job
// control on to the program's group.
class CommandWatch {
 public:
  CommandWatch() {
#ifdef __linux__
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = onStop;
    ::sigaction(SIGTSTP, &action, &gBeforeStop);
    action.sa_handler = onContinue;
    ::sigaction(SIGCONT, &action, &gBeforeContinue);
  }
  ~CommandWatch() {
    ::sigaction(SIGTSTP, &gBeforeStop, nullptr);
    ::sigaction(SIGCONT, &gBeforeContinue, nullptr);
    endLeftBehind();
#ifdef __linux__
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
#endif
  }
  CommandWatch(const CommandWatch&) = delete;
  CommandWatch& operator=(const CommandWatch&) = delete;
};

// A started program, in a process group of its own. Whatever it started in the background is
// ended with it when it exits, and all of it is killed and reaped if the show stops waiting,
// whatever the way out: nothing it started outlives the command.
struct Child {
  pid_t pid = -1;
  int output = -1;
  ~Child() {
    if (pid > 0) {
      ::kill(-pid, SIGKILL);
      reap();
    }
    if (output >= 0) ::close(output);
  }
  void started(pid_t started) {
    pid = started;
    gRunningGroup.store(started);
  }
  void reap() {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ended();
  }
  bool exited() {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) {
      ended();
      return true;
    }
    return false;
  }

 private:
  // The group outlives its first process while anything it started is left; that is ended too.
  void ended() {
    ::kill(-pid, SIGKILL);
    gRunningGroup.store(0);
    pid = -1;
  }
};

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

// A command line split at its first blank: the program, and the rest as its one argument.
struct CommandLine {
  Text program;  // empty for a command of blanks only
  std::optional<Text> argument;
};

CommandLine splitCommand(const Text& command) {
  if (command.size() > Runtime::kLongestCommand || command.find('\0') != Text::npos) {
    throw IllegalFunctionCall();
  }
  const std::size_t first = command.find_first_not_of(' ');
  const Text line = first == Text::npos ? Text() : command.substr(first);
  const std::size_t blank = line.find(' ');
  CommandLine out;
  out.program = line.substr(0, blank);
  if (blank != Text::npos && blank + 1 < line.size()) out.argument = line.substr(blank + 1);
  return out;
}

// Starts `executable` with `argv` in `directory`: standard input from /dev/null, standard
// output and error into a pipe the child's `output` reads, in a process group of its own with
// the default signal actions.
void startProgram(Child& child, const fs::path& executable, const fs::path& directory,
                  std::vector<std::string>& argv) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw IllegalFunctionCall();
  child.output = pipeEnds[0];
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&setup.actions, pipeEnds[1], 2);
  // Nothing the show has open reaches the program, whatever a library opened without
  // close-on-exec.
#ifndef __EMSCRIPTEN__  // (the browser starts no programs: RunCommand never gets here)
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
#endif
  posix_spawn_file_actions_addchdir_np(&setup.actions, directory.c_str());
  // Its own process group, so it can be stopped with whatever it starts; default signals.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : files::kEndingSignals) sigaddset(&defaults, s);
  for (int s : {SIGCHLD, SIGXFSZ}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  // The signals that end, stop or continue the show wait until the program's group is known,
  // so their handlers always find it to hand them on.
  int failed = 0;
  {
    const files::EndingSignalsHeld held({SIGTSTP, SIGCONT});
    failed = posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes, args.data(),
                         environ);
    if (failed == 0) child.started(pid);
  }
  ::close(pipeEnds[1]);
  if (failed != 0) throw IllegalFunctionCall();
  ::fcntl(child.output, F_SETFL, ::fcntl(child.output, F_GETFL) | O_NONBLOCK);
}

// What a program writes, handed on a line at a time (or in pieces of kLongestOutputPiece),
// up to kMostOutputShown bytes; the rest is read and dropped.
class ProgramOutput {
 public:
  explicit ProgramOutput(std::function<void(const std::string&)> show) : show_(std::move(show)) {}

  // Reads what is waiting in the pipe; false once it is closed.
  bool drain(int fd) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        take(buffer, std::size_t(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  // Hands on the last piece, which did not end in a line break.
  void finish() {
    if (!pending_.empty()) show_(pending_);
    pending_.clear();
  }

 private:
  void take(const char* data, std::size_t n) {
    for (std::size_t i = 0; i < n && shown_ < kMostOutputShown; ++i, ++shown_) {
      pending_ += data[i];
      if (data[i] == '\n' || data[i] == '\r' || pending_.size() >= kLongestOutputPiece) {
        show_(pending_);
        pending_.clear();
      }
    }
  }

  std::function<void(const std::string&)> show_;
  std::size_t shown_ = 0;
  std::string pending_;
};

// Waits for the program to end, reading its output as it comes and calling `everyTick` once
// a timer tick. Returns false, with the program still running, as soon as `everyTick` asks to
// stop by returning true.
bool waitForExit(Child& child, ProgramOutput& output, const std::function<bool()>& everyTick) {
  bool outputOpen = true;
  auto nextPump = std::chrono::steady_clock::now() + kTick;
  for (;;) {
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        nextPump - std::chrono::steady_clock::now());
    int timeout = int(std::max<long long>(0, wait.count()) + 1);
    if (outputOpen) {
      pollfd p{child.output, POLLIN, 0};
      if (::poll(&p, 1, timeout) > 0) outputOpen = output.drain(child.output);
    } else {
      ::poll(nullptr, 0, std::min(timeout, 10));
    }
    if (child.exited()) {
      // What it wrote before it ended is all in the pipe now.
      if (outputOpen) output.drain(child.output);
      return true;
    }
    if (std::chrono::steady_clock::now() >= nextPump) {
      nextPump += kTick;
      if (everyTick()) return false;
    }
  }
}

}  // namespace

void EndRunningCommand() noexcept {
  const pid_t group = gRunningGroup.load();
  if (group <= 0) return;
  ::kill(-group, SIGKILL);
  endLeftBehind();
}

// The program to start: the one the options give this name, in any letter case, when it is
// still an executable file; nothing else is ever started.
static std::optional<fs::path> findProgram(const Runtime& rt, const Text& name) {
  const std::string systemName = detail::toSystemText(name);
  const auto lowered = [](std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  for (const auto& [program, path] : rt.options().programs) {
    if (lowered(program) == lowered(systemName) && isExecutableFile(path)) return path;
  }
  return std::nullopt;
}

void Runtime::writeOutput(const std::string& bytes) {
  std::string run;
  auto flush = [&] {
    writeText(outputAsCp437(run), false);
    run.clear();
  };
  for (char c : bytes) {
    if (c == '\n') {
      flush();
      lineEnd();
    } else if (c == '\r') {
      flush();
      cursorCol_ = 1;
    } else if (c == '\t') {
      flush();
      if (cursorCol_ > 80) lineEnd();
      writeText(Text(std::size_t(8 - (cursorCol_ - 1) % 8), ' '), false);
    } else {
      run += c;
    }
  }
  flush();
}

void Runtime::RunCommand(const Text& command) {
  serviceCalled();
  const CommandLine line = splitCommand(command);
  updateClock();
  machine_->speaker.silence(machine_->clock.cycles());
  // A command of blanks only starts nothing.
  if (line.program.empty()) return;
  std::vector<std::string> argv = {detail::toSystemText(line.program)};
  if (line.argument) argv.push_back(detail::toSystemText(*line.argument));
  emit(runtime::EventKind::Command, {{"argv", argv}});

  const CommandOutcome outcome = host_.runCommand(*this, argv);
  if (outcome.kind == CommandOutcome::Kind::Ran) {
    writeOutput(outcome.output.substr(0, kMostOutputShown));
    return;
  }
#ifdef __EMSCRIPTEN__
  // The browser starts no programs: what the front-end does not run itself is not there.
  const std::optional<fs::path> found;
  (void)findProgram;
#else
  const std::optional<fs::path> found = outcome.kind == CommandOutcome::Kind::NotFound
                                            ? std::nullopt
                                            : findProgram(*this, line.program);
#endif
  if (!found) {
    writeText("Bad command or file name", true);
    lineEnd();
    return;
  }

  std::error_code ec;
  const CommandWatch watch;  // made first, ended last: after the child is reaped
  Child child;
  startProgram(child, fs::absolute(*found, ec), fs::absolute(options_.currentDirectory, ec), argv);
  ProgramOutput output([this](const std::string& piece) { writeOutput(piece); });
  const bool ended = waitForExit(child, output, [this] {
    updateClock();
    syncSound();
    return host_.pumpWhileCommandRuns(*this);
  });
  if (!ended) {
    ::kill(-child.pid, SIGKILL);
    child.reap();
    EndProgram(0);
  }
  output.finish();
}

}  // namespace runtime
