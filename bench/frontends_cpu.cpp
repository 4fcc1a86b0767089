// What the window and terminal front-ends cost while the show waits: whole real-clock runs of
// the sample show (its pauses, the steps of its replies, the typing, the tunes and the closing
// pages), each in a process of its own, measured by the CPU time the process used (user +
// system) per second of its run. Beside them the same run headless on the real clock, and the
// same run with every wait a plain busy wait. The four runs go side by side; each also says
// how far its length strays from the show's own time (the sum of its waits, from a run on the
// virtual clock).
//
//   bench_frontends_cpu [--show DIR] [--only RUNS] [benchmark options]
//
// DIR is the sample show (default: ../sample beside this program). RUNS, a comma-separated
// list of window, terminal, headless and busy, runs only those (default: all four). The window is
// opened on the display when there is one (DISPLAY), else with SDL's offscreen driver; sound goes
// to SDL's dummy driver, so no run depends on a sound card. The terminal runs in a pseudo-terminal
// of 80 x 25.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run.h"
#include "host/headless/key_script_host.h"
#include "host/headless/recorder_host.h"
#include "runtime/fonts.h"
#include "runtime/runtime.h"
#include "show/show.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path gShow;
fs::path gDvdemo;

struct Outcome {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds
  int status = -1;
};

double Seconds(const timeval& t) {
  return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// A run in a child process, started at once; poll() until it has ended.
class Child {
 public:
  virtual ~Child() = default;
  // Drains its terminal and sees whether it has ended; true once it has.
  bool poll() {
    if (done_) return true;
    drain();
    int status = 0;
    rusage usage{};
    const pid_t r = ::wait4(pid_, &status, WNOHANG, &usage);
    if (r != pid_) return false;
    outcome_.wall = std::chrono::duration<double>(Clock::now() - start_).count();
    outcome_.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    outcome_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (pty_ >= 0) ::close(pty_);
    pty_ = -1;
    done_ = true;
    return true;
  }
  const Outcome& outcome() const { return outcome_; }

 protected:
  // Reads what the child wrote to its pseudo-terminal, so it never blocks on a full one.
  void drain() {
    while (pty_ >= 0) {
      pollfd p{pty_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return;
      char buf[65536];
      if (::read(pty_, buf, sizeof buf) <= 0) {
        ::close(pty_);
        pty_ = -1;
      }
    }
  }
  pid_t pid_ = -1;
  int pty_ = -1;
  Clock::time_point start_ = Clock::now();
  Outcome outcome_;
  bool done_ = false;
};

std::vector<std::string> DvdemoArgs(const std::string& frontend,
                                    const std::vector<std::string>& more) {
  std::vector<std::string> a = {gDvdemo.string(), "--frontend", frontend,
                                "--clock",        "real",       "--time",
                                "12:00:00",       "--keys",     (gShow / "keys.txt").string()};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

[[noreturn]] void Exec(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  ::chdir(gShow.c_str());
  ::execv(argv[0], argv.data());
  std::perror("exec dvdemo");
  ::_exit(127);
}

void Quiet() {
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(null, 2);
}

// dvdemo in a window, or headless on the real clock.
class ProgramRun : public Child {
 public:
  ProgramRun(const std::string& frontend, bool window) {
    start_ = Clock::now();
    pid_ = ::fork();
    if (pid_ == 0) {
      Quiet();
      if (window) {
        if (!std::getenv("DISPLAY")) ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      }
      Exec(DvdemoArgs(frontend, {}));
    }
  }
};

// dvdemo in the terminal: a pseudo-terminal of 80 x 25.
class TerminalRun : public Child {
 public:
  TerminalRun() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    start_ = Clock::now();
    pid_ = ::forkpty(&pty_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      Exec(DvdemoArgs("terminal", {}));
    }
  }
};

// The headless run with its waits as a plain busy loop: what the waits cost when they spin.
class BusyWaitHost : public runtime::Host {
 public:
  explicit BusyWaitHost(runtime::Host& script) : script_(script) {}
  void pump(runtime::Runtime& rt) override { script_.pump(rt); }
  void awaitTyping(runtime::Runtime& rt) override { script_.awaitTyping(rt); }
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override { script_.onEvent(rt, e); }
  std::optional<double> nextTimedKey(const runtime::Runtime& rt) const override {
    return script_.nextTimedKey(rt);
  }
  void sleepUntil(runtime::Runtime&, Clock::time_point until) override {
    std::uint64_t spins = 0;
    while (Clock::now() < until) benchmark::DoNotOptimize(++spins);
  }

 private:
  runtime::Host& script_;
};

int RunShowInProcess(runtime::ClockMode clock, bool busy, double* lastEventTime,
                     pc::AdapterKind adapter = pc::AdapterKind::Vga) {
  host::KeyScriptOptions ko;
  ko.keys = host::LoadKeyScript(gShow / "keys.txt");
  host::KeyScriptHost keys(std::move(ko));
  host::RecorderHost recorder({});
  app::TeeHost script(keys, recorder);
  BusyWaitHost busyHost(script);
  runtime::Options ro;
  ro.clock = clock;
  ro.adapter = adapter;
  ro.startSecondsOfDay = 12 * 3600;
  ro.currentDirectory = gShow;
  ro.fonts = runtime::LoadPcFonts();
  runtime::Runtime rt(ro, busy ? static_cast<runtime::Host&>(busyHost) : script);
  int status = 0;
  try {
    status = runtime::RunProgram(rt, show::RunShow);
  } catch (const runtime::ProgramEnd& end) {
    status = end.status;
  }
  recorder.finish(rt);
  if (lastEventTime && !recorder.results().events.empty()) {
    *lastEventTime = recorder.results().events.back().t;
  }
  return status;
}

class BusyRun : public Child {
 public:
  BusyRun() {
    start_ = Clock::now();
    pid_ = ::fork();
    if (pid_ == 0) {
      Quiet();
      ::_exit(RunShowInProcess(runtime::ClockMode::Real, true, nullptr));
    }
  }
};

// The show's own length in the VGA layout, and in the text layout of the terminal (which has
// no picture steps and so fewer pauses).
double gShowSeconds = 0;
double gTextShowSeconds = 0;
std::map<std::string, Outcome> gOutcomes;

void Report(benchmark::State& state, const std::string& name) {
  const Outcome& o = gOutcomes.at(name);
  const double showSeconds = name == "terminal" ? gTextShowSeconds : gShowSeconds;
  for (auto _ : state) state.SetIterationTime(o.wall);
  state.counters["exit_status"] = o.status;
  state.counters["wall_s"] = o.wall;
  state.counters["cpu_s"] = o.cpu;
  state.counters["cpu_percent_of_core"] = 100 * o.cpu / o.wall;
  state.counters["show_s"] = showSeconds;
  state.counters["length_error_percent"] = 100 * (o.wall - showSeconds) / showSeconds;
  if (o.status != 0) state.SkipWithError("the run did not end with status 0");
}

// The runs, by the name --only knows them by, and the benchmark each is reported as.
const std::vector<std::pair<std::string, std::string>> kRuns = {
    {"window", "BM_Window"},
    {"terminal", "BM_Terminal"},
    {"headless", "BM_HeadlessRealClock"},
    {"busy", "BM_BusyWait"}};

}  // namespace

int main(int argc, char** argv) {
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  gShow = bin.parent_path() / "sample";
  gDvdemo = bin / "dvdemo";
  std::vector<char*> rest;
  std::vector<std::string> only;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--show") == 0 && i + 1 < argc) {
      gShow = fs::absolute(argv[++i]);
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      std::string list = argv[++i];
      for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        only.push_back(list.substr(at, comma - at));
        at = comma + 1;
      }
    } else {
      rest.push_back(argv[i]);
    }
  }
  for (const std::string& name : only) {
    if (std::none_of(kRuns.begin(), kRuns.end(), [&](const auto& r) { return r.first == name; })) {
      std::fprintf(stderr,
                   "bench_frontends_cpu: --only takes window, terminal, headless or busy, not "
                   "\"%s\"\n",
                   name.c_str());
      return 1;
    }
  }
  const auto wanted = [&](const std::string& name) {
    return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
  };
  int restCount = int(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (!fs::exists(gShow / "DVScr.dat") || !fs::exists(gShow / "keys.txt")) {
    std::fprintf(stderr, "bench_frontends_cpu: no show with keys.txt in %s (build the sample)\n",
                 gShow.c_str());
    return 1;
  }
  if (!fs::exists(gDvdemo)) {
    std::fprintf(stderr, "bench_frontends_cpu: %s is not built\n", gDvdemo.c_str());
    return 1;
  }
  // The show's own length: its waits added up, on the virtual clock.
  if (RunShowInProcess(runtime::ClockMode::Virtual, false, &gShowSeconds) != 0 ||
      RunShowInProcess(runtime::ClockMode::Virtual, false, &gTextShowSeconds,
                       pc::AdapterKind::Cga) != 0) {
    std::fprintf(stderr, "bench_frontends_cpu: the show does not end cleanly with its keys\n");
    return 1;
  }
  std::fprintf(stderr, "The show lasts %.1f s (%.1f s in the text layout); running it %s...\n",
               gShowSeconds, gTextShowSeconds,
               only.size() == 1 ? "once" : "in several processes side by side");
  std::vector<std::pair<std::string, std::unique_ptr<Child>>> runs;
  for (const auto& [name, benchmarkName] : kRuns) {
    if (!wanted(name)) continue;
    std::unique_ptr<Child> run;
    if (name == "window") run = std::make_unique<ProgramRun>("window", true);
    if (name == "terminal") run = std::make_unique<TerminalRun>();
    if (name == "headless") run = std::make_unique<ProgramRun>("headless", false);
    if (name == "busy") run = std::make_unique<BusyRun>();
    runs.emplace_back(name, std::move(run));
    benchmark::RegisterBenchmark(benchmarkName.c_str(),
                                 [name = name](benchmark::State& s) { Report(s, name); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  }
  for (bool all = false; !all;) {
    all = true;
    for (const auto& [name, run] : runs) all = run->poll() && all;
    if (!all) ::usleep(20000);
  }
  for (const auto& [name, run] : runs) gOutcomes[name] = run->outcome();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
