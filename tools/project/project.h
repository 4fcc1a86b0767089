#pragma once
// tools/project/: a show made from a project folder in one command (`dvscript build`), and a
// new project from a template (`dvscript new`).
//
// A project folder holds
//   show.txt            the plain script, one record a line (lines beginning with # are notes
//                       for the author and are left out)
//   pictures/NAME.png   every picture the script names and the gallery's three hearts, PNG or
//   pictures/NAME.jpg   JPEG, in any colours
//   voices/NAME.txt     for a voiced show: the words of the narration NAME.vox, and Final.txt,
//                       the words before the closing pages
// and the build makes the finished show folder OUT from it: DVScr.dat, DemoLib.pcl (every
// picture in one shared palette that keeps the frame's and the text's colours), the voice files
// spoken from their words with their words beside them, keys.txt for a headless run, and the
// text-layout variant OUT/text/ with the pictures as CGA pictures. A project is data: only
// regular files inside it are read, each up to a size that suits it, and nothing is written
// outside OUT. Nothing is written at all while any problem is found.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace project {

// The exit statuses: 0 made, 1 the project has problems (each printed with the fix), 2 the
// command line or the folders given cannot be used.
inline constexpr int kProblems = 1;
inline constexpr int kBadFolders = 2;

// Builds the show folder `out` from the project folder `folder`; prints what it made and the
// show's length to `out`, every problem to `err`.
int Build(const std::filesystem::path& folder, const std::filesystem::path& outFolder,
          std::ostream& out, std::ostream& err);

// Builds, then builds again on every save to the project (inotify on the project folder,
// pictures/ and voices/), until the program is ended. A build with problems writes nothing, so
// the last good show stays in `outFolder`; its problems are printed.
int Watch(const std::filesystem::path& folder, const std::filesystem::path& outFolder,
          std::ostream& out, std::ostream& err);

// Makes a new project in `folder` (which must not exist yet, or be empty): a three-turn show
// that builds and plays as it stands.
int MakeNew(const std::filesystem::path& folder, std::ostream& out, std::ostream& err);

// The problems one build finds, each a sentence naming the file (and line, or picture) and the
// fix; empty when the project builds.
struct Problems {
  std::vector<std::string> messages;
  void add(std::string message) { messages.push_back(std::move(message)); }
  bool any() const { return !messages.empty(); }
};

}  // namespace project
