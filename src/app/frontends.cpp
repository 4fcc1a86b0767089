#include "app/frontends.h"

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>

#include "app/app.h"
#include "app/capture_folders.h"
#include "host/common/quiet_stderr.h"
#include "host/headless/headless_host.h"
#include "host/terminal/terminal_host.h"
#include "host/window/window_host.h"
#include "runtime/fonts.h"

namespace app {

namespace {

// Why no window can be shown, or nothing when one can. SDL is started and stopped again; what
// its drivers say on standard error while they look for a display is not shown.
std::string WhyNoWindow() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!(x11 && *x11) && !(wayland && *wayland) && !(driver && *driver)) {
    return "there is no display (DISPLAY is not set)";
  }
  std::string display = x11 && *x11 ? std::string("the display \"") + x11 + "\"" : "the display";
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::string why;
  {
    host::QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      why = display + " cannot be opened (" + SDL_GetError() + ")";
    } else {
      const std::string name = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
      if (name == "offscreen" || name == "dummy") {
        why = display + " cannot be opened (SDL has only its " + name + " driver)";
      } else if (SDL_GetNumVideoDisplays() < 1) {
        why = display + " has no screen";
      }
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }
  return why;
}

}  // namespace

bool OnTerminal() {
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

FrontendChoice ChooseFrontend(bool terminal) {
  std::string why = WhyNoWindow();
  if (why.empty()) return {Frontend::Window, ""};
  if (terminal) return {Frontend::Terminal, why};
  return {Frontend::Headless, why + ", and standard input and output are not a terminal"};
}

namespace {

// The key script and the recording beside a window or terminal, when either is asked for.
// Messages of the run go to `messages`; a bad key script or recording folder is said on `err`.
// False when they cannot be had.
bool OpenScript(const AppOptions& options, std::optional<host::HeadlessHost>& script,
                std::ostream& messages, std::ostream& err) {
  if (!options.keysFile && !options.recordDir) return true;
  try {
    host::HeadlessOptions ho = ScriptOptions(options, true, messages);
    ho.keepResults = false;  // nobody reads them after an interactive run
    script.emplace(std::move(ho));
  } catch (const std::exception& e) {
    err << "dvdemo: " << e.what() << '\n';
    return false;
  }
  return true;
}

}  // namespace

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
    std::optional<host::HeadlessHost> script;
    if (!OpenScript(options, script, err, err)) return kBadOptions;
    host::WindowOptions wo;
    wo.scale = settings.scale;
    wo.fitScreen = true;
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
    wo.audio = audio;
    std::optional<host::WindowHost> window;
    try {
      window.emplace(wo);
    } catch (const host::WindowError& e) {
      err << "dvdemo: " << e.what() << '\n';
      return kCannotStart;
    }
    return RunOnStage(
        {*window, script ? &*script : nullptr, options.fromTurn, bool(options.keysFile)}, *machine,
        program);
  }

  // The terminal: messages wait until the terminal is given back, or they would be lost in
  // the show's screen.
  std::ostringstream messages;
  std::optional<host::HeadlessHost> script;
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
      status = RunOnStage(
          {*terminal, script ? &*script : nullptr, options.fromTurn, bool(options.keysFile)},
          *machine, program);
    }
  }
  err << messages.str();
  return status;
}

}  // namespace app
