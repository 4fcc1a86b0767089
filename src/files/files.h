#pragma once
// Files on disk, as every part of the program handles them: C files that close themselves, the
// one safe way to write a file, and the decoder of the narrator's voice files (vox.h). Nothing
// here knows about the show, so the run-time, the front-ends, the picture files and the
// authoring tools can all use it.
//
// A safe write never leaves a half-written file under the target's name: the bytes go to an
// exclusive temporary file in the target's folder (so the final rename stays on one file
// system), are flushed to the disk, and the temporary file is renamed over the target only when
// all of it is there. A file that is replaced keeps its permissions; a new one gets the usual
// ones (0666 less the umask). Targets that are not regular files (folders, devices, pipes) are
// refused, so nothing but a file is ever replaced.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace files {

// A file could not be read or written; the message names the file and the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A C file that is closed on every way out.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A file descriptor that is closed on every way out; false when there is none.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A folder opened once, to write files into it by name (Target): whatever is later renamed,
// swapped or linked along its path, the files go into this very folder, and nothing in it is
// followed through a link.
class Folder {
 public:
  // Opens the folder `path` (following links on the way, as the user named it). Throws
  // FileError.
  explicit Folder(const std::filesystem::path& path);
  // Makes the subfolder `name` of `parent` (mode 0755 less the umask) and opens it, never
  // through a link. Throws FileError, also when something of that name is there already.
  static Folder MakeInside(const Folder& parent, const std::string& name);

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }
  // The folder's status (as fstat gives it).
  struct stat status() const;
  // Whether the folder holds nothing.
  bool empty() const;

 private:
  Folder(Descriptor fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
  Descriptor fd_;
  std::filesystem::path path_;
};

// Where a safe write puts its file: a path, where a symbolic link is followed (the file it
// points at is replaced and the link stays), or a name in a Folder, where nothing is followed
// (a link of that name is refused). The Folder must stay open while the write goes on.
class Target {
 public:
  Target(const std::filesystem::path& path) : name_(path), shown_(path) {}  // NOLINT: a path
  Target(const std::string& path) : Target(std::filesystem::path(path)) {}  // NOLINT
  Target(const char* path) : Target(std::filesystem::path(path)) {}         // NOLINT
  Target(const Folder& folder, const std::string& name)
      : folder_(folder.fd()), name_(name), shown_(folder.path() / name) {}

  // The folder's descriptor, or AT_FDCWD for a path.
  int folder() const { return folder_; }
  bool inFolder() const { return folder_ != kNoFolder; }
  // The path (for a path) or the name in the folder.
  const std::filesystem::path& name() const { return name_; }
  // As messages name it.
  const std::filesystem::path& shown() const { return shown_; }

 private:
  static constexpr int kNoFolder = AT_FDCWD;
  int folder_ = kNoFolder;
  std::filesystem::path name_;
  std::filesystem::path shown_;
};

// What a safe write does when the target already exists.
enum class Existing {
  Replace,  // replace it (keeping its permissions)
  Refuse,   // leave it alone and fail with ExistsError, even if it appears while writing
};

// When a safe write's bytes are flushed to the disk.
enum class Flush {
  // Before the file is put in place, so that not even a crash of the system leaves the target
  // empty or short. Unfinished files that earlier writes to the target left behind are
  // removed first.
  AtCommit,
  // When the system writes it back in its own time, as it does any program's output: for the
  // many new files of a folder the program made (or found empty) for them, such as a
  // recording, where no earlier file is replaced. The file is still put in place only when all
  // of it is written, so a program that stops on the way never leaves part of a file under its
  // name; only a crash of the system soon after can cost them. The folder being the program's
  // own, nobody else's unfinished files are looked for.
  BySystem,
};

// The target exists and Existing::Refuse was asked for.
class ExistsError : public FileError {
 public:
  using FileError::FileError;
};

// A file being written safely. Bytes are written as they come; commit() puts the file in place.
// Destroyed without commit() (an error on the way), the temporary file is removed and the
// target is left as it was.
class SafeFile {
 public:
  // Checks the target and creates the temporary file beside it. Throws FileError (ExistsError
  // when the target exists and `existing` is Refuse).
  explicit SafeFile(const Target& target, Existing existing = Existing::Replace,
                    Flush flush = Flush::AtCommit);
  ~SafeFile();
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // Appends `bytes`. Throws FileError.
  void write(std::string_view bytes);
  void write(const void* data, std::size_t size) {
    write(std::string_view(static_cast<const char*>(data), size));
  }
  // Writes `bytes` at `offset`: over bytes already written (a header filled in at the end),
  // or past the end, where what lies between is a hole that reads as zeros and takes no room
  // on the disk. Throws FileError.
  void writeAt(std::uint64_t offset, std::string_view bytes);
  // Makes the file `size` bytes long when it is shorter, the bytes added a hole (as above).
  // Throws FileError.
  void extendTo(std::uint64_t size);
  std::uint64_t size() const { return size_; }

  // Flushes the file to the disk and renames it over the target. Throws FileError; the target
  // is then left as it was.
  void commit();
  // Gives up: removes the temporary file, leaves the target as it was.
  void discard();
  // Asks that an ending signal put the file in place as far as it is written instead of
  // removing it, after `finish` (async-signal-safe) has been given the file's descriptor to
  // complete it (a header's sizes, say): for a recording the user would rather keep in part.
  void keepOnEndingSignal(void (*finish)(int fd) noexcept);
  bool open() const { return fd_ >= 0; }
  const std::filesystem::path& target() const { return target_; }

 private:
  [[noreturn]] void fail(const std::string& what, int error);

  std::filesystem::path target_;  // as messages name it
  int folder_;                    // what name_ and temporary_ are relative to (or AT_FDCWD)
  std::filesystem::path name_;
  std::filesystem::path temporary_;
  Existing existing_;
  Flush flush_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  int slot_ = -1;  // where the temporary file's name is kept for the signal handlers
};

// Writes all of `bytes` to `target` safely (see SafeFile). Throws FileError.
void WriteFileSafely(const Target& target, std::string_view bytes,
                     Existing existing = Existing::Replace, Flush flush = Flush::AtCommit);

// ---- Reading -------------------------------------------------------------------------------
// Only a regular file is read: a folder, a device or a pipe is refused at once (opening never
// waits for a pipe's writer), and every file is opened close-on-exec, so no program the show
// starts inherits it.

// The file `path` is not a regular file (a folder, a device, a pipe).
class NotAFileError : public FileError {
 public:
  using FileError::FileError;
};

// Opens a regular file for reading. Returns nullptr when there is no such file or it cannot be
// opened (errno says why); throws NotAFileError for anything but a regular file. `status`, when
// given, receives the open file's status (as fstat gives it).
File OpenRegularFile(const std::filesystem::path& path, struct stat* status = nullptr);
// The same as a bare descriptor, for reads at given places (pread) without a stream's buffer;
// it may keep the non-blocking flag it was opened with, which reads of a regular file ignore.
Descriptor OpenRegularDescriptor(const std::filesystem::path& path, struct stat* status = nullptr);

// All of a regular file of at most `largest` bytes. Throws NotAFileError, and FileError when it
// cannot be read or is larger ("cannot read NAME: it is larger than N bytes"); messages call
// the file `name` when one is given, else by its path.
std::string ReadRegularFile(const std::filesystem::path& path, std::uint64_t largest,
                            const std::string& name = {});

// ---- Unfinished files ----------------------------------------------------------------------
// A safe write's temporary file is named ".TARGET.XXXXXXXX.unfinished" beside its target and
// locked while it is written. One left behind by a program that was killed is found and removed
// by the next safe write to the same target; the signals that end a program by default
// (kEndingSignals) remove them at once when CleanUpOnEndingSignals was called.

// The signals whose default action ends the program without a core dump being the point of
// them: a user's or a system's request to stop (SIGINT, SIGTERM, SIGHUP, SIGQUIT), a reader
// gone away (SIGPIPE), and the ones nobody means for this program (SIGUSR1, SIGUSR2, SIGALRM).
// Each is handled alike, so none of them leaves a half-written file behind.
inline constexpr std::array<int, 8> kEndingSignals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                                      SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM};

// Removes the temporary files of the safe writes in progress (or puts in place those asked to
// be kept, SafeFile::keepOnEndingSignal). Async-signal-safe.
void RemoveUnfinishedFiles() noexcept;

// Installs handlers for kEndingSignals that call `also` (when given, from the handler: it must
// be async-signal-safe), remove the unfinished files and then end the program by the same
// signal. SIGXFSZ (a file grown past `ulimit -f`) is ignored, so the write that meets the limit
// fails with an error the writer reports and cleans up after.
void CleanUpOnEndingSignals(void (*also)() noexcept = nullptr);

// While it lives, the calling thread holds back kEndingSignals (and `also`), and every thread
// started meanwhile starts with them held for good: so they always reach the show's own thread,
// whose handler knows what to end (a thread of a library or of a recording taking one could
// end the program while the show's thread was starting a program and had not yet noted it).
class EndingSignalsHeld {
 public:
  explicit EndingSignalsHeld(std::initializer_list<int> also = {});
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// ---- Temporary folders ---------------------------------------------------------------------

// A new empty folder under the system's temporary folder, named PREFIX-XXXXXX, removed with
// all it holds when the object goes, or by an ending signal's handler (CleanUpOnEndingSignals)
// when the program is ended. Throws FileError when none can be made.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::string_view prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int slot_ = -1;  // where an ending signal's handler finds it to remove it
};

}  // namespace files
