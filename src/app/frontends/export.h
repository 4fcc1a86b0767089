#pragma once
// The export program: the show written as a video through FFmpeg's libraries. dvdemo hands
// --export over to it (app/video_export.h), so that no other run loads those libraries.
#include <ostream>

#include "app/options.h"
#include "app/run.h"

namespace app {

// Runs `program` into the video options.exportSettings.file. The key script stops the run where
// the show waits for a person without one; the part exported so far is kept. Returns the exit
// status; messages (and the progress bar, when `err` is a terminal's standard error) go to
// `err`.
int RunVideoExport(const AppOptions& options, const Program& program, std::ostream& err);

// The export program's whole run: reads dvdemo's command line (which must ask for --export),
// runs `program` into the video and returns the exit status.
int ExportMain(int argc, const char* const* argv, const Program& program);

}  // namespace app
