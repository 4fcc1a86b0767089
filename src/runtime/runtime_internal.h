#pragma once
// What the run-time services' own files share; not for use outside src/runtime.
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

// Code page 437 bytes as an argument or file name for the operating system: ASCII stays as it
// is, the rest becomes UTF-8.
std::string toSystemText(const std::string& text);

}  // namespace detail
}  // namespace runtime
