/*
 * Tries the numbers from 0001 up and lets the exclusive create decide whether a name is free, so
 * checking and taking it are one step.
 */
#include "host/common/capture_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace host {

std::filesystem::path ReserveNumberedFile(const std::filesystem::path& dir, const std::string& stem,
                                          const std::string& ext) {
  for (int n = 1; n <= 9999; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    std::filesystem::path p = dir / (stem + "-" + number + ext);
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return p;
    }
    // Only a taken name moves on to the next number; another error, such as a missing folder, ends
    // the search at once.
    if (errno != EEXIST) {
      throw std::runtime_error(p.string() + ": cannot create: " + std::strerror(errno));
    }
  }
  throw std::runtime_error(dir.string() + ": no free name left for " + stem + "-NNNN" + ext);
}

}  // namespace host
