#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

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

// A name for the temporary file that no other write is likely to pick: the target's name
// behind a dot, and random letters.
fs::path temporaryName(const fs::path& target, std::mt19937_64& random) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = "." + target.filename().string() + ".";
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  return folder / name;
}

}  // namespace

SafeFile::SafeFile(const fs::path& target, Existing existing)
    : target_(resolved(target)), existing_(existing) {
  struct stat old {};
  const bool exists = ::stat(target_.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode))
    throw FileError("cannot write " + target.string() + ": it is a folder");
  if (exists && !S_ISREG(old.st_mode))
    throw FileError("cannot write " + target.string() + ": it is not a regular file");
  if (exists && existing_ == Existing::Refuse)
    throw ExistsError(target.string() + " already exists");

  std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = temporaryName(target_, random);
    // 0666: the umask gives a new file its usual permissions.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int error = errno;
    throw FileError("cannot write " + target.string() + ": cannot create a file in " +
                    temporary_.parent_path().string() + ": " + reason(error));
  }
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
    const ssize_t n =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("writing failed", errno);
    }
    done += std::size_t(n);
  }
  size_ = std::max<std::uint64_t>(size_, offset + bytes.size());
}

void SafeFile::commit() {
  if (fd_ < 0) throw FileError("cannot write " + target_.string() + ": the file is closed");
  if (::fsync(fd_) != 0) fail("cannot flush it to the disk", errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary_.c_str());
    throw FileError("cannot write " + target_.string() + ": " + reason(error) +
                    " (it was left as it was)");
  }
  if (existing_ == Existing::Refuse) {
    // Linked into place, which fails rather than replace a file that appeared meanwhile.
    // Where the file system offers no links, renaming is the fallback.
    if (::link(temporary_.c_str(), target_.c_str()) == 0) {
      ::unlink(temporary_.c_str());
      return;
    }
    if (errno == EEXIST) {
      ::unlink(temporary_.c_str());
      throw ExistsError(target_.string() + " already exists");
    }
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary_.c_str());
    throw FileError("cannot replace " + target_.string() + ": " + reason(error) +
                    " (it was left as it was)");
  }
}

void SafeFile::discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
}

void WriteFileSafely(const fs::path& target, std::string_view bytes, Existing existing) {
  SafeFile file(target, existing);
  file.write(bytes);
  file.commit();
}

}  // namespace files
