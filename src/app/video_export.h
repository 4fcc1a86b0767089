#pragma once
// The export as the program runs it: --export FILE writes the show as a video, made on the
// virtual clock with no window, with the key script beside it.
#include <filesystem>
#include <optional>
#include <ostream>

#include "app/run.h"

namespace app {

struct AppOptions;

struct ExportSettings {
  std::optional<std::filesystem::path> file;  // --export FILE
  int fps = 30;                               // --fps N
  bool force = false;                         // --force: FILE may be replaced
};

// Whether this dvdemo was built with FFmpeg's libraries, and so can export.
bool CanExport();

// Runs `program` into the video options.exportSettings.file. The key script stops the run
// where the show waits for a person without one; the part exported so far is kept. Returns the
// exit status; messages (and the progress bar, when `err` is a terminal's standard error) go
// to `err`.
int RunExport(const AppOptions& options, const Program& program, std::ostream& err);

}  // namespace app
