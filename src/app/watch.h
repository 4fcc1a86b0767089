#pragma once
// dvdemo --watch: the show folder played while it is rebuilt. Whenever a build replaces the
// show's files (DVScr.dat, DemoLib.pcl, the voice files and their words), the show starts again
// at --from-turn's turn; a changed show that does not play through (its script cannot be read,
// or the show meets a run-time error on the virtual clock) is not started: its first error is
// said, and the last good show keeps playing. The show plays from a copy of its files, so a
// build writing meanwhile never changes what is playing.
#include <functional>
#include <ostream>
#include <string>

#include "app/options.h"
#include "app/run.h"

namespace app {

// What the watch tells the person at a front-end, beside standard error; each part may be left
// out (headless: nobody to tell).
struct WatchView {
  // A note on the show's state ("not restarted: ..."), shown until the next; empty: none.
  std::function<void(const std::string&)> showNote;
  // Whether the person has closed the front-end (the watch then ends).
  std::function<bool()> isClosed;

  void note(const std::string& text) const {
    if (showNote) showNote(text);
  }
  bool closed() const { return isClosed && isClosed(); }
};

// Plays the show in options.currentDirectory on `frontend` (null: headless, which restarts
// once a run has ended) with `beside`, starting again on every good rebuild, until the
// front-end is closed or a signal ends the program. Returns the exit status of the last run.
int RunWatched(const AppOptions& options, const Program& program, HostsBeside& beside,
               runtime::Host* frontend, const runtime::Options& machine, const WatchView& view,
               std::ostream& err);

}  // namespace app
