// A helper program of dvdemo's front-ends runs what it is given itself.
#include <sys/prctl.h>

#include "app/frontends.h"

namespace app {

void HandOverToFrontends(const AppOptions&, const char* const*) {
  // The process dvdemo handed over goes on by dvdemo's name (ps, top, killall dvdemo).
  ::prctl(PR_SET_NAME, "dvdemo", 0, 0, 0);
}

}  // namespace app
