#pragma once
// The show's length as the build and the check print it: the show played on the virtual clock
// in this process as dvdemo plays it headless (app/show_timing.h), each turn and the whole
// show said as m:ss.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace project {

// The lengths of the show in the show folder `folder`, as lines of a report.
std::string ShowLength(const std::filesystem::path& folder);

// The same for the stored script `stored`, played with the picture library `library` (none:
// the show finds no pictures) and the voice files in the folder `voices`, from a temporary show
// folder made of copies of them (only regular files are copied).
std::string ScriptLength(std::string_view stored,
                         const std::optional<std::filesystem::path>& library,
                         const std::filesystem::path& voices);

}  // namespace project
