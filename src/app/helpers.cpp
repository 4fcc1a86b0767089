#include "app/helpers.h"

#include <cstdlib>
#include <system_error>

#include "version.h"

namespace app {

std::optional<std::filesystem::path> DvdemoFolder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  if (program.filename() == kExportProgram) {
    return (program.parent_path() / dvdemo::kProgramsFromHelpers).lexically_normal();
  }
  return program.parent_path();
}

void UseInstalledHelpers() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::optional<fs::path> programs = DvdemoFolder();
  if (!programs) return;
  const fs::path helpers = (*programs / dvdemo::kHelpersFromPrograms).lexically_normal();
  if (!fs::is_directory(helpers, ec)) return;
  // The show's commands are looked for in the show folder first, then along PATH.
  const char* path = std::getenv("PATH");
  const std::string rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  ::setenv("PATH", (helpers.string() + ":" + rest).c_str(), 1);
}

std::optional<std::filesystem::path> ExportProgramPath() {
  const std::optional<std::filesystem::path> programs = DvdemoFolder();
  if (!programs) return std::nullopt;
  return (*programs / dvdemo::kHelpersFromPrograms / kExportProgram).lexically_normal();
}

}  // namespace app
