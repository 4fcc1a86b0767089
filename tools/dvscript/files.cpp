#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace dvscript {

namespace fs = std::filesystem;

namespace {

std::string named(const fs::path& path) {
  return "'" + path.string() + "'";
}

}  // namespace

std::string readFile(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec))
    throw FileError("cannot read " + named(path) + ": it is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("cannot read " + named(path) + ": " + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw FileError("cannot read " + named(path) + ": " + std::strerror(errno));
  return bytes.str();
}

void writeFileSafely(const fs::path& path, const std::string& bytes, bool replace,
                     const fs::path& source) {
  std::error_code ec;
  const bool exists = fs::exists(path, ec);
  if (exists && !source.empty() && fs::equivalent(path, source, ec))
    throw FileError("will not write " + named(path) + ": it is the file being read");
  if (exists && fs::is_directory(path, ec))
    throw FileError("cannot write " + named(path) + ": it is a folder");
  if (exists && !replace)
    throw FileError(named(path) + " already exists; give --force to replace it");

  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw FileError("cannot write in " + named(folder) + ": " + std::strerror(errno));
  auto fail = [&](const std::string& what) {
    const std::string reason = std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    throw FileError("cannot write " + named(path) + ": " + what + reason);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("");
    }
    done += std::size_t(n);
  }
  // Keep the usual permissions of a new file rather than mkstemp's private ones.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0) fail("");
  if (::close(fd) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    throw FileError("cannot write " + named(path) + ": " + reason);
  }
  // Without `replace` the file is linked into place, which fails rather than replace a file
  // that appeared meanwhile; where links are not offered, renaming is the fallback.
  if (!replace) {
    if (::link(temp.c_str(), path.c_str()) == 0) {
      ::unlink(temp.c_str());
      return;
    }
    if (errno == EEXIST) {
      ::unlink(temp.c_str());
      throw FileError(named(path) + " already exists; give --force to replace it");
    }
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    throw FileError("cannot write " + named(path) + ": " + reason);
  }
}

}  // namespace dvscript
