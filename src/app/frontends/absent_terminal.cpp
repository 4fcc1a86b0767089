// A program without the terminal: it says the terminal front-end is not installed.
#include "app/app.h"
#include "app/frontends.h"

namespace app {

int RunTerminal(const AppOptions&, const Program&, std::ostream& err) {
  err << "dvdemo: " << FrontendNotInstalled("terminal", kFrontendProgram) << '\n';
  return kCannotStart;
}

}  // namespace app
