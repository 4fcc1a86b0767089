// dvdemo holds no front-end but headless: a run that needs another is handed over to the
// program that has it.
#include <unistd.h>

#include "app/app.h"
#include "app/frontends.h"

namespace app {

void HandOverToFrontends(const AppOptions& options, const char* const* argv) {
  if (!NeedsShownFrontend(options, OnTerminal())) return;
  // dvdemo hands over because its C++ runtime is linked in, and a front-end's libraries beside
  // it would load a second one into the process: the front-ends' programs have the shared one.
  const std::filesystem::path program =
      FrontendProgramPath(options.exportSettings.file ? kExportProgram : kFrontendProgram);
  ::execv(program.c_str(), const_cast<char* const*>(argv));
  // It cannot be started: the front-end asked for says it is not installed.
}

}  // namespace app
