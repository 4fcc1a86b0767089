// Waiting for freshly written libraries to settle, for the benchmarks that write their own.
// The kit reads a library's index anew at every lookup while the file's last change is less
// than kit::kLibrarySettledNs old (a rewrite inside one tick of the file times would go unseen
// otherwise), so a benchmark that times lookups right after writing its library times that
// window, not the lookups a show makes of a library that stays as it is.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "kit/library_file.h"

// Sleeps until the last change of every one of `files` (data or status) lies more than the
// kit's settling time in the past.
inline void WaitUntilSettled(const std::vector<std::filesystem::path>& files) {
  auto ns = [](const struct timespec& t) {
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
  };
  std::int64_t newest = 0;
  for (const std::filesystem::path& file : files) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) newest = std::max({newest, ns(st.st_mtim), ns(st.st_ctim)});
  }
  const std::int64_t until = newest + kit::kLibrarySettledNs + 50000000;  // and 50 ms more
  for (;;) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (ns(now) >= until) return;
    std::this_thread::sleep_for(std::chrono::nanoseconds(until - ns(now)));
  }
}
