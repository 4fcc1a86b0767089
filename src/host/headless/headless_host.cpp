#include "host/headless/headless_host.h"

#include <iomanip>
#include <sstream>
#include <vector>

#include "runtime/errors.h"

namespace host {

void HeadlessHost::onEvent(runtime::Runtime& rt, const runtime::Event& e) {
  (void)rt;
  if (e.kind != runtime::EventKind::Command) return;
  commandStarted_ = std::chrono::steady_clock::now();
  commandName_.clear();
  if (const auto* argv = e.field("argv")) {
    if (const auto* args = std::get_if<std::vector<std::string>>(argv); args && !args->empty())
      commandName_ = args->front();
  }
}

bool HeadlessHost::pumpWhileCommandRuns(runtime::Runtime& rt) {
  // With nobody to stop it, a command that never ends would hang the run: past the limit the
  // run stops, and the command with all it started is killed on the way out.
  if (!stopped_ && std::chrono::steady_clock::now() - commandStarted_ >=
                       std::chrono::duration<double>(options_.commandLimitSeconds)) {
    stopped_ = true;
    std::ostringstream text;
    text << "dvdemo: the command " << commandName_ << " ran for " << options_.commandLimitSeconds
         << " seconds, the longest a headless run waits for one (--command-limit); it was "
            "stopped with the run (at "
         << std::fixed << std::setprecision(3) << rt.now() << " s)";
    if (options_.messages) *options_.messages << text.str() << std::endl;
    rt.emit(runtime::EventKind::Exit, {{"status", std::int64_t(kCommandTooLong)}});
    throw runtime::ProgramEnd{kCommandTooLong};
  }
  return false;
}

}  // namespace host
