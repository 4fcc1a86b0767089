#pragma once
// Files for tests: a temporary folder of their own, whole files read and written, and small
// programs (shell scripts) written where a test wants one.
#include <filesystem>
#include <string>
#include <string_view>

namespace dvtest {

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The whole content of a file as bytes; throws std::runtime_error when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);
// Writes bytes to a file, replacing it; throws std::runtime_error when it cannot be written.
void WriteFile(const std::filesystem::path& file, const std::string& bytes);
// Writes `text` (a "#!/bin/sh" script, or anything else) to `file`, executable for everyone
// (0755) or, with `executable` false, readable only (0644).
void WriteProgram(const std::filesystem::path& file, const std::string& text,
                  bool executable = true);
// The bytes that base64 `text` stands for (as a page embeds data, or a browser's data: URL).
std::string DecodeBase64(std::string_view text);

}  // namespace dvtest
