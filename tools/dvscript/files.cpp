/*
 * Wraps the shared file layer for the tool's commands: failures reported there leave here as
 * dvscript::FileError, which main prints in one place.
 */
#include "dvscript/files.h"

#include "files/files.h"

namespace dvscript {

namespace fs = std::filesystem;

namespace {

std::string named(const fs::path& path) {
  return "'" + path.string() + "'";
}

}  // namespace

std::string readFile(const fs::path& path) {
  try {
    return files::ReadRegularFile(path, kLargestFile, named(path));
  } catch (const files::FileError& e) {
    throw FileError(e.what());
  }
}

void writeFileSafely(const fs::path& path, const std::string& bytes, bool replace,
                     const fs::path& source) {
  std::error_code ec;
  // The comparison goes by the file itself, not its spelling, so another path to the same file is
  // refused too, even with `replace`. A target that does not exist yet skips it.
  if (!source.empty() && fs::exists(path, ec) && fs::equivalent(path, source, ec))
    throw FileError("will not write " + named(path) + ": it is the file being read");
  try {
    files::WriteFileSafely(path, bytes,
                           replace ? files::Existing::Replace : files::Existing::Refuse);
  } catch (const files::ExistsError&) {
    throw FileError(named(path) + " already exists; give --force to replace it");
  } catch (const files::FileError& e) {
    throw FileError(e.what());
  }
}

}  // namespace dvscript
