#pragma once
// Where dvdemo finds the programs it runs: its own helpers (the narrator, the export program),
// never by a bare name and never from the show folder or the current folder, and the narrator
// the user names on the command line.
#include <filesystem>
#include <optional>
#include <string>

namespace app {

// The folder of the dvdemo program (PREFIX/bin when installed), from its export program too;
// nothing when /proc does not say where this program is.
std::optional<std::filesystem::path> DvdemoFolder();
// dvdemo's own helpers' folder (PREFIX/libexec/dvdemo beside PREFIX/bin), from where this
// program is; when /proc does not say where that is, the folder the build was configured to
// install the helpers in.
std::filesystem::path HelpersFolder();

// The export program, by name.
inline constexpr char kExportProgram[] = "dvdemo-export";
// Where this dvdemo's export program is installed (in HelpersFolder()).
std::filesystem::path ExportProgramPath();

// The narrator a voiced show runs when the command line names none: dvdemo's own, among its
// helpers, or beside the dvdemo program of a build folder; nothing when neither is there.
std::optional<std::filesystem::path> OwnNarrator();
// Why `path` cannot be the narrator --narrator names: it is not there, it is a symbolic link,
// it is not a regular file, or it has no execute bit; nothing when it can be.
std::optional<std::string> NarratorProblem(const std::filesystem::path& path);

}  // namespace app
