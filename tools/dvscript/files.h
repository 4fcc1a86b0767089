#pragma once
// Reading and writing whole files for the authoring tool, with clear messages.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace dvscript {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole file as bytes; FileError naming the file and the reason.
std::string readFile(const std::filesystem::path& path);

// Writes `bytes` to `path` safely (files::WriteFileSafely), so `path` is either left as it was
// or holds all of `bytes`. An existing `path` is replaced only when
// `replace` is true; `path` being the same file as `source` is always refused.
void writeFileSafely(const std::filesystem::path& path, const std::string& bytes, bool replace,
                     const std::filesystem::path& source = {});

}  // namespace dvscript
