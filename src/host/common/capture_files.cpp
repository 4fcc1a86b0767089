/*
 * Claims a capture's name by creating its numbered file empty, so the name is taken before any
 * data exists. The caller then fills that file, directly or through WriteReservedFile, and a
 * failure goes to GiveBackReservedFile, which always throws.
 */
#include "host/common/capture_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace host {

std::filesystem::path ReserveNumberedFile(const std::filesystem::path& dir, const std::string& stem,
                                          const std::string& ext) {
  for (int n = 1; n <= 9999; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    std::filesystem::path p = dir / (stem + "-" + number + ext);
    // O_EXCL makes the check and the claim one step, so two programs saving at once cannot get the
    // same number.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return p;
    }
    // Only a taken name moves on to the next number: with 0001 and 0002 present, 0003 is returned.
    if (errno != EEXIST) {
      throw std::runtime_error(p.string() + ": cannot create: " + std::strerror(errno));
    }
  }
  throw std::runtime_error(dir.string() + ": no free name left for " + stem + "-NNNN" + ext);
}

void GiveBackReservedFile(const std::filesystem::path& reserved, const std::exception& error) {
  std::string why = error.what();
  // The safe write left the reserved file as it was; here it goes too.
  constexpr std::string_view kLeft = " (it was left as it was)";
  if (why.ends_with(kLeft)) why.resize(why.size() - kLeft.size());
  std::error_code ec;
  // A failed size query sets ec and counts as not empty, so only a file known to hold nothing is
  // removed; partly written data stays.
  const bool empty = std::filesystem::file_size(reserved, ec) == 0 && !ec;
  if (empty) std::filesystem::remove(reserved, ec);
  throw std::runtime_error(reserved.filename().string() + " was not saved: " + why +
                           (empty ? "; the empty file reserved for it was removed" : ""));
}

void WriteReservedFile(const std::filesystem::path& reserved,
                       const std::function<void(const std::filesystem::path&)>& write) {
  try {
    write(reserved);
  } catch (const std::exception& e) {
    GiveBackReservedFile(reserved, e);
  }
}

}  // namespace host
