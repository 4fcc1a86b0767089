#include "app/frontends.h"

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>

#include "app/app.h"
#include "host/headless/headless_host.h"
#include "host/terminal/terminal_host.h"
#include "host/window/window_host.h"
#include "runtime/fonts.h"

namespace app {

namespace {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

// The key script and the recording beside a window or terminal, when either is asked for.
// Messages of the run go to `messages`; a bad key script or recording folder is said on `err`.
// False when they cannot be had.
bool OpenScript(const AppOptions& options, std::optional<headless::HeadlessHost>& script,
                std::ostream& messages, std::ostream& err) {
  if (!options.keysFile && !options.recordDir) return true;
  try {
    script.emplace(ScriptOptions(options, true, messages));
  } catch (const std::exception& e) {
    err << "dvdemo: " << e.what() << '\n';
    return false;
  }
  return true;
}

}  // namespace

Frontend ChooseFrontend() {
  if (HasDisplay()) {
    // SDL must start and find a screen; the probe leaves nothing behind.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      const bool screen = SDL_GetNumVideoDisplays() > 0;
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      if (screen) return Frontend::Window;
    }
  }
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) return Frontend::Terminal;
  return Frontend::Headless;
}

int RunInteractive(const AppOptions& options, const Program& program, std::ostream& err) {
  // The terminal shows the show's text layout: its adapter is a CGA unless one is asked for.
  const pc::AdapterKind adapter = options.frontend == Frontend::Terminal && !options.adapterGiven
                                      ? pc::AdapterKind::Cga
                                      : options.adapter;
  std::optional<runtime::Options> machine =
      MachineOptions(options, adapter, runtime::ClockMode::Real, err);
  if (!machine) return kCannotStart;
  const FrontendSettings& settings = options.frontendSettings;
  host::AudioSettings audio;
  audio.mute = settings.mute;
  audio.volume = settings.volume;

  if (options.frontend == Frontend::Window) {
    std::optional<headless::HeadlessHost> script;
    if (!OpenScript(options, script, err, err)) return kBadOptions;
    host::WindowOptions wo;
    wo.scale = settings.scale;
    wo.aspect = settings.aspect;
    wo.audio = audio;
    std::optional<host::WindowHost> window;
    try {
      window.emplace(wo);
    } catch (const host::WindowError& e) {
      err << "dvdemo: " << e.what() << '\n';
      return kCannotStart;
    }
    return RunOnStage({*window, script ? &*script : nullptr}, *machine, program);
  }

  // The terminal: messages wait until the terminal is given back, or they would be lost in
  // the show's screen.
  std::ostringstream messages;
  std::optional<headless::HeadlessHost> script;
  if (!OpenScript(options, script, messages, err)) return kBadOptions;
  int status = 0;
  {
    host::TerminalOptions to;
    to.audio = audio;
    std::optional<host::TerminalHost> terminal;
    try {
      terminal.emplace(to);
    } catch (const host::TerminalError& e) {
      err << "dvdemo: " << e.what() << '\n';
      return kCannotStart;
    }
    status = terminal->waitForRoom(25);
    if (status == 0) {
      status = RunOnStage({*terminal, script ? &*script : nullptr}, *machine, program);
    }
  }
  err << messages.str();
  return status;
}

}  // namespace app
