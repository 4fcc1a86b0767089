#pragma once
// Where an installed dvdemo finds its own programs: its helpers' folder (the narrator, the
// export program), from the folder /proc/self/exe says dvdemo is in.
#include <filesystem>
#include <optional>

namespace app {

// An installed dvdemo keeps its helpers (the narrator a voiced show runs) in a folder of its
// own (PREFIX/libexec/dvdemo beside PREFIX/bin): when that folder is there, it is put at the
// front of PATH, so a show's command is found in the show folder first, then among the
// helpers, then along the user's PATH.
void UseInstalledHelpers();
// The folder of the dvdemo program (PREFIX/bin when installed), from its export program too;
// nothing when /proc does not say where this program is.
std::optional<std::filesystem::path> DvdemoFolder();

// The export program, by name.
inline constexpr char kExportProgram[] = "dvdemo-export";
// Where this dvdemo's export program is installed (its helpers' folder); nothing when /proc
// does not say where this program is.
std::optional<std::filesystem::path> ExportProgramPath();

}  // namespace app
