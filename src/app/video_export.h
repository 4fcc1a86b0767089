#pragma once
// The export as dvdemo runs it: --export FILE writes the show as a video, made on the virtual
// clock with no window, by the export program among dvdemo's helpers (app/frontends/export.h),
// so that FFmpeg's libraries are loaded by exports alone.
#include <filesystem>
#include <optional>
#include <ostream>

namespace app {

struct ExportSettings {
  std::optional<std::filesystem::path> file;  // --export FILE
  int fps = 30;                               // --fps N
  bool force = false;                         // --force: FILE may be replaced
};

// The export program, by name.
inline constexpr char kExportProgram[] = "dvdemo-export";

// Where this dvdemo's export program is installed (its helpers' folder, found from where
// /proc/self/exe says this program is); nothing when /proc does not say.
std::optional<std::filesystem::path> ExportProgramPath();

// Replaces this process with the export program, given the same command line `argv`. Returns
// only when it cannot: with kCannotStart, after saying why on `err` (this dvdemo was built
// without FFmpeg's libraries, or the export program is not installed or cannot be found).
int ExportInHelper(const char* const* argv, std::ostream& err);

}  // namespace app
