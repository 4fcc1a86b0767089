/*
 * Gives fuzz targets a way to run emulated machines in-process and stop on a broken check. Fonts
 * and the scratch folder are function-local statics, so the first input pays for them and later
 * inputs in the process share them. Machines take those fonts and a virtual clock from
 * MachineOptions, while LimitedHost ends long runs by throwing through the runtime to the target.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "runtime/fonts.h"

namespace dvfuzz {

void Fail(const std::string& what) {
  std::fprintf(stderr, "\n*** fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

std::shared_ptr<const pc::FontSet> Fonts() {
  static std::shared_ptr<const pc::FontSet> fonts = runtime::LoadPcFonts();
  return fonts;
}

namespace {

struct Scratch {
  std::filesystem::path path;
  Scratch() {
    std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    // The process id keeps fuzzers running side by side out of each other's files.
    path = base / ("dvfuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~Scratch() {
    // The error_code overload reports failure without throwing, since an exception leaving a
    // destructor would terminate the process.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::filesystem::path& ScratchDir() {
  static Scratch scratch;
  return scratch.path;
}

void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing flushes the buffer, so a late write failure still shows in the test below.
  out.close();
  if (!out) Fail("cannot write the scratch file " + file.string());
}

// The count includes the descriptor the directory walk itself holds, so compare two counts rather
// than reading one alone.
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

void LimitedHost::pump(runtime::Runtime& rt) {
  if (rt.now() > limit_) throw TimeLimitReached{};
}

void LimitedHost::awaitTyping(runtime::Runtime& rt) {
  // Nobody types: a target that waits for typed keys is told so by the time limit.
  pump(rt);
}

runtime::Options MachineOptions(pc::AdapterKind adapter, const std::filesystem::path& dir,
                                double startSecondsOfDay) {
  runtime::Options options;
  options.adapter = adapter;
  options.clock = runtime::ClockMode::Virtual;
  options.startSecondsOfDay = startSecondsOfDay;
  options.currentDirectory = dir;
  options.fonts = Fonts();
  return options;
}

std::string_view Input::take(std::size_t n) {
  if (pos_ >= size_) return {};
  // Comparing with what is left avoids overflow in pos_ + n: at position 7 of 10, take(5) yields 3
  // bytes.
  if (n > size_ - pos_) n = size_ - pos_;
  std::string_view s(reinterpret_cast<const char*>(data_ + pos_), n);
  pos_ += n;
  return s;
}

}  // namespace dvfuzz
