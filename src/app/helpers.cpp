/*
 * Locates programs from where the running executable is, without consulting PATH. DvdemoFolder
 * gives the starting point, HelpersFolder derives the helpers' place from it, and the export
 * program and narrator are looked for there. Nothing is cached, so each call reads /proc again.
 */
#include "app/helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "script/rules.h"
#include "version.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// A regular file, itself and not through a symbolic link, with the execute bit.
bool executableFile(const fs::path& path) {
  struct stat st {};
  // lstat has to come first: access follows symbolic links and would accept a link to an
  // executable.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<fs::path> DvdemoFolder() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  // The export program sits among the helpers, not beside dvdemo, so the way back to the programs'
  // folder is applied; lexically_normal folds its ".." parts without touching the disk.
  if (program.filename() == kExportProgram) {
    return (program.parent_path() / dvdemo::kProgramsFromHelpers).lexically_normal();
  }
  return program.parent_path();
}

fs::path HelpersFolder() {
  const std::optional<fs::path> programs = DvdemoFolder();
  if (!programs) return dvdemo::kInstalledHelpers;
  return (*programs / dvdemo::kHelpersFromPrograms).lexically_normal();
}

fs::path ExportProgramPath() {
  return HelpersFolder() / kExportProgram;
}

std::optional<fs::path> OwnNarrator() {
  const fs::path name(script::kNarratorProgram);
  const fs::path installed = HelpersFolder() / name;
  if (executableFile(installed)) return installed;
  // A build folder keeps the narrator in bin/ beside dvdemo.
  if (const std::optional<fs::path> programs = DvdemoFolder()) {
    if (executableFile(*programs / name)) return *programs / name;
  }
  return std::nullopt;
}

std::optional<std::string> NarratorProblem(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "there is no such file";
  // Tested before S_ISREG, which a link fails too, so that a link gets the more exact answer.
  if (S_ISLNK(st.st_mode)) {
    return "it is a symbolic link; name the program itself, so that what runs is what you named";
  }
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (::access(path.c_str(), X_OK) != 0) return "it is not executable (it has no execute bit)";
  return std::nullopt;
}

}  // namespace app
