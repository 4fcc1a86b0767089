#include "app/run.h"

#include <algorithm>
#include <optional>

namespace app {

int RunOnStage(const Stage& stage, const runtime::Options& machine, const Program& program,
               const FinishFrontend& finish) {
  std::optional<TeeHost> tee;
  if (stage.script && stage.script != &stage.frontend) tee.emplace(*stage.script, stage.frontend);
  runtime::Host& host = tee ? static_cast<runtime::Host&>(*tee) : stage.frontend;

  runtime::Runtime rt(machine, host);
  int status = runtime::RunProgram(rt, program);
  if (stage.script) {
    try {
      stage.script->finish(rt);
    } catch (const host::RecordingError&) {
      if (status == 0) status = kRecordingFailed;
    }
  }
  if (finish) status = finish(rt, status);
  return status;
}

// ---- TeeHost ---------------------------------------------------------------------------

void TeeHost::pump(runtime::Runtime& rt) {
  script_.pump(rt);
  frontend_.pump(rt);
}

void TeeHost::awaitTyping(runtime::Runtime& rt) {
  script_.awaitTyping(rt);
  frontend_.awaitTyping(rt);
}

std::optional<double> TeeHost::nextTimedKey(const runtime::Runtime& rt) const {
  const std::optional<double> script = script_.nextTimedKey(rt);
  const std::optional<double> frontend = frontend_.nextTimedKey(rt);
  if (script && frontend) return std::min(*script, *frontend);
  return script ? script : frontend;
}

void TeeHost::sleepUntil(runtime::Runtime& rt, std::chrono::steady_clock::time_point until) {
  frontend_.sleepUntil(rt, until);
}

void TeeHost::onEvent(runtime::Runtime& rt, const runtime::Event& e) {
  script_.onEvent(rt, e);
  frontend_.onEvent(rt, e);
}

void TeeHost::beforeScreenChange(runtime::Runtime& rt) {
  script_.beforeScreenChange(rt);
  frontend_.beforeScreenChange(rt);
}

bool TeeHost::pumpWhileCommandRuns(runtime::Runtime& rt) {
  const bool scriptStops = script_.pumpWhileCommandRuns(rt);
  const bool frontendStops = frontend_.pumpWhileCommandRuns(rt);
  return scriptStops || frontendStops;
}

}  // namespace app
