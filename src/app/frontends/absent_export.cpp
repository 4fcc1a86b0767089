// A program without the export: it says the export front-end is not installed.
#include "app/app.h"
#include "app/frontends.h"

namespace app {

int RunVideoExport(const AppOptions&, const Program&, std::ostream& err) {
  err << "dvdemo: --export: " << FrontendNotInstalled("export", kExportProgram) << '\n';
  return kCannotStart;
}

}  // namespace app
