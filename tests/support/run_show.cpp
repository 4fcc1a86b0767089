// Kept apart from the other helpers: only the tests that run the show itself link the show.
#include "show/show.h"
#include "support/run.h"

namespace dvtest {

RunResult RunShowIn(const std::filesystem::path& dir, const RunOptions& options) {
  return RunProgramIn(dir, show::RunShow, options);
}

}  // namespace dvtest
