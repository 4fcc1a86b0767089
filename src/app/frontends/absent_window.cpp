// A program without the window: it says the window front-end is not installed.
#include "app/app.h"
#include "app/frontends.h"

namespace app {

std::string WhyNoWindow() {
  return FrontendNotInstalled("window", kFrontendProgram);
}

int RunWindow(const AppOptions&, const Program&, std::ostream& err) {
  err << "dvdemo: " << FrontendNotInstalled("window", kFrontendProgram) << '\n';
  return kCannotStart;
}

}  // namespace app
