/*
 * Judges whether a path can serve as a show folder and words the message when it cannot.
 * ShowFolder looks only at the folder itself, MissingShowNote looks inside one for a script, and
 * InstalledSample finds a folder that such a note can offer as an example. The file system is
 * mostly asked through error codes, so a path that cannot be examined is treated as missing.
 */
#include "app/show_folder.h"

#include <cstdio>
#include <system_error>

#include "app/helpers.h"
#include "files/files.h"
#include "runtime/runtime.h"
#include "script/rules.h"
#include "script/script.h"
#include "version.h"

namespace app {

std::optional<std::filesystem::path> ShowFolder(const std::string& given, std::ostream& err) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The path is tidied as text, without following links: /shows/a/../b becomes /shows/b. If
  // absolute() fails it gives an empty path, which the test below reports as no such folder.
  const fs::path folder = fs::absolute(given, ec).lexically_normal();
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status)) {
    err << "dvdemo: " << given << ": there is no such folder\n";
    return std::nullopt;
  }
  if (!fs::is_directory(status)) {
    err << "dvdemo: " << given << " is a file, not a show folder; give the folder that holds "
        << "the show's DVScr.dat";
    const fs::path parent = fs::path(given).parent_path();
    // For shows/DVScr.dat the folder shows is suggested; a bare DVScr.dat has an empty parent, so
    // nothing is added.
    if (fs::path(given).filename() == "DVScr.dat" && !parent.empty()) {
      err << " (" << parent.string() << ")";
    }
    err << '\n';
    return std::nullopt;
  }
  return folder;
}

std::optional<std::string> MissingShowNote(const std::filesystem::path& folder,
                                           const std::optional<std::filesystem::path>& sample) {
  std::error_code ec;
  const std::filesystem::path script = runtime::ResolveInFolder(folder, script::kScriptFile);
  if (std::filesystem::is_regular_file(script, ec)) {
    // A plain script where the stored one belongs: the show cannot read it.
    std::string start(64 * 1024, '\0');
    try {
      files::File f = files::OpenRegularFile(script);
      // At most the first 64 KiB are judged, cut to what was really read so that no filler zeros
      // count as text.
      start.resize(f ? std::fread(start.data(), 1, start.size(), f.get()) : 0);
    } catch (const files::FileError&) {
      start.clear();
    }
    if (!script::isPlainScript(start)) return std::nullopt;
    return "dvdemo: " + script.string() +
           " is a plain script, which the show cannot read: store it with dvscript encode "
           "PLAIN.txt DVScr.dat, or make the whole show folder with dvscript build PROJECT OUT";
  }
  if (std::filesystem::is_regular_file(folder / "show.txt", ec))
    return "dvdemo: " + folder.string() +
           " is a show project (show.txt), not a show folder: make the show with dvscript build " +
           folder.string() + " OUT, then dvdemo OUT";
  std::string note = "dvdemo: there is no show in " + folder.string() + " (no " +
                     script::kScriptFile + "); give the show folder: dvdemo FOLDER";
  if (sample) note += ", e.g. dvdemo " + sample->string();
  return note;
}

std::optional<std::filesystem::path> InstalledSample() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::optional<fs::path> programs = DvdemoFolder();
  if (!programs) return std::nullopt;
  const fs::path sample = (*programs / dvdemo::kSampleFromPrograms).lexically_normal();
  // Checked here so that the note does not offer a folder that is not there.
  if (!fs::is_directory(sample, ec)) return std::nullopt;
  return sample;
}

}  // namespace app
