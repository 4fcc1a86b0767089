#include "app/watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/machine_options.h"
#include "app/show_folder.h"
#include "app/show_timing.h"
#include "files/files.h"

namespace app {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A build is taken as finished once the show's files have been quiet this long (a build puts
// each file in place by a rename, one after another) and no file is still being written.
constexpr auto kSettle = std::chrono::milliseconds(250);

// The files a show is played from: its script, its library, the voice files and their words.
bool isShowFile(std::string name) {
  if (name.empty() || name.front() == '.') return false;
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name == "dvscr.dat" || name == "demolib.pcl" || name.ends_with(".vox") ||
         name.ends_with(".txt");
}

// A safe write's file in progress (files/files.h names them ".TARGET.XXXXXXXX.unfinished").
bool beingWritten(const fs::path& folder) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().ends_with(".unfinished")) return true;
  return false;
}

// The show folder's changes, seen through inotify: a file of the show written, moved in or
// out, or removed.
class ShowChanges {
 public:
  explicit ShowChanges(const fs::path& folder)
      : folder_(folder), fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(),
                                       IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                           IN_CREATE | IN_ONLYDIR) < 0) {
      const std::string why = std::strerror(errno);
      if (fd_ >= 0) ::close(fd_);
      throw std::runtime_error("--watch: cannot watch " + folder.string() + ": " + why);
    }
  }
  ~ShowChanges() { ::close(fd_); }
  ShowChanges(const ShowChanges&) = delete;
  ShowChanges& operator=(const ShowChanges&) = delete;

  // Whether a change of the show has come and settled since the last one taken; takes it.
  bool settled() {
    read(0);
    if (!pending_ || Clock::now() - last_ < kSettle || beingWritten(folder_)) return false;
    pending_ = false;
    return true;
  }

  // Waits until a change has settled, and takes it.
  void waitSettled() {
    while (!settled()) read(pending_ ? 50 : -1);
  }

 private:
  // Reads what came within `ms` milliseconds (-1: however long it takes).
  void read(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return;
    alignas(inotify_event) char buffer[16 * 1024];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(at);
        // Any file coming or going keeps the build unsettled; only the show's own files make it
        // a change of the show.
        last_ = Clock::now();
        if (e->len > 0 && isShowFile(e->name)) pending_ = true;
        at += sizeof(inotify_event) + e->len;
      }
    }
  }

  fs::path folder_;
  int fd_;
  bool pending_ = false;
  Clock::time_point last_{};
};

// The copies of a watch are in folders named for its process, so that a watch that could not
// remove its copy (killed outright) is cleaned up after by the next one; the ending signals'
// handler removes it (files::TemporaryFolder).
std::string copyPrefix(pid_t pid) {
  return "dvdemo-watch-" + std::to_string(pid);
}

// Removes the copies of watches whose process has ended.
void removeCopiesLeftBehind() {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(fs::temp_directory_path(ec), ec)) {
    const std::string name = e.path().filename().string();
    long pid = 0;
    char rest[16];
    if (std::sscanf(name.c_str(), "dvdemo-watch-%ld-%15s", &pid, rest) != 2 || pid <= 0) continue;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH && e.is_directory(ec) && !e.is_symlink(ec))
      fs::remove_all(e.path(), ec);
  }
}

// A copy of the show's files in a temporary folder of the show folder's name (the window's
// title names it), removed with the copy.
class ShowCopy {
 public:
  explicit ShowCopy(const fs::path& show) : top_(copyPrefix(::getpid())) {
    folder_ =
        top_.path() / (show.filename().empty() ? show.parent_path().filename() : show.filename());
    fs::create_directory(folder_);
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(show, ec)) {
      // Only the show's regular files: a link or a pipe is left where it is.
      if (!e.is_regular_file(ec) || e.is_symlink(ec) || !isShowFile(e.path().filename())) continue;
      fs::copy_file(e.path(), folder_ / e.path().filename(), ec);
    }
  }
  const fs::path& folder() const { return folder_; }

 private:
  files::TemporaryFolder top_;
  fs::path folder_;
};

// The show in `show` copied and played through on the virtual clock: the copy, or the first
// error that keeps it from playing.
struct Checked {
  std::unique_ptr<ShowCopy> copy;
  std::string problem;
};
Checked checkShow(const fs::path& show, const Program& program) {
  Checked c;
  try {
    c.copy = std::make_unique<ShowCopy>(show);
  } catch (const std::exception& e) {
    c.problem = std::string("the show cannot be copied to play it: ") + e.what();
    return c;
  }
  if (std::optional<std::string> note = MissingShowNote(show, std::nullopt)) {
    c.problem = note->starts_with("dvdemo: ") ? note->substr(8) : *note;
  } else if (const ShowTiming t = TimeShow(c.copy->folder(), program); t.error) {
    c.problem = (show / "DVScr.dat").string() + ": the show stops with \"" + *t.error + "\" at " +
                MinutesSeconds(t.errorAt) +
                (t.errorTurn > 0 ? " in turn " + std::to_string(t.errorTurn) : "") +
                " (on the virtual clock)";
  }
  if (!c.problem.empty()) c.copy.reset();
  return c;
}

// The front-end with the watch beside it: whenever the show changes, the change is checked;
// a good one ends the run for a new start (restart()), a bad one is said and the run goes on.
class WatchHost : public runtime::Host {
 public:
  WatchHost(runtime::Host& frontend, ShowChanges& changes, const fs::path& show,
            const Program& program, const WatchView& view, std::ostream& err)
      : frontend_(frontend),
        changes_(changes),
        show_(show),
        program_(program),
        view_(view),
        err_(err) {}

  // Between shows: no show plays on while a changed one is not started.
  void betweenShows() { playing_ = false; }
  // The copy of the changed show to start next, once a run ended for it.
  std::unique_ptr<ShowCopy> takeRestart() { return std::move(next_); }

  void pump(runtime::Runtime& rt) override {
    frontend_.pump(rt);
    if (look()) throw runtime::ProgramEnd{0};
  }
  void sleepUntil(runtime::Runtime& rt, Clock::time_point until) override {
    frontend_.sleepUntil(rt, until);
    if (look()) throw runtime::ProgramEnd{0};
  }
  bool pumpWhileCommandRuns(runtime::Runtime& rt) override {
    // The narrator is stopped for the new start.
    return frontend_.pumpWhileCommandRuns(rt) || look();
  }
  void awaitTyping(runtime::Runtime& rt) override { frontend_.awaitTyping(rt); }
  std::optional<double> nextTimedKey(const runtime::Runtime& rt) const override {
    return frontend_.nextTimedKey(rt);
  }
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override { frontend_.onEvent(rt, e); }
  void onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) override {
    frontend_.onUtterance(rt, u);
  }
  void beforeScreenChange(runtime::Runtime& rt) override { frontend_.beforeScreenChange(rt); }
  bool awaitGoOn(runtime::Runtime& rt) override { return frontend_.awaitGoOn(rt); }
  void onStage(runtime::Runtime& rt, std::string_view stage, int number) override {
    frontend_.onStage(rt, stage, number);
  }
  runtime::CommandOutcome runCommand(runtime::Runtime& rt,
                                     const std::vector<std::string>& argv) override {
    return frontend_.runCommand(rt, argv);
  }
  void fetchFile(const fs::path& path) override { frontend_.fetchFile(path); }

  // Whether a good change waits for a new start (a bad one is said here).
  bool look() {
    if (next_) return true;
    if (!changes_.settled()) return false;
    Checked c = checkShow(show_, program_);
    if (!c.copy) {
      err_ << "dvdemo: --watch: " << c.problem
           << (playing_ ? "; the last good show keeps playing" : "; waiting for a build that plays")
           << '\n'
           << std::flush;
      view_.note((playing_ ? "not restarted: " : "waiting: ") + c.problem);
      return false;
    }
    next_ = std::move(c.copy);
    return true;
  }

 private:
  runtime::Host& frontend_;
  ShowChanges& changes_;
  fs::path show_;
  const Program& program_;
  const WatchView& view_;
  std::ostream& err_;
  std::unique_ptr<ShowCopy> next_;
  bool playing_ = true;
};

// What a front-end shows between shows: nothing, until the watch or the person ends it.
void waitForChange(runtime::Runtime& rt) {
  for (;;) rt.waitTick();
}

}  // namespace

int RunWatched(const AppOptions& options, const Program& program, HostsBeside& beside,
               runtime::Host* frontend, const runtime::Options& machine, const WatchView& view,
               std::ostream& err) {
  const fs::path show = options.currentDirectory;
  const int fromTurn = options.fromTurn > 0 ? options.fromTurn : 1;
  auto say = [&](const std::string& what) {
    err << "dvdemo: --watch: " << what
        << (fromTurn > 1 ? " from turn " + std::to_string(fromTurn) : std::string()) << '\n'
        << std::flush;
    view.note("");
  };
  std::optional<ShowChanges> changes;
  std::unique_ptr<ShowCopy> playing;
  try {
    removeCopiesLeftBehind();
    changes.emplace(show);
    Checked first = checkShow(show, program);
    if (first.copy) {
      playing = std::move(first.copy);
    } else {
      err << "dvdemo: --watch: " << first.problem << "; waiting for a build that plays\n";
      view.note("waiting: " + first.problem);
    }
  } catch (const std::exception& e) {
    err << "dvdemo: " << e.what() << '\n';
    return kCannotStart;
  }
  int status = 0;
  for (;;) {
    runtime::Options m = machine;
    std::optional<WatchHost> watch;
    if (frontend) watch.emplace(*frontend, *changes, show, program, view, err);
    if (playing) {
      m.currentDirectory = playing->folder();
      if (!frontend) {
        // Nobody types into a headless run: each one gets the keys a preview types, afresh.
        host::KeyScriptOptions keys;
        keys.keys = host::ParseKeyScript(StandInKeys(playing->folder()), "stand-in keys");
        keys.messages = &err;
        beside.keys.emplace(std::move(keys));
      }
      status = RunOnStage(beside.on(watch ? &*watch : nullptr, options.fromTurn, !frontend, &err),
                          m, program);
      if (std::unique_ptr<ShowCopy> next = watch ? watch->takeRestart() : nullptr) {
        playing = std::move(next);
        say("the show changed: playing it again");
        continue;
      }
      if (view.closed() || status > 128) return status;
      view.note("the show has ended; it starts again when it is rebuilt");
    }
    if (watch) {
      // The front-end stays open until the watch has a good change or the person closes it.
      m.currentDirectory = show;
      watch->betweenShows();
      RunOnStage(beside.on(&*watch, 0, false, &err), m, waitForChange);
      if (view.closed()) return status;
      playing = watch->takeRestart();
    } else {
      // Headless: nothing to keep open; the next good change is waited for here.
      for (;;) {
        changes->waitSettled();
        Checked c = checkShow(show, program);
        if (c.copy) {
          playing = std::move(c.copy);
          break;
        }
        err << "dvdemo: --watch: " << c.problem << "; waiting for a build that plays\n"
            << std::flush;
      }
    }
    if (playing) say("the show changed: playing it");
  }
}

}  // namespace app
