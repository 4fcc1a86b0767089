#pragma once
// What the fuzz targets share: a quiet front-end with a time limit, the fonts loaded once, a
// scratch folder of the fuzzing process, and a check that aborts with a message.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/host.h"
#include "runtime/runtime.h"

namespace dvfuzz {

// A finding: prints what broke and aborts, so libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);
inline void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// The fonts of the emulated adapter, loaded on first use and kept for the whole process.
std::shared_ptr<const pc::FontSet> Fonts();

// This process's own scratch folder (created on first use, removed at exit).
const std::filesystem::path& ScratchDir();
// Writes bytes to a file, replacing it.
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

// How many file descriptors the process has open (to catch files left open).
int OpenDescriptors();

// Thrown by LimitedHost when a run uses more machine time than it was given.
struct TimeLimitReached {};

// A front-end that does nothing but stop runs that go on longer than `limitSeconds` of
// machine time (a hang, for the targets that never wait on purpose).
class LimitedHost : public runtime::Host {
 public:
  explicit LimitedHost(double limitSeconds) : limit_(limitSeconds) {}
  void pump(runtime::Runtime& rt) override;
  void awaitTyping(runtime::Runtime& rt) override;

 private:
  double limit_;
};

// Run-time options for an in-process machine on the virtual clock in `dir`.
runtime::Options MachineOptions(pc::AdapterKind adapter, const std::filesystem::path& dir,
                                double startSecondsOfDay = 12 * 3600);

// A reader of fuzz input: takes bytes from the front, yielding zeros once it runs dry.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t word() {
    std::uint16_t lo = byte();
    return std::uint16_t(lo | (byte() << 8));
  }
  // The next `n` bytes (fewer at the end).
  std::string_view take(std::size_t n);
  std::string_view rest() { return take(size_ - pos_); }
  bool empty() const { return pos_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace dvfuzz
