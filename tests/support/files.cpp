/*
 * Gives tests their scratch folders and whole-file reading and writing, and decodes base64 text to
 * bytes. File failures surface as exceptions, except while a folder is being removed.
 */
#include "support/files.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace dvtest {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "dvtest-XXXXXX").string();
  // mkdtemp overwrites the X's in the string's own buffer, so afterwards pattern holds the real
  // folder name.
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error("cannot make a temporary folder from " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, as a throw from a destructor would
  // end the test program.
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
  // Closing flushes the buffer, so a write that fails only then is still seen by the test below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void WriteProgram(const fs::path& file, const std::string& text, bool executable) {
  WriteFile(file, text);
  fs::permissions(file, executable ? fs::perms(0755) : fs::perms(0644));
}

std::string DecodeBase64(std::string_view text) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const std::size_t digit = kDigits.find(c);
    if (digit == std::string_view::npos) continue;  // padding, line breaks
    // "TW" gives 19, then 19 << 6 | 22 = 1238 with 12 bits held; 1238 >> 4 is 77, "M", and 4 bits
    // wait. Older bits shift out at the top unused.
    bits = bits << 6 | std::uint32_t(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += char((bits >> count) & 0xff);
    }
  }
  return out;
}

}  // namespace dvtest
