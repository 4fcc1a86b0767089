#pragma once
// The window and terminal front-ends as the program runs them: their options, the choice of a
// front-end when none is given, and a run of the show on one of them.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/run.h"
#include "host/headless/headless_host.h"

namespace app {

struct AppOptions;
enum class Frontend;

// Options of the window and terminal front-ends.
struct FrontendSettings {
  int scale = 0;  // --scale N: the window shows each pixel N times (1 to 8); 0: the largest that
                  // fits the screen
  bool aspect = false;  // --aspect: every mode stretched to a 4:3 picture
  bool mute = false;    // --mute: no sound
  int volume = 100;     // --volume 0..100
  // --capture-dir: where the window's screenshots and speaker recordings go (else the
  // defaults of app/capture_folders.h).
  std::filesystem::path captureDir;
};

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

// The key script and the recording beside a window or terminal, when either is asked for.
// Messages of the run go to `messages`; a bad key script or recording folder is said on `err`.
// False when they cannot be had.
bool OpenKeyScript(const AppOptions& options, std::optional<host::HeadlessHost>& script,
                   std::ostream& messages, std::ostream& err);

// Runs `program` in a window or in the terminal (options.frontend), with the scripted keys and
// the recording of a headless run when --keys or --record are given. Returns the exit status.
int RunInteractive(const AppOptions& options, const Program& program, std::ostream& err);

// Whether a run with these options may need the window, the terminal or the export: one of
// them is asked for, or the choice is left to ChooseFrontend and a display is named or
// `terminal` (standard input and output are terminals). A headless run and a preview need none.
bool NeedsShownFrontend(const AppOptions& options, bool terminal);

// ---- The front-ends besides headless, as this program has them ----
// dvdemo itself holds no window, terminal or export, so that it starts with the C++ runtime
// linked in and no library of theirs: a run that needs one is handed over to the program that
// has it, among dvdemo's helpers, with the same command line; each process has one C++
// runtime. The window and the terminal are in one program, the export in another, so that a
// window or terminal start does not load FFmpeg's libraries. Those programs and the tests
// define these in src/app/frontends/ (window.cpp, terminal.cpp, export.cpp, linked.cpp); a
// program takes what it lacks from the absent_*.cpp there (each says its front-end is not
// installed) and dvdemo its hand-over from hand_over.cpp.

// The helper programs, by name: the window and the terminal; the export.
inline constexpr char kFrontendProgram[] = "dvdemo-frontends";
inline constexpr char kExportProgram[] = "dvdemo-export";
// Where this dvdemo looks for the helper program `program`.
std::filesystem::path FrontendProgramPath(std::string_view program);
// "the window front-end is not installed (/usr/libexec/dvdemo/dvdemo-frontends: No such file
// or directory)": front-end `name` of helper program `program`.
std::string FrontendNotInstalled(std::string_view name, std::string_view program);
// Why no window can be shown on the display the surroundings name, or nothing when one can.
std::string WhyNoWindow();
// Runs `program` in an SDL window, in the terminal, or as a video (options.exportSettings);
// each returns the exit status.
int RunWindow(const AppOptions& options, const Program& program, std::ostream& err);
int RunTerminal(const AppOptions& options, const Program& program, std::ostream& err);
int RunVideoExport(const AppOptions& options, const Program& program, std::ostream& err);
// dvdemo: when NeedsShownFrontend, replaces this process with the helper program of the run's
// front-end, given `argv`, and returns only when that program cannot be started (the
// front-end then says it is not installed when it is asked to run). A helper program: returns
// at once.
void HandOverToFrontends(const AppOptions& options, const char* const* argv);

}  // namespace app
