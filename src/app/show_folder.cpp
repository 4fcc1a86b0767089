#include "app/show_folder.h"

#include <system_error>

#include "app/helpers.h"
#include "runtime/runtime.h"
#include "script/script.h"
#include "version.h"

namespace app {

std::optional<std::filesystem::path> ShowFolder(const std::string& given, std::ostream& err) {
  namespace fs = std::filesystem;
  std::error_code ec;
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
  if (std::filesystem::is_regular_file(runtime::ResolveInFolder(folder, script::kScriptFile), ec)) {
    return std::nullopt;
  }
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
  if (!fs::is_directory(sample, ec)) return std::nullopt;
  return sample;
}

}  // namespace app
