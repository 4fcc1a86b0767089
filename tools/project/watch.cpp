// dvscript build --watch: the show folder made again on every save (project.h).
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "project/project.h"

namespace project {

namespace fs = std::filesystem;

namespace {

// What the watch looks at: the project folder, where show.txt is saved, and the folders of its
// pictures and voices. A save shows as a file closed after writing, or one moved or linked in
// (editors that save through a temporary file), or one removed.
constexpr std::uint32_t kSaves =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE;

class Watcher {
 public:
  explicit Watcher(const fs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ < 0)
      throw std::runtime_error(std::string("cannot watch the project: ") + std::strerror(errno));
    for (const fs::path& f : {folder, folder / "pictures", folder / "voices"}) {
      std::error_code ec;
      if (fs::is_directory(f, ec)) ::inotify_add_watch(fd_, f.c_str(), kSaves | IN_ONLYDIR);
    }
  }
  ~Watcher() { ::close(fd_); }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Waits for a save, then for the project to be quiet for a moment (an editor writes a file
  // and renames it, a picture program writes several), and drains what came meanwhile.
  void waitForSave() {
    waitFor(-1);
    while (waitFor(50)) {
    }
  }

 private:
  // Whether anything came within `ms` milliseconds (-1: wait as long as it takes); drains it.
  bool waitFor(int ms) {
    pollfd p{fd_, POLLIN, 0};
    const int n = ::poll(&p, 1, ms);
    if (n <= 0) return false;
    alignas(inotify_event) char buffer[16 * 1024];
    while (::read(fd_, buffer, sizeof buffer) > 0) {
    }
    return true;
  }

  int fd_;
};

}  // namespace

int Watch(const fs::path& folder, const fs::path& outFolder, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return Build(folder, outFolder, out, err);
  Watcher watcher(folder);
  for (;;) {
    const int status = Build(folder, outFolder, out, err);
    if (status == kBadFolders) return status;
    if (status != 0) err << "The last good show stays in " << outFolder.string() << ".\n";
    out << "Watching " << folder.string() << "/ for saves (Ctrl-C ends).\n" << std::flush;
    err << std::flush;
    watcher.waitForSave();
  }
}

}  // namespace project
