/*
 * Opens a path for writing according to what is already there, and hands the descriptor to a
 * files::File.
 */
#include "host/headless/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace host {

files::File OpenOutputFile(const std::filesystem::path& path, bool replace) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  int flags = O_WRONLY | O_CLOEXEC;
  if (!exists) {
    // O_EXCL makes the open fail if something has appeared at the path since the stat.
    flags |= O_CREAT | O_EXCL;
  } else if (S_ISDIR(st.st_mode)) {
    throw std::runtime_error("it is a folder");
  } else if (S_ISREG(st.st_mode)) {
    if (!replace) throw std::runtime_error("the file exists (give --force to replace it)");
    flags |= O_TRUNC;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) throw std::runtime_error(std::strerror(errno));
  files::File file(::fdopen(fd, "w"));
  if (!file) {
    // Kept before close, which may change errno.
    const int why = errno;
    ::close(fd);
    throw std::runtime_error(std::strerror(why));
  }
  return file;
}

}  // namespace host
