#pragma once
// The export as the program runs it: --export FILE writes the show as a video, made on the
// virtual clock with no window, with the key script beside it.
#include <filesystem>
#include <optional>
#include <ostream>

#include "app/run.h"
#include "imaging/png.h"
#include "pc/video.h"

namespace app {

struct AppOptions;

struct ExportSettings {
  std::optional<std::filesystem::path> file;  // --export FILE
  int fps = 30;                               // --fps N
  bool force = false;                         // --force: FILE may be replaced
};

// The picture of an adapter's frame in an exported video: the window's stretch to 4:3 (its
// --aspect), a 320-pixel-wide mode shown twice across, so every mode fills 640 x 480.
imaging::Image ExportPicture(const pc::Frame& frame);

// Runs `program` into the video options.exportSettings.file, in the export program. The key
// script stops the run where the show waits for a person without one; the part exported so far is
// kept. Returns the exit status; messages (and the progress bar, when `err` is a terminal's
// standard error) go to `err`.
int RunExport(const AppOptions& options, const Program& program, std::ostream& err);

}  // namespace app
