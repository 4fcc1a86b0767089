/*
 * Times a show by playing it through app::TimeShow and returns the report as text. ShowLength
 * works on a finished show folder, while ScriptLength first assembles a temporary one from its
 * parts and hands it to ShowLength.
 */
#include "project/show_length.h"

#include <stdexcept>

#include "app/show_timing.h"
#include "files/files.h"
#include "script/rules.h"
#include "script/script.h"
#include "show/show.h"

namespace project {

namespace fs = std::filesystem;

namespace {

// Copies `from` to `to` when it is a regular file (not a link, a pipe or a folder).
void copyRegular(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // Copy errors stay in ec and are dropped, so the show is then timed without that file.
  if (fs::is_regular_file(fs::symlink_status(from, ec))) fs::copy_file(from, to, ec);
}

}  // namespace

std::string ShowLength(const fs::path& folder) {
  return app::LengthReport(app::TimeShow(folder, show::RunShow));
}

std::string ScriptLength(std::string_view stored, const std::optional<fs::path>& library,
                         const fs::path& voices) {
  try {
    const files::TemporaryFolder show("dvscript-length");
    files::WriteFileSafely(show.path() / script::kScriptFile, stored);
    if (library) copyRegular(*library, show.path() / std::string(script::kLibraryName));
    std::error_code ec;
    // A voices folder that cannot be opened gives an empty loop, not an exception.
    for (const fs::directory_entry& e : fs::directory_iterator(voices, ec)) {
      std::string name = e.path().filename().string();
      for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
      // The lowercased name serves only this test; the copy keeps its own spelling.
      if (name.ends_with(".vox")) copyRegular(e.path(), show.path() / e.path().filename());
    }
    return ShowLength(show.path());
  } catch (const std::exception& e) {
    // Failures come back as report text, so a caller gets a line to print either way.
    return std::string("The show could not be timed: ") + e.what() + "\n";
  }
}

}  // namespace project
