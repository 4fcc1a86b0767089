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

// The run itself, once the front-end's host exists.
int RunOn(runtime::Host& frontend, const AppOptions& options,
          const std::function<void(runtime::Runtime&)>& program, runtime::Options ro,
          std::ostream& err, std::ostream& messages) {
  // --keys and --record: the headless host's key script and recording, beside the front-end.
  std::optional<headless::HeadlessHost> script;
  if (options.keysFile || options.recordDir) {
    headless::HeadlessOptions ho;
    try {
      if (options.keysFile) ho.keys = headless::LoadKeyScript(*options.keysFile);
      ho.recordDir = options.recordDir;
      ho.messageStream = &messages;
      // The user is at the keyboard too: the run goes on when the script has no keys left.
      ho.stopWhenKeysRunOut = false;
      script.emplace(std::move(ho));
    } catch (const std::exception& e) {
      err << "dvdemo: " << e.what() << '\n';
      return kBadOptions;
    }
  }
  std::optional<TeeHost> tee;
  if (script) tee.emplace(*script, frontend);
  runtime::Host& host = tee ? static_cast<runtime::Host&>(*tee) : frontend;

  runtime::Runtime rt(ro, host);
  int status = 0;
  try {
    status = runtime::RunProgram(rt, program);
  } catch (const runtime::ProgramEnd& end) {
    status = end.status;
  }
  if (script) {
    try {
      script->finish(rt);
    } catch (const headless::RecordingError&) {
      if (status == 0) status = kRecordingFailed;
    }
  }
  return status;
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

int RunInteractive(const AppOptions& options, const std::function<void(runtime::Runtime&)>& program,
                   std::ostream& err) {
  // The terminal shows the show's text layout: its adapter is a CGA unless one is asked for.
  const pc::AdapterKind adapter = options.frontend == Frontend::Terminal && !options.adapterGiven
                                      ? pc::AdapterKind::Cga
                                      : options.adapter;
  std::optional<runtime::Options> machine =
      MachineOptions(options, adapter, runtime::ClockMode::Real, err);
  if (!machine) return kCannotStart;
  const runtime::Options& ro = *machine;
  const FrontendSettings& fs = options.frontendSettings;
  host::AudioSettings audio;
  audio.mute = fs.mute;
  audio.volume = fs.volume;

  if (options.frontend == Frontend::Window) {
    host::WindowOptions wo;
    wo.scale = fs.scale;
    wo.aspect = fs.aspect;
    wo.audio = audio;
    std::optional<host::WindowHost> window;
    try {
      window.emplace(wo);
    } catch (const host::WindowError& e) {
      err << "dvdemo: " << e.what() << '\n';
      return kCannotStart;
    }
    return RunOn(*window, options, program, ro, err, err);
  }

  // The terminal: messages wait until the terminal is given back, or they would be lost in
  // the show's screen.
  std::ostringstream messages;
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
      status = RunOn(*terminal, options, program, ro, messages, messages);
    }
  }
  err << messages.str();
  return status;
}

// ---- TeeHost ---------------------------------------------------------------------------

void TeeHost::pump(runtime::Runtime& rt) {
  first_.pump(rt);
  second_.pump(rt);
}

void TeeHost::awaitTyping(runtime::Runtime& rt) {
  first_.awaitTyping(rt);
  second_.awaitTyping(rt);
}

void TeeHost::sleepUntil(runtime::Runtime& rt, std::chrono::steady_clock::time_point until) {
  second_.sleepUntil(rt, until);
}

void TeeHost::onEvent(runtime::Runtime& rt, const runtime::Event& e) {
  first_.onEvent(rt, e);
  second_.onEvent(rt, e);
}

void TeeHost::beforeScreenChange(runtime::Runtime& rt) {
  first_.beforeScreenChange(rt);
  second_.beforeScreenChange(rt);
}

bool TeeHost::pumpWhileCommandRuns(runtime::Runtime& rt) {
  const bool a = first_.pumpWhileCommandRuns(rt);
  const bool b = second_.pumpWhileCommandRuns(rt);
  return a || b;
}

}  // namespace app
