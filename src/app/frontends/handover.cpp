// dvdemo's side of the front-ends: it holds none but headless, and hands every other run over
// to the front-ends' program.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/frontends.h"

namespace app {

namespace {

// Why the front-ends' program could not be started: errno of the failed attempt.
int handOverFailure = 0;

std::string NotInstalled(const char* name) {
  const std::filesystem::path program = FrontendProgramPath();
  int why = handOverFailure;
  if (why == 0 && ::access(program.c_str(), X_OK) != 0) why = errno;
  std::string message = std::string("the ") + name + " front-end is not installed (" +
                        program.string();
  if (why != 0) message += std::string(": ") + std::strerror(why);
  return message + ")";
}

}  // namespace

void HandOverToFrontends(const AppOptions& options, const char* const* argv) {
  if (!NeedsShownFrontend(options, OnTerminal())) return;
  // dvdemo hands over because its C++ runtime is linked in, and a front-end's libraries beside
  // it would load a second one into the process: the front-ends' program has the shared one.
  const std::filesystem::path program = FrontendProgramPath();
  ::execv(program.c_str(), const_cast<char* const*>(argv));
  handOverFailure = errno;
}

std::string WhyNoWindow() {
  return NotInstalled("window");
}

int RunWindow(const AppOptions&, const Program&, std::ostream& err) {
  err << "dvdemo: " << NotInstalled("window") << '\n';
  return kCannotStart;
}

int RunTerminal(const AppOptions&, const Program&, std::ostream& err) {
  err << "dvdemo: " << NotInstalled("terminal") << '\n';
  return kCannotStart;
}

int RunVideoExport(const AppOptions&, const Program&, std::ostream& err) {
  err << "dvdemo: --export: " << NotInstalled("export") << '\n';
  return kCannotStart;
}

}  // namespace app
