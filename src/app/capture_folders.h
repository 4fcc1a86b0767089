#pragma once
// Where the window saves its screenshots (Ctrl+F5) and speaker recordings (Ctrl+F6).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace app {

enum class CaptureKind { Screenshots, Sounds };

// What the choice looks at: the environment, the folder dvdemo was started in, and whether a
// folder can be written to (by this user, on a file system that takes writes).
struct CaptureSurroundings {
  std::function<std::optional<std::string>(const char* name)> environment;
  std::filesystem::path startFolder;
  std::function<bool(const std::filesystem::path&)> writable;
};
// The surroundings of this process.
CaptureSurroundings ProcessSurroundings();

// The user's folder of pictures or music as the XDG user directories name it: the variable
// XDG_PICTURES_DIR / XDG_MUSIC_DIR, else its line in $XDG_CONFIG_HOME/user-dirs.dirs
// (~/.config/user-dirs.dirs), with $HOME expanded. Nothing when neither names one.
std::optional<std::filesystem::path> XdgUserFolder(CaptureKind kind,
                                                   const CaptureSurroundings& around);

// The default folder for captures of `kind`: the first that exists and can be written of the
// user's pictures (or music) folder, the folder dvdemo was started in, and the home folder.
// A show folder is chosen only as the folder dvdemo was started in, and only when it can be
// written: an installed show's read-only folder never is. Nothing when none will do.
std::optional<std::filesystem::path> DefaultCaptureFolder(CaptureKind kind,
                                                          const CaptureSurroundings& around);

// Whether a folder exists and this process can create files in it.
bool WritableFolder(const std::filesystem::path& folder);

}  // namespace app
