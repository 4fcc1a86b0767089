// The front-ends' program holds every front-end itself: it runs what it is given.
#include <sys/prctl.h>

#include "app/frontends.h"

namespace app {

void HandOverToFrontends(const AppOptions&, const char* const*) {
  // The process dvdemo handed over goes on by dvdemo's name (ps, top, killall dvdemo).
  ::prctl(PR_SET_NAME, "dvdemo", 0, 0, 0);
}

}  // namespace app
