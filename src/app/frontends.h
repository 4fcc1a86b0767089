#pragma once
// The window and terminal front-ends as the program runs them: the choice of a front-end when
// none is given, and a run of the show on one of them.
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "app/options.h"
#include "app/run.h"
#include "host/audio/speaker_audio.h"

namespace app {

// The front-end used when --frontend is not given, and why when it is not the window.
struct FrontendChoice {
  Frontend frontend;
  std::string
      why;  // e.g. "the display \":5\" cannot be opened, and standard output is not a terminal"
};

// A window when there is a display SDL shows windows on (its offscreen and dummy drivers show
// nobody anything, so a stale DISPLAY does not count; WhyNoWindow asks SDL, only when a display
// is named); otherwise the terminal when `terminal` (standard input and output are terminals);
// otherwise headless.
FrontendChoice ChooseFrontend(bool terminal);
// Whether standard input and output are both terminals.
bool OnTerminal();

// The key script and the recording beside a window or terminal, each when it is asked for.
// Messages of the run go to `messages`; a bad key script or recording folder is said on `err`.
// False when they cannot be had.
bool OpenKeyScript(const AppOptions& options, HostsBeside& beside, std::ostream& messages,
                   std::ostream& err);

// The speech key's toggle for a front-end (F8), none when the show has no voice; the voice
// beside it plays what it synthesises through `audio` (the speaker's device), when it has one.
std::function<bool(runtime::Runtime&)> SpeechToggle(HostsBeside& beside);
void HearSpeechThrough(HostsBeside& beside, host::SpeakerAudio* audio);

// Runs `program` in a window or in the terminal (options.frontend), with the scripted keys and
// the recording of a headless run when --keys or --record are given. Returns the exit status.
int RunInteractive(const AppOptions& options, const Program& program, std::ostream& err);

// Why no window can be shown on the display the surroundings name, or nothing when one can.
std::string WhyNoWindow();
// Runs `program` in an SDL window or in the terminal; each returns the exit status.
int RunWindow(const AppOptions& options, const Program& program, std::ostream& err);
int RunTerminal(const AppOptions& options, const Program& program, std::ostream& err);

}  // namespace app
