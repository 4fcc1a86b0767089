/*
 * Reads a project's files by paths relative to one resolved root folder. The constructor fixes
 * that root, and the other methods join their paths to it. read resolves links, then checks place,
 * kind and size before it loads anything; a failure becomes an entry in Problems and an empty
 * result, so a build can go on and gather more of them.
 */
#include "project/project_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "files/files.h"

namespace project {

namespace fs = std::filesystem;

namespace {

// What a file that is not a regular one is, in words.
std::string kindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "not a regular file";
}

// Compares whole path components, so /a/show2 is not inside /a/show, while the root itself counts
// as inside. Both paths must already be resolved, since a ".." left in one would be compared as a
// plain name.
bool inside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p)
    if (p == path.end() || *p != *r) return false;
  return true;
}

}  // namespace

ProjectFiles::ProjectFiles(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    throw std::runtime_error(folder.string() + " is not a folder: give the project's folder (one " +
                             "holding show.txt and pictures/), or make one with dvscript new");
  // inside needs the root free of links and "..", in the same form as the resolved paths that read
  // compares with it.
  root_ = fs::canonical(folder, ec);
  if (ec) throw std::runtime_error(folder.string() + ": " + ec.message());
}

bool ProjectFiles::exists(const fs::path& relative) const {
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link still exists here.
  return fs::symlink_status(root_ / relative, ec).type() != fs::file_type::not_found && !ec;
}

std::optional<std::string> ProjectFiles::read(const fs::path& relative, std::uint64_t largest,
                                              const std::string& what, Problems& problems) const {
  const std::string name = relative.generic_string();
  const fs::path path = root_ / relative;
  std::error_code ec;
  // A link may point inside the project; one that leads out of it is not the project's.
  const fs::path real = fs::weakly_canonical(path, ec);
  if (ec || !inside(real, root_)) {
    problems.add(name + " (" + what + ") is a link to " + real.string() +
                 ", outside the project: a project's files lie in its folder; copy the file in");
    return std::nullopt;
  }
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0) {
    problems.add(name + " (" + what + ") is missing");
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    problems.add(name + " (" + what + ") is " + kindOf(st) +
                 ", not a file: put a regular file there");
    return std::nullopt;
  }
  // A size equal to the limit passes: with kLargestPictureFile, 16777216 bytes are read and
  // 16777217 refused.
  if (std::uint64_t(st.st_size) > largest) {
    problems.add(name + " (" + what + ") is " + std::to_string(st.st_size) + " bytes, over the " +
                 std::to_string(largest) + " such a file may have: shorten it");
    return std::nullopt;
  }
  try {
    // The limit is passed again because the file can change after the stat above.
    return files::ReadRegularFile(real, largest, name);
  } catch (const files::FileError& e) {
    problems.add(std::string(e.what()) + " (" + what + ")");
    return std::nullopt;
  }
}

std::vector<std::string> ProjectFiles::list(const fs::path& relative) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(root_ / relative, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  // Directory order is unspecified; sorting gives the same list on each run.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace project
