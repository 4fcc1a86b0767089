/*
 * Picks the folder for screenshots or sound recordings by trying an ordered list and taking the
 * first writable one. Environment, start folder and write test all come in through
 * CaptureSurroundings, so the choice can run on made-up surroundings as well as on those from
 * ProcessSurroundings. The XDG lookup adds at most one candidate, which is not tested until
 * DefaultCaptureFolder goes through the list.
 */
#include "app/capture_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace app {

namespace {

namespace fs = std::filesystem;

const char* VariableFor(CaptureKind kind) {
  return kind == CaptureKind::Screenshots ? "XDG_PICTURES_DIR" : "XDG_MUSIC_DIR";
}

// A value of user-dirs.dirs: "$HOME/Pictures" or "/absolute/path", quoted.
std::optional<fs::path> ExpandUserDir(std::string value, const std::optional<std::string>& home) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  if (value.rfind("$HOME", 0) == 0) {
    if (!home) return std::nullopt;
    value = *home + value.substr(5);
  }
  // A relative path is refused, so a result never depends on the current folder.
  if (value.empty() || value.front() != '/') return std::nullopt;
  return fs::path(value);
}

}  // namespace

bool WritableFolder(const fs::path& folder) {
  std::error_code ec;
  // Creating a file in a folder takes both write and search permission, hence the two flags.
  return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

CaptureSurroundings ProcessSurroundings() {
  CaptureSurroundings around;
  around.environment = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    // An empty variable counts as unset, so callers test only for presence.
    if (!v || !*v) return std::nullopt;
    return std::string(v);
  };
  std::error_code ec;
  around.startFolder = fs::current_path(ec);
  around.writable = WritableFolder;
  return around;
}

std::optional<fs::path> XdgUserFolder(CaptureKind kind, const CaptureSurroundings& around) {
  const char* variable = VariableFor(kind);
  const std::optional<std::string> home = around.environment("HOME");
  // A variable that is set settles the answer: if its value is unusable, user-dirs.dirs is still
  // not read.
  if (std::optional<std::string> value = around.environment(variable)) {
    return ExpandUserDir(*value, home);
  }
  fs::path config;
  if (std::optional<std::string> c = around.environment("XDG_CONFIG_HOME")) {
    config = *c;
  } else if (home) {
    config = fs::path(*home) / ".config";
  } else {
    return std::nullopt;
  }
  std::ifstream in(config / "user-dirs.dirs");
  const std::string prefix = std::string(variable) + "=";
  // A file that cannot be opened makes the first getline fail, which ends in nothing found.
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) return ExpandUserDir(line.substr(prefix.size()), home);
  }
  return std::nullopt;
}

std::optional<fs::path> DefaultCaptureFolder(CaptureKind kind, const CaptureSurroundings& around) {
  std::vector<fs::path> candidates;
  if (std::optional<fs::path> xdg = XdgUserFolder(kind, around)) candidates.push_back(*xdg);
  if (!around.startFolder.empty()) candidates.push_back(around.startFolder);
  if (std::optional<std::string> home = around.environment("HOME")) candidates.push_back(*home);
  for (const fs::path& folder : candidates) {
    if (around.writable(folder)) return folder;
  }
  return std::nullopt;
}

}  // namespace app
