#pragma once
// Reading and writing whole files for the authoring tool, with clear messages.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace dvscript {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest file the tool reads: far beyond any show's script.
inline constexpr std::uint64_t kLargestFile = 16 * 1024 * 1024;

// The whole of a regular file of at most kLargestFile bytes; FileError naming the file and the
// reason (a folder, a device or a pipe is refused without waiting for it).
std::string readFile(const std::filesystem::path& path);

// Writes `bytes` to `path` safely (files::WriteFileSafely), so `path` is either left as it was
// or holds all of `bytes`. An existing `path` is replaced only when
// `replace` is true; `path` being the same file as `source` is always refused.
void writeFileSafely(const std::filesystem::path& path, const std::string& bytes, bool replace,
                     const std::filesystem::path& source = {});

}  // namespace dvscript
