#pragma once
// What the run-time services' own files share; not for use outside src/runtime.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "files/files.h"
#include "pc/clock.h"
#include "runtime/runtime.h"

namespace runtime {

// An open file of the program: read forward, byte by byte through the C library's buffer.
struct Runtime::Channel {
  files::File file;
  bool ended = false;  // code 26 or the end of the file was met
};

namespace detail {

// The position the run-time error report names.
inline constexpr const char* kReportedAddress = "0000:0000";

// The PIT cycle reached `ns` nanoseconds after the start, and the first nanosecond at which
// `cycles` have passed.
constexpr std::uint64_t cyclesAt(std::uint64_t ns) {
  return std::uint64_t((unsigned __int128)ns * pc::kPitHz / 1000000000u);
}
constexpr std::uint64_t nanosecondsAt(std::uint64_t cycles) {
  return std::uint64_t(((unsigned __int128)cycles * 1000000000u + pc::kPitHz - 1) / pc::kPitHz);
}
// The first PIT cycle at which the machine's time in seconds (cycles / kPitHz) has reached
// `seconds`; 0 for a time at or before the start.
inline std::uint64_t firstCycleAt(double seconds) {
  if (!(seconds > 0)) return 0;
  if (seconds >= 1e12) return ~std::uint64_t(0);
  auto cycle = std::uint64_t(std::ceil(seconds * double(pc::kPitHz)));
  while (cycle > 0 && double(cycle - 1) / double(pc::kPitHz) >= seconds) --cycle;
  while (double(cycle) / double(pc::kPitHz) < seconds) ++cycle;
  return cycle;
}

// Code page 437 bytes as an argument or file name for the operating system: ASCII stays as it
// is, the rest becomes UTF-8.
std::string toSystemText(const std::string& text);

}  // namespace detail
}  // namespace runtime
