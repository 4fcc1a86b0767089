#pragma once
// The files of a project folder, read as data: only regular files inside the folder (a link
// that leads out of it is refused), each up to a size that suits what it is.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "project/project.h"

namespace project {

class ProjectFiles {
 public:
  // `folder` must be a folder; throws std::runtime_error saying why not.
  explicit ProjectFiles(const std::filesystem::path& folder);

  const std::filesystem::path& root() const { return root_; }

  // Whether `relative` names anything at all (a file, a folder, a link, a pipe).
  bool exists(const std::filesystem::path& relative) const;
  // The whole of the file `relative` (e.g. "voices/TURN01.txt") of at most `largest` bytes;
  // nothing, with the problem added to `problems`, when it is no regular file inside the
  // project or is larger. `what` says what the file is for, in the messages.
  std::optional<std::string> read(const std::filesystem::path& relative, std::uint64_t largest,
                                  const std::string& what, Problems& problems) const;
  // The names of the entries of the folder `relative`, sorted; empty when there is none.
  std::vector<std::string> list(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path root_;
};

}  // namespace project
