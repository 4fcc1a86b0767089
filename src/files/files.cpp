#include "files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace files {

namespace fs = std::filesystem;

namespace {

std::string reason(int error) {
  return std::strerror(error);
}

// The file a write to `target` ends up in: a symbolic link is followed, so the file it points
// at is replaced and the link stays.
fs::path resolved(const fs::path& target) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path real = fs::weakly_canonical(target, ec);
    if (!ec) return real;
  }
  return target;
}

constexpr std::string_view kUnfinished = ".unfinished";

fs::path folderOf(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// A name for the temporary file that no other write is likely to pick: the target's name
// behind a dot, random letters, and the mark of an unfinished file.
fs::path temporaryName(const fs::path& target, std::mt19937_64& random) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = "." + target.filename().string() + ".";
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  name += kUnfinished;
  return folderOf(target) / name;
}

// Removes the temporary files of earlier writes to `target` that were never finished: those
// no running write holds locked.
void removeStaleTemporaries(const fs::path& target) {
  const std::string prefix = "." + target.filename().string() + ".";
  std::error_code ec;
  for (fs::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 8 + kUnfinished.size() || !name.starts_with(prefix) ||
        !name.ends_with(kUnfinished))
      continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(it->path().c_str());
    ::close(fd);
  }
}

// The names of the temporary files being written (each with the folder it is relative to),
// where a signal handler can reach them.
constexpr std::size_t kMostUnfinished = 32;
std::array<std::array<char, PATH_MAX>, kMostUnfinished> gUnfinishedNames;
std::array<int, kMostUnfinished> gUnfinishedFolders;
// For a file kept on an ending signal: its descriptor, its target and what completes it.
std::array<std::atomic<int>, kMostUnfinished> gKeptFds{};
std::array<std::array<char, PATH_MAX>, kMostUnfinished> gKeptTargets;
std::array<void (*)(int) noexcept, kMostUnfinished> gKeptFinish{};
std::array<std::atomic<int>, kMostUnfinished> gUnfinishedState{};  // 0 free, 1 filling, 2 set

int rememberUnfinished(int folder, const fs::path& path) {
  const std::string& name = path.native();
  if (name.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < kMostUnfinished; ++i) {
    int free = 0;
    if (!gUnfinishedState[i].compare_exchange_strong(free, 1)) continue;
    gUnfinishedFolders[i] = folder;
    gKeptFds[i].store(-1);
    std::memcpy(gUnfinishedNames[i].data(), name.c_str(), name.size() + 1);
    gUnfinishedState[i].store(2);
    return int(i);
  }
  return -1;
}

void forgetUnfinished(int slot) {
  if (slot < 0) return;
  gKeptFds[std::size_t(slot)].store(-1);
  gUnfinishedState[std::size_t(slot)].store(0);
}

// The temporary folders that exist, by their paths (written before a slot is set), where a
// signal handler can reach them.
constexpr std::size_t kMostTemporaryFolders = 8;
std::array<std::array<char, PATH_MAX>, kMostTemporaryFolders> gTemporaryFolders;
std::array<std::atomic<int>, kMostTemporaryFolders> gTemporaryState{};  // 0 free, 1 filling, 2 set

// Removes what the folder `dir` holds, folders `depth` deep at the most. Async-signal-safe (the
// directory is read with the plain system call, entries removed relative to it). Reading again
// from the start until nothing is left, as entries removed while reading may be passed over.
void removeContents(int dir, int depth) noexcept {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  alignas(8) char buffer[4096];
  for (bool removed = true; removed;) {
    removed = false;
    ::lseek(dir, 0, SEEK_SET);
    for (ssize_t n; (n = ::getdents64(dir, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        if (entry->d_type == DT_DIR) {
          if (depth <= 0) continue;
          const int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (sub >= 0) {
            removeContents(sub, depth - 1);
            ::close(sub);
          }
          if (::unlinkat(dir, name, AT_REMOVEDIR) == 0) removed = true;
        } else if (::unlinkat(dir, name, 0) == 0) {
          removed = true;
        }
      }
    }
  }
#else
  (void)dir;
  (void)depth;
#endif
}

void removeTemporaryFolders() noexcept {
  for (std::size_t i = 0; i < kMostTemporaryFolders; ++i) {
    if (gTemporaryState[i].load() != 2) continue;
    const int dir =
        ::open(gTemporaryFolders[i].data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) continue;
    removeContents(dir, 8);
    ::close(dir);
    ::rmdir(gTemporaryFolders[i].data());
  }
}

void (*gAlsoOnSignal)() noexcept = nullptr;

void onEndingSignal(int sig) {
  if (gAlsoOnSignal) gAlsoOnSignal();
  RemoveUnfinishedFiles();
  removeTemporaryFolders();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void RemoveUnfinishedFiles() noexcept {
  for (std::size_t i = 0; i < kMostUnfinished; ++i) {
    if (gUnfinishedState[i].load() != 2) continue;
    const int kept = gKeptFds[i].load();
    if (kept >= 0) {
      gKeptFinish[i](kept);
      ::renameat(gUnfinishedFolders[i], gUnfinishedNames[i].data(), gUnfinishedFolders[i],
                 gKeptTargets[i].data());
    } else {
      ::unlinkat(gUnfinishedFolders[i], gUnfinishedNames[i].data(), 0);
    }
  }
}

void CleanUpOnEndingSignals(void (*also)() noexcept) {
  gAlsoOnSignal = also;
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kEndingSignals) ::sigaction(sig, &action, nullptr);
  ::signal(SIGXFSZ, SIG_IGN);
}

EndingSignalsHeld::EndingSignalsHeld(std::initializer_list<int> also) {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : kEndingSignals) sigaddset(&held, sig);
  for (int sig : also) sigaddset(&held, sig);
  sigemptyset(&before_);
#ifndef __EMSCRIPTEN__  // (the browser has no signals to hold)
  ::pthread_sigmask(SIG_BLOCK, &held, &before_);
#endif
}

EndingSignalsHeld::~EndingSignalsHeld() {
#ifndef __EMSCRIPTEN__
  ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
#endif
}

namespace {

Descriptor openRegularDescriptor(const fs::path& path, const std::string& name,
                                 struct stat* status) {
  // Non-blocking, so opening a pipe with no writer returns at once.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return fd;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    throw NotAFileError("cannot read " + name +
                        (folder ? ": it is a folder" : ": it is not a regular file"));
  }
  if (status) *status = st;
  return fd;
}

File openRegular(const fs::path& path, const std::string& name, struct stat* status = nullptr) {
  Descriptor fd = openRegularDescriptor(path, name, status);
  if (!fd) return nullptr;
  // The non-blocking flag is dropped again now that the file is known to be a regular one.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd.get(), "rb");
  if (f) {
    fd.release();
  } else {
    const int error = errno;
    fd = Descriptor();  // closed
    errno = error;
  }
  return File(f);
}

}  // namespace

File OpenRegularFile(const fs::path& path, struct stat* status) {
  return openRegular(path, path.string(), status);
}

Descriptor OpenRegularDescriptor(const fs::path& path, struct stat* status) {
  return openRegularDescriptor(path, path.string(), status);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

std::string ReadRegularFile(const fs::path& path, std::uint64_t largest, const std::string& given) {
  const std::string name = given.empty() ? path.string() : given;
  File f = openRegular(path, name);
  if (!f) throw FileError("cannot read " + name + ": " + reason(errno));
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f.get());
    if (bytes.size() + n > largest)
      throw FileError("cannot read " + name + ": it is larger than " + std::to_string(largest) +
                      " bytes");
    bytes.append(buffer, n);
    if (n < sizeof buffer) break;
  }
  if (std::ferror(f.get())) throw FileError("cannot read " + name + ": " + reason(errno));
  return bytes;
}

SafeFile::SafeFile(const Target& target, Existing existing, Flush flush)
    : target_(target.inFolder() ? target.shown() : resolved(target.name())),
      folder_(target.folder()),
      name_(target.inFolder() ? target.name() : target_),
      existing_(existing),
      flush_(flush) {
  const std::string shown = target.shown().string();
  struct stat old {};
  // In a folder, a link is the entry itself, never followed.
  const bool exists =
      ::fstatat(folder_, name_.c_str(), &old, target.inFolder() ? AT_SYMLINK_NOFOLLOW : 0) == 0;
  if (exists && S_ISDIR(old.st_mode)) throw FileError("cannot write " + shown + ": it is a folder");
  if (exists && S_ISLNK(old.st_mode))
    throw FileError("cannot write " + shown + ": it is a symbolic link");
  if (exists && !S_ISREG(old.st_mode))
    throw FileError("cannot write " + shown + ": it is not a regular file");
  if (exists && existing_ == Existing::Refuse) throw ExistsError(shown + " already exists");

  if (flush_ == Flush::AtCommit && !target.inFolder()) removeStaleTemporaries(target_);
  // One generator for all the files a thread writes, seeded once: seeding one for every file
  // cost more than writing a small file.
  thread_local std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = temporaryName(name_, random);
    // 0666: the umask gives a new file its usual permissions. Made new, never through a link.
    fd_ = ::openat(folder_, temporary_.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int error = errno;
    throw FileError("cannot write " + shown + ": cannot create a file in " +
                    target_.parent_path().string() + ": " + reason(error));
  }
  // Locked while it is written: a later write to the target removes only unlocked ones.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  slot_ = rememberUnfinished(folder_, temporary_);
  if (exists && ::fchmod(fd_, old.st_mode & 07777) != 0) fail("cannot keep its permissions", errno);
}

SafeFile::~SafeFile() {
  discard();
}

void SafeFile::fail(const std::string& what, int error) {
  discard();
  throw FileError("cannot write " + target_.string() + ": " + what + ": " + reason(error) +
                  " (it was left as it was)");
}

void SafeFile::write(std::string_view bytes) {
  if (fd_ < 0) throw FileError("cannot write " + target_.string() + ": the file is closed");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("writing failed", errno);
    }
    done += std::size_t(n);
  }
  size_ += bytes.size();
}

void SafeFile::writeAt(std::uint64_t offset, std::string_view bytes) {
  if (fd_ < 0) throw FileError("cannot write " + target_.string() + ": the file is closed");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("writing failed", errno);
    }
    done += std::size_t(n);
  }
  size_ = std::max<std::uint64_t>(size_, offset + bytes.size());
}

void SafeFile::extendTo(std::uint64_t size) {
  if (fd_ < 0) throw FileError("cannot write " + target_.string() + ": the file is closed");
  if (size <= size_) return;
  if (::ftruncate(fd_, off_t(size)) == 0) {
    size_ = size;
    return;
  }
  // Where the file cannot be lengthened that way, the zeros are written as they are.
  static constexpr char kZeros[8192] = {};
  while (size_ < size) {
    writeAt(size_, std::string_view(
                       kZeros, std::size_t(std::min<std::uint64_t>(size - size_, sizeof kZeros))));
  }
}

void SafeFile::commit() {
  if (fd_ < 0) throw FileError("cannot write " + target_.string() + ": the file is closed");
  if (flush_ == Flush::AtCommit && ::fsync(fd_) != 0) fail("cannot flush it to the disk", errno);
  const int fd = fd_;
  fd_ = -1;
  const auto forget = [this] {
    forgetUnfinished(slot_);
    slot_ = -1;
  };
  if (::close(fd) != 0) {
    const int error = errno;
    forget();
    ::unlinkat(folder_, temporary_.c_str(), 0);
    throw FileError("cannot write " + target_.string() + ": " + reason(error) +
                    " (it was left as it was)");
  }
  if (existing_ == Existing::Refuse) {
    // Linked into place, which fails rather than replace a file that appeared meanwhile.
    // Where the file system offers no links, renaming is the fallback.
    if (::linkat(folder_, temporary_.c_str(), folder_, name_.c_str(), 0) == 0) {
      ::unlinkat(folder_, temporary_.c_str(), 0);
      forget();
      return;
    }
    if (errno == EEXIST) {
      ::unlinkat(folder_, temporary_.c_str(), 0);
      forget();
      throw ExistsError(target_.string() + " already exists");
    }
  }
  // A rename replaces the entry of that name (a link put there meanwhile too), never what a
  // link points at.
  const bool renamed = ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) == 0;
  const int error = errno;
  forget();
  if (!renamed) {
    ::unlinkat(folder_, temporary_.c_str(), 0);
    throw FileError("cannot replace " + target_.string() + ": " + reason(error) +
                    " (it was left as it was)");
  }
}

void SafeFile::keepOnEndingSignal(void (*finish)(int fd) noexcept) {
  const std::string& name = name_.native();
  if (slot_ < 0 || fd_ < 0 || name.size() >= PATH_MAX) return;
  const std::size_t slot = std::size_t(slot_);
  std::memcpy(gKeptTargets[slot].data(), name.c_str(), name.size() + 1);
  gKeptFinish[slot] = finish;
  gKeptFds[slot].store(fd_);
}

void SafeFile::discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlinkat(folder_, temporary_.c_str(), 0);
  forgetUnfinished(slot_);
  slot_ = -1;
}

Folder::Folder(const fs::path& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), path_(path) {
  if (!fd_) throw FileError("cannot open the folder " + path.string() + ": " + reason(errno));
}

Folder Folder::MakeInside(const Folder& parent, const std::string& name) {
  const fs::path path = parent.path() / name;
  if (::mkdirat(parent.fd(), name.c_str(), 0755) != 0)
    throw FileError("cannot create " + path.string() + ": " + reason(errno));
  Descriptor fd(
      ::openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) throw FileError("cannot open the folder " + path.string() + ": " + reason(errno));
  return Folder(std::move(fd), path);
}

struct stat Folder::status() const {
  struct stat st {};
  ::fstat(fd_.get(), &st);
  return st;
}

bool Folder::empty() const {
  // Read through a descriptor of its own: the folder's stays where it is.
  const int fd = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  bool none = true;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      none = false;
      break;
    }
  }
  ::closedir(dir);
  return none;
}

void WriteFileSafely(const Target& target, std::string_view bytes, Existing existing, Flush flush) {
  SafeFile file(target, existing, flush);
  file.write(bytes);
  file.commit();
}

TemporaryFolder::TemporaryFolder(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data()))
    throw FileError("cannot make a temporary folder: " + std::string(std::strerror(errno)));
  path_ = pattern;
  if (pattern.size() >= PATH_MAX) return;
  for (std::size_t i = 0; i < kMostTemporaryFolders; ++i) {
    int free = 0;
    if (!gTemporaryState[i].compare_exchange_strong(free, 1)) continue;
    std::memcpy(gTemporaryFolders[i].data(), pattern.c_str(), pattern.size() + 1);
    gTemporaryState[i].store(2);
    slot_ = int(i);
    break;
  }
}

TemporaryFolder::~TemporaryFolder() {
  if (slot_ >= 0) gTemporaryState[std::size_t(slot_)].store(0);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace files
