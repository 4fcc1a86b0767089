/*
 * Gives tests temporary folders that last as long as their object, and whole-file reads and writes
 * that throw on failure.
 */
#include "support/files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace dvtest {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so `pattern` holds the real folder name afterwards.
  std::string pattern = (fs::temp_directory_path() / "dvtest-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error("cannot make a temporary folder from " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Closing flushes what is still buffered, so the check below also catches a write that fails
  // only then.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void WriteProgram(const fs::path& file, const std::string& text, bool executable) {
  WriteFile(file, text);
  fs::permissions(file, executable ? fs::perms(0755) : fs::perms(0644));
}

}  // namespace dvtest
