#include "app/frontends.h"

#include <unistd.h>

#include <cstdlib>

#include "app/app.h"
#include "app/frontend_modules.h"
#include "host/headless/headless_host.h"

namespace app {

bool OnTerminal() {
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

FrontendChoice ChooseFrontend(bool terminal) {
  std::string why;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!(x11 && *x11) && !(wayland && *wayland) && !(driver && *driver)) {
    // Without a display the window's module (and SDL) is not even opened.
    why = "there is no display (DISPLAY is not set)";
  } else if (auto* probe = reinterpret_cast<WhyNoWindowEntry*>(
                 FindFrontendEntry("window", kWhyNoWindowEntry, why))) {
    probe(&why);
  }
  if (why.empty()) return {Frontend::Window, ""};
  if (terminal) return {Frontend::Terminal, why};
  return {Frontend::Headless, why + ", and standard input and output are not a terminal"};
}

bool OpenKeyScript(const AppOptions& options, std::optional<host::HeadlessHost>& script,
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

int RunInteractive(const AppOptions& options, const Program& program, std::ostream& err) {
  const bool window = options.frontend == Frontend::Window;
  std::string error;
  auto* run = reinterpret_cast<RunFrontendEntry*>(
      window ? FindFrontendEntry("window", kRunWindowEntry, error)
             : FindFrontendEntry("terminal", kRunTerminalEntry, error));
  if (!run) {
    err << "dvdemo: " << error << '\n';
    return kCannotStart;
  }
  return run(&options, &program, &err);
}

}  // namespace app
