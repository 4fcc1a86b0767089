#pragma once
// The web export: --export FILE.html writes the show as one page that plays when opened from
// disk (the web player, its code and fonts, and the show's files inside it), and --export
// FILE.zip a folder's worth of files for any static web host (index.html playing the show,
// which sits beside it in show/, and .gz copies a server can send as they are). dvdemo makes
// both itself from the installed web player's files: no FFmpeg and no Emscripten are needed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/options.h"

namespace app {

enum class WebExportKind { Html, Zip };

// The kind of web export FILE asks for (.html, .htm or .zip in any letter case); nothing for
// any other file, which is a video.
std::optional<WebExportKind> WebExportKindOf(const std::filesystem::path& file);

// The web player this dvdemo installed (PREFIX/share/dvdemo/web beside PREFIX/bin), when it is
// there.
std::optional<std::filesystem::path> InstalledWebPlayer();

// The largest files the web player takes, as its zip reader (web/zip.js) has them.
struct WebLimits {
  static constexpr std::uint64_t kMiB = 1024 * 1024;
  static constexpr std::uint64_t kScript = 16 * kMiB;
  static constexpr std::uint64_t kLibrary = 64 * kMiB;
  static constexpr std::uint64_t kVoice = 4 * kMiB;
  static constexpr std::uint64_t kTotal = 128 * kMiB;
};

// A file of the show or of the player, by its name in the page.
struct NamedFile {
  std::string name;
  std::string bytes;
};

// The files of the show in `folder` that the web player plays: the script, the picture library
// and every voice file (.vox), each within the player's limits. Throws files::FileError naming
// the file that cannot be read, is not a file or is larger than the player takes.
std::vector<NamedFile> ReadShowFiles(const std::filesystem::path& folder);

// The web player's files from its folder `player`: index.html first, then the style sheets and
// scripts it names, dvdemo.wasm and pcfonts.bin. Throws files::FileError.
std::vector<NamedFile> ReadPlayerFiles(const std::filesystem::path& player);

// The one page holding the player `player` (as ReadPlayerFiles gives it) and the show `show`,
// titled after `title`. Throws std::runtime_error when index.html is not as the player's.
std::string MakeHtmlPage(const std::vector<NamedFile>& player, const std::vector<NamedFile>& show,
                         const std::string& title);
// The archive of the player and the show in show/, with .gz copies.
std::string MakeSiteZip(const std::vector<NamedFile>& player, const std::vector<NamedFile>& show);

// Writes the export `options` ask for (their exportSettings.file is a web export), listing what
// it put in on `out`. Returns 0, or kBadOptions, kCannotStart or kRecordingFailed after saying
// why on `err`.
int WebExport(const AppOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
