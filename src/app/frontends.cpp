/*
 * Settles which front-end a run uses and does the parts of starting one that do not depend on the
 * kind. ChooseFrontend makes the choice and may probe the display through WhyNoWindow;
 * NeedsShownFrontend only tells from options and environment whether a shown front-end may be
 * needed. The rest opens the optional key script, passes a run on to RunWindow or RunTerminal, and
 * builds helper paths and messages.
 */
#include "app/frontends.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "host/headless/headless_host.h"
#include "version.h"

namespace app {

bool OnTerminal() {
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

FrontendChoice ChooseFrontend(bool terminal) {
  std::string why;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // A variable that is set but empty counts as unset; SDL_VIDEODRIVER alone is enough to go on to
  // the probe.
  if (!(x11 && *x11) && !(wayland && *wayland) && !(driver && *driver)) {
    // Without a display SDL is not even asked.
    why = "there is no display (DISPLAY is not set)";
  } else {
    why = WhyNoWindow();
  }
  if (why.empty()) return {Frontend::Window, ""};
  if (terminal) return {Frontend::Terminal, why};
  return {Frontend::Headless, why + ", and standard input and output are not a terminal"};
}

bool OpenKeyScript(const AppOptions& options, std::optional<host::HeadlessHost>& script,
                   std::ostream& messages, std::ostream& err) {
  // Success with `script` left empty, so callers must test it before dereferencing.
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
  // Every value but Window goes to the terminal, Headless included, so the caller has to sort that
  // one out first.
  return options.frontend == Frontend::Window ? RunWindow(options, program, err)
                                              : RunTerminal(options, program, err);
}

bool NeedsShownFrontend(const AppOptions& options, bool terminal) {
  // The order matters: a preview outranks an export, and an export outranks the front-end option.
  if (options.previewSettings.file) return false;
#ifdef DV_HAVE_EXPORT
  if (options.exportSettings.file) return true;
#else
  if (options.exportSettings.file) return false;  // RunExport says it cannot write videos
#endif
  if (!options.chooseFrontend) return options.frontend != Frontend::Headless;
  // The variables ChooseFrontend looks at; true here is only a maybe, as the probe can still turn
  // the window down.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return terminal;
}

std::filesystem::path FrontendProgramPath(std::string_view program) {
  const std::optional<std::filesystem::path> programs = DvdemoFolder();
  if (!programs) return program;
  return (*programs / dvdemo::kHelpersFromPrograms / program).lexically_normal();
}

std::string FrontendNotInstalled(std::string_view name, std::string_view program) {
  const std::filesystem::path path = FrontendProgramPath(program);
  std::string message =
      "the " + std::string(name) + " front-end is not installed (" + path.string();
  // The system's reason is added only when the file cannot be executed; otherwise the message
  // closes right after the path.
  if (::access(path.c_str(), X_OK) != 0) message += std::string(": ") + std::strerror(errno);
  return message + ")";
}

}  // namespace app
