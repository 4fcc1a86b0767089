#include "dvscript/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "files/files.h"

namespace dvscript {

namespace fs = std::filesystem;

namespace {

std::string named(const fs::path& path) {
  return "'" + path.string() + "'";
}

}  // namespace

std::string readFile(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec))
    throw FileError("cannot read " + named(path) + ": it is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("cannot read " + named(path) + ": " + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw FileError("cannot read " + named(path) + ": " + std::strerror(errno));
  return bytes.str();
}

void writeFileSafely(const fs::path& path, const std::string& bytes, bool replace,
                     const fs::path& source) {
  std::error_code ec;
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
