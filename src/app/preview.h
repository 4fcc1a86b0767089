#pragma once
// The preview as the program runs it: --preview FILE.png plays the show headless on the
// virtual clock up to the end of one conversation turn (runtime::kTurnEndStage) (--from-turn, else
// the first) and saves that turn's page as the show drew it: frame, pictures, reply, the user's
// line and the caption, in the layout of the adapter asked for.
#include <ostream>

#include "app/options.h"
#include "app/run.h"

namespace app {

// Runs `program` until the turn's page is complete and writes it to
// options.previewSettings.file (an existing file only with --force). Without a key script the
// name "Guest" is typed at the first turn. Returns 0 when the picture was written, kBadOptions
// for a bad file name, kRecordingFailed when the show never finished the turn or the picture
// could not be written; messages go to `err`.
int RunPreview(const AppOptions& options, const Program& program, std::ostream& err);

}  // namespace app
