#pragma once
// The show folder: the one the command line names, the note when it holds no show, and the
// sample show installed with dvdemo.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace app {

// The show folder the command line names, made absolute; nothing when it is not a folder
// (there is none, or it is a file), with the message written to `err`.
std::optional<std::filesystem::path> ShowFolder(const std::string& given, std::ostream& err);

// The one line said on standard error when `folder` holds no show script it can read: a plain
// script in its place, a show project instead of a show folder, or no script at all (the
// folder, and how to give one, with the installed sample show, `sample`, as an example when
// there is one).
std::optional<std::string> MissingShowNote(const std::filesystem::path& folder,
                                           const std::optional<std::filesystem::path>& sample);
// The sample show installed with this dvdemo (PREFIX/share/dvdemo/sample), when there is one.
std::optional<std::filesystem::path> InstalledSample();

}  // namespace app
