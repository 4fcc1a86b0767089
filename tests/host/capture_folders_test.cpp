// Where the window's screenshots and recordings go: --capture-dir, else the user's pictures and
// music folders, else the folder dvdemo started in, else home; never a show folder that cannot
// be written.
#include "app/capture_folders.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using app::CaptureKind;

// A pretend environment, start folder and set of writable folders, so a case can describe a whole
// machine in one braced list, in the order of the fields.
struct World {
  std::map<std::string, std::string> environment;
  fs::path startFolder;
  // Paths match exactly: listing /home/a does not make /home/a/Music writable, so each folder that
  // should pass has to be listed itself.
  std::set<fs::path> writable;

  // Both lambdas hold this World by pointer, so it must outlive the surroundings made from it.
  app::CaptureSurroundings surroundings() const {
    app::CaptureSurroundings around;
    around.environment = [this](const char* name) -> std::optional<std::string> {
      auto it = environment.find(name);
      // An unset variable is reported as no value, which differs from one that is set but empty.
      if (it == environment.end()) return std::nullopt;
      return it->second;
    };
    around.startFolder = startFolder;
    around.writable = [this](const fs::path& p) { return writable.count(p) > 0; };
    return around;
  }
};

TEST(CaptureFolders, TheFirstWritableOfThePicturesOrMusicFolderTheStartFolderAndHome) {
  // No case lists this folder as writable, so every case that starts in it must pass over it.
  const fs::path show = "/usr/share/dvdemo/sample";  // an installed show: read-only
  struct Case {
    const char* name;
    World world;
    CaptureKind kind;
    std::optional<fs::path> expected;
  };
  // Several cases offer a tempting wrong answer. The sounds case also has a writable pictures
  // folder, and expects $HOME/Music to become /home/a/Music. The start folder case has a writable
  // home as well, which shows the order. In the last case Pics is listed as writable, so only its
  // being relative can rule it out.
  const std::vector<Case> cases = {
      {"pictures folder",
       {{{"XDG_PICTURES_DIR", "/home/a/Pics"}, {"HOME", "/home/a"}},
        show,
        {"/home/a/Pics", "/home/a"}},
       CaptureKind::Screenshots,
       fs::path("/home/a/Pics")},
      {"music folder for sounds",
       {{{"XDG_PICTURES_DIR", "/home/a/Pics"},
         {"XDG_MUSIC_DIR", "$HOME/Music"},
         {"HOME", "/home/a"}},
        show,
        {"/home/a/Pics", "/home/a/Music"}},
       CaptureKind::Sounds,
       fs::path("/home/a/Music")},
      {"read-only show folder, no pictures folder: home",
       {{{"HOME", "/home/a"}}, show, {"/home/a"}},
       CaptureKind::Screenshots,
       fs::path("/home/a")},
      {"pictures folder missing or read-only: home, not the show folder",
       {{{"XDG_PICTURES_DIR", "/home/a/Pics"}, {"HOME", "/home/a"}}, show, {"/home/a"}},
       CaptureKind::Screenshots,
       fs::path("/home/a")},
      {"a writable start folder",
       {{{"HOME", "/home/a"}}, "/home/a/shows/mine", {"/home/a", "/home/a/shows/mine"}},
       CaptureKind::Sounds,
       fs::path("/home/a/shows/mine")},
      {"nothing writable",
       {{{"HOME", "/home/a"}}, show, {}},
       CaptureKind::Screenshots,
       std::nullopt},
      {"a relative pictures folder is no folder",
       {{{"XDG_PICTURES_DIR", "Pics"}, {"HOME", "/home/a"}}, show, {"Pics", "/home/a"}},
       CaptureKind::Screenshots,
       fs::path("/home/a")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::DefaultCaptureFolder(c.kind, c.world.surroundings()), c.expected) << c.name;
  }
}

// Here the lookup reads a real file, found through HOME in a temporary folder.
TEST(CaptureFolders, TheUserDirsFileNamesThePicturesAndMusicFolders) {
  dvtest::TempDir home;
  fs::create_directories(home / ".config");
  dvtest::WriteFile(home / ".config/user-dirs.dirs",
                    "# written by xdg-user-dirs-update\n"
                    "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                    "XDG_MUSIC_DIR=\"/srv/music\"\n"
                    "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  // Nothing is writable and Bilder is never created, yet both folders are expected below:
  // XdgUserFolder names a folder and leaves the check of it to others.
  World world{{{"HOME", home.path().string()}}, "/", {}};
  EXPECT_EQ(app::XdgUserFolder(CaptureKind::Screenshots, world.surroundings()), home / "Bilder");
  EXPECT_EQ(app::XdgUserFolder(CaptureKind::Sounds, world.surroundings()), fs::path("/srv/music"));
  // XDG_CONFIG_HOME moves the file; the variable itself wins over the file.
  world.environment["XDG_CONFIG_HOME"] = (home / "elsewhere").string();
  // No file exists under the new configuration folder, and the one in .config must not be used in
  // its place.
  EXPECT_FALSE(app::XdgUserFolder(CaptureKind::Screenshots, world.surroundings()));
  world.environment["XDG_PICTURES_DIR"] = "/pictures";
  EXPECT_EQ(app::XdgUserFolder(CaptureKind::Screenshots, world.surroundings()),
            fs::path("/pictures"));
}

TEST(CaptureFolders, CaptureDirMustBeAFolderThatCanBeWritten) {
  dvtest::TempDir dir;
  dvtest::WriteFile(dir / "file.txt", "");
  // Hands back the parse result and puts the error stream's text in err, replacing what an earlier
  // call left there.
  auto parse = [](const std::string& folder, std::string* err) {
    const char* argv[] = {"dvdemo", "--capture-dir", folder.c_str()};
    std::ostringstream out, e;
    app::ParsedCommandLine p = app::ParseCommandLine(3, argv, out, e);
    *err = e.str();
    return p;
  };
  std::string err;
  app::ParsedCommandLine p = parse(dir.path().string(), &err);
  ASSERT_TRUE(p.options) << err;
  EXPECT_EQ(p.options->frontendSettings.captureDir, dir.path());

  // A missing folder and a plain file are refused alike, with a message that names the option and
  // the path.
  for (const fs::path& bad : {dir / "nosuch", dir / "file.txt"}) {
    p = parse(bad.string(), &err);
    EXPECT_FALSE(p.options) << bad;
    EXPECT_EQ(p.exitStatus, app::kBadOptions) << bad;
    EXPECT_NE(err.find("--capture-dir " + bad.string() + ": "), std::string::npos) << err;
  }
  // The same three paths put to the check directly, against the real disk.
  EXPECT_TRUE(app::WritableFolder(dir.path()));
  EXPECT_FALSE(app::WritableFolder(dir / "file.txt"));
  EXPECT_FALSE(app::WritableFolder(dir / "nosuch"));
}

}  // namespace
