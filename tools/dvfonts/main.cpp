// dvfonts: writes the PC ROM fonts, rendered from fonts-pc, as the one bitmap file the web player
// loads (it has no FreeType).
//
//   dvfonts FILE [--force]
//
// An existing FILE is replaced only with --force.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/font_file.h"
#include "runtime/fonts.h"

// Arguments are settled first, then the whole font file is built in memory, written beside the
// target and renamed into place; bad usage returns 2, a refused overwrite or a failure 1.
int main(int argc, char** argv) {
  std::string target;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--force") {
      force = true;
    } else if (a == "-h" || a == "--help") {
      std::printf(
          "Usage: dvfonts FILE [--force]\nWrites the PC ROM fonts as the web player's "
          "font file; an existing FILE is replaced only with --force.\n");
      return 0;
    } else if (target.empty() && !a.empty() && a[0] != '-') {
      target = a;
    } else {
      // Reached by an unknown option, an empty argument or a second file name, since target is
      // already filled by then.
      std::fprintf(stderr, "dvfonts: unexpected argument \"%s\" (usage: dvfonts FILE [--force])\n",
                   a.c_str());
      return 2;
    }
  }
  if (target.empty()) {
    std::fprintf(stderr, "dvfonts: no file given (usage: dvfonts FILE [--force])\n");
    return 2;
  }
  // With an error code, exists() reports a failed lookup without throwing, which matters here
  // outside the try.
  std::error_code ec;
  if (std::filesystem::exists(target, ec) && !force) {
    std::fprintf(stderr, "dvfonts: %s exists; give --force to replace it\n", target.c_str());
    return 1;
  }
  try {
    const std::string bytes = runtime::FontFileBytes(*runtime::LoadPcFonts());
    // Same directory as the target, so the rename stays within one file system and a failed write
    // leaves an existing target untouched.
    const std::string temporary = target + ".part";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), std::streamsize(bytes.size()));
      // Closing flushes the buffer, so the test below also catches errors that surface only then,
      // such as a full disk.
      out.close();
      if (!out) throw std::runtime_error("cannot write " + temporary);
    }
    std::filesystem::rename(temporary, target);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dvfonts: %s\n", e.what());
    return 1;
  }
  return 0;
}
