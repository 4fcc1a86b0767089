// The window front-end: the display probe and a run of the show in an SDL window.
#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/capture_folders.h"
#include "app/frontends.h"
#include "app/frontends/audio_settings.h"
#include "app/machine_options.h"
#include "app/watch.h"
#include "host/common/quiet_stderr.h"
#include "host/window/window_host.h"

namespace app {

// SDL is started and stopped again; what its drivers say on standard error while they look
// for a display is not shown.
std::string WhyNoWindow() {
  const char* x11 = std::getenv("DISPLAY");
  // DISPLAY=:5 gives `the display ":5"`; unset or empty, as it may be under Wayland, it gives
  // plain `the display`, and the reasons below are appended to either.
  std::string display = x11 && *x11 ? std::string("the display \"") + x11 + "\"" : "the display";
  // Set before SDL starts, since SDL reads it then: otherwise SDL would catch SIGINT and SIGTERM
  // itself and turn them into quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::string why;
  {
    host::QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      why = display + " cannot be opened (" + SDL_GetError() + ")";
    } else {
      // SDL returns null when no driver is current, and a std::string must not be built from null.
      const std::string name = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
      if (name == "offscreen" || name == "dummy") {
        why = display + " cannot be opened (SDL has only its " + name + " driver)";
      } else if (SDL_GetNumVideoDisplays() < 1) {
        why = display + " has no screen";
      }
      // Reached only after a successful start, which it balances; SDL counts the starts of a
      // subsystem, so another user of its video would keep it.
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }
  return why;
}

int RunWindow(const AppOptions& options, const Program& program, std::ostream& err) {
  const runtime::Options machine =
      MachineOptions(options, options.adapter, runtime::ClockMode::Real);
  HostsBeside beside;
  // Messages go straight to `err`: unlike the terminal front-end, a window leaves the terminal
  // free, so nothing has to wait.
  if (!OpenKeyScript(options, beside, err, err)) return kBadOptions;
  const FrontendSettings& settings = options.frontendSettings;
  host::WindowOptions wo;
  wo.scale = settings.scale;
  wo.exactScale = settings.scale > 0;
  wo.scaling = settings.integerScaling ? host::Scaling::Integer : host::Scaling::Sharp;
  wo.fitScreen = true;
  // A folder the user gave takes both pictures and sounds; otherwise each kind has its own
  // default, and an empty path when there is none.
  if (!settings.captureDir.empty()) {
    wo.screenshotDirectory = wo.soundDirectory = settings.captureDir;
  } else {
    const CaptureSurroundings around = ProcessSurroundings();
    wo.screenshotDirectory =
        DefaultCaptureFolder(CaptureKind::Screenshots, around).value_or(std::filesystem::path());
    wo.soundDirectory =
        DefaultCaptureFolder(CaptureKind::Sounds, around).value_or(std::filesystem::path());
  }
  wo.aspect = settings.aspect;
  wo.audio = AudioOf(settings);
  wo.toggleSpeech = SpeechToggle(beside);
  // Declared after `beside`, so it is destroyed first: the speech toggle inside its options refers
  // to `beside`.
  std::optional<host::WindowHost> window;
  try {
    window.emplace(wo);
  } catch (const host::WindowError& e) {
    err << "dvdemo: " << e.what() << '\n';
    return kCannotStart;
  }
  // Only now is there a speaker device to hand to the voice, as it belongs to the window.
  HearSpeechThrough(beside, &window->audio());
  if (options.watch) {
    const WatchView view{[&](const std::string& note) { window->setTitleNote(note); },
                         [&] { return window->closed(); }};
    return RunWatched(options, program, beside, &*window, machine, view, err);
  }
  return RunOnStage(beside.on(&*window, options.fromTurn, bool(options.keysFile), &err), machine,
                    program);
}

}  // namespace app
