/*
 * Builds one host out of the several a run may have, runs the program on it and turns the ending
 * into an exit status. RunOnStage folds the hosts beside the front-end into a chain of TeeHosts,
 * then joins the front-end through one more TeeHost or through a FastForwardHost, and may wrap the
 * result in a key saver. TeeHost and FastForwardHost own none of the hosts they pass calls to, so
 * those must outlive the run. In FastForwardHost the flag reached_ decides whether the front-end
 * takes part in most hooks and whether waiting takes real time.
 */
#include "app/run.h"

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <iostream>
#include <optional>

#include "pc/scan_codes.h"
#include "runtime/fonts.h"

namespace app {

runtime::CommandOutcome UnseenCommand() {
  return {runtime::CommandOutcome::Kind::Ran, {}};
}

// The stage gets plain pointers into these optionals, null for an empty one, so this object must
// stay in place and keep its members while the stage is in use. The values are matched to Stage's
// members by position: a member added or moved there has to be added or moved here too.
Stage HostsBeside::on(runtime::Host* frontend, int fromTurn, bool keyScript, std::ostream* err) {
  return {frontend,
          keys ? &*keys : nullptr,
          recorder ? &*recorder : nullptr,
          transcript ? &*transcript : nullptr,
          headless ? &*headless : nullptr,
          fromTurn,
          keyScript,
          err,
          savedKeys ? &*savedKeys : nullptr,
          speech ? &*speech : nullptr};
}

int RunOnStage(const Stage& stage, const runtime::Options& machine, const Program& program,
               const FinishFrontend& finish) {
  // The turns before the one a viewer is shown are not said either.
  if (stage.speech) stage.speech->speakFromTurn(stage.fromTurn);
  // The hosts beside the front-end, in this order, as one.
  std::deque<TeeHost> beside;
  runtime::Host* script = nullptr;
  // With keys, recorder and headless given, script becomes keys, then a tee of keys and recorder,
  // then a tee of that tee and headless. Each later tee refers to the one before it, which is why
  // they live in a deque: emplace_back leaves references to its earlier elements valid. Waiting
  // and commands go to the second host of a tee, so here to the last one given.
  for (runtime::Host* h : std::initializer_list<runtime::Host*>{
           stage.keys, stage.recorder, stage.transcript, stage.speech, stage.headless}) {
    if (h) script = script ? &beside.emplace_back(*script, *h) : h;
  }
  std::optional<TeeHost> tee;
  if (script && stage.frontend) tee.emplace(*script, *stage.frontend);
  std::optional<FastForwardHost> fastForward;
  runtime::Options options = machine;
  if (stage.fromTurn > 1) {
    // The two sides are passed separately, not as the tee, because the script side follows from
    // the start and the front-end joins later. The clock asked for is passed along too, since the
    // runtime itself is started on the virtual one.
    fastForward.emplace(script, stage.frontend, stage.fromTurn, machine.clock, !stage.keyScript);
    options.clock = runtime::ClockMode::Virtual;
  }
  runtime::Host nothing;
  // The widest choice comes first: fastForward and tee already hold both sides, and a single side
  // is used directly when the other is null.
  runtime::Host& host = fastForward      ? static_cast<runtime::Host&>(*fastForward)
                        : tee            ? static_cast<runtime::Host&>(*tee)
                        : stage.frontend ? *stage.frontend
                        : script         ? *script
                                         : nothing;

  // Keys come from the front-end and the key script beside it: the saver looks after either.
  std::optional<host::KeySaverHost> saver;
  if (stage.savedKeys) saver.emplace(host, *stage.savedKeys);
  // Declared after the hosts, so it is destroyed before them.
  runtime::Runtime rt(options, saver ? static_cast<runtime::Host&>(*saver) : host);
  try {
    int status = runtime::RunProgram(rt, program);
    // The show's last words are heard out.
    if (stage.speech) stage.speech->finishSaying(rt);
    // The steps of the ending run in this order while rt still exists, and finish comes last so
    // that it sees the status with recording failures counted in. kRecordingFailed replaces only a
    // status of 0: a program that ended with 3 keeps its 3 even if its recording fails.
    if (stage.recorder) {
      try {
        stage.recorder->finish(rt);
      } catch (const host::RecordingError&) {
        if (status == 0) status = kRecordingFailed;
      }
    }
    // A transcript or saved keys that could not be written all through have said so as they
    // failed.
    if (stage.transcript && stage.transcript->failed() && status == 0) status = kRecordingFailed;
    if (stage.savedKeys && stage.savedKeys->failed() && status == 0) status = kRecordingFailed;
    if (finish) status = finish(rt, status);
    return status;
  } catch (const runtime::FontError& e) {
    (stage.err ? *stage.err : std::cerr) << "dvdemo: " << e.what() << '\n';
    // A font failure jumps over whatever is left of the ending: when it comes from the program,
    // the recorder's finish and `finish` are not called. Other exceptions pass on to the caller.
    return kCannotStart;
  }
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

// The earlier time wins when both sides have one (12.5 and 12.0 give 12.0); the result is empty
// only when neither has a key to come.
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

void TeeHost::onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) {
  script_.onUtterance(rt, u);
  frontend_.onUtterance(rt, u);
}

void TeeHost::beforeScreenChange(runtime::Runtime& rt) {
  script_.beforeScreenChange(rt);
  frontend_.beforeScreenChange(rt);
}

bool TeeHost::awaitGoOn(runtime::Runtime& rt) {
  // The front-end is not asked once the script side has said yes.
  return script_.awaitGoOn(rt) || frontend_.awaitGoOn(rt);
}

bool TeeHost::pumpWhileCommandRuns(runtime::Runtime& rt) {
  // Both sides are called before the answers are joined, so that a stop from the script side does
  // not cost the front-end its pump. Writing this as one || expression would.
  const bool scriptStops = script_.pumpWhileCommandRuns(rt);
  const bool frontendStops = frontend_.pumpWhileCommandRuns(rt);
  return scriptStops || frontendStops;
}

void TeeHost::onStage(runtime::Runtime& rt, std::string_view stage, int number) {
  script_.onStage(rt, stage, number);
  frontend_.onStage(rt, stage, number);
}

// ---- FastForwardHost -------------------------------------------------------------------

void FastForwardHost::showFromHere(runtime::Runtime& rt) {
  // Nothing clears this again, and each caller makes sure it is still false, so the clock is
  // changed at most once in a run.
  reached_ = true;
  rt.continueOnClock(clock_);
}

bool FastForwardHost::waitsForAPerson(const runtime::Runtime& rt) const {
  // Before the turn, shown() is null and nextTimedKey asks the script side alone, so a key script
  // with a timed key to come keeps the run unseen. Without a front-end the answer is false, and
  // callers may use frontend_ unchecked after a true one.
  return !reached_ && frontend_ && rt.machine().keyboard.empty() && !nextTimedKey(rt);
}

void FastForwardHost::onStage(runtime::Runtime& rt, std::string_view stage, int number) {
  // The switch is made before the stage is passed on, so with fromTurn_ 3 the front-end's first
  // onStage call is the one for turn 3.
  if (!reached_ && stage == runtime::kTurnStage && number >= fromTurn_) showFromHere(rt);
  if (script_) script_->onStage(rt, stage, number);
  // What the unseen run left on the screen is shown from here on.
  if (shown()) shown()->onStage(rt, stage, number), shown()->pump(rt);
}

void FastForwardHost::pump(runtime::Runtime& rt) {
  // The script side goes first, so that any key it presses now is counted before the run is judged
  // to be waiting for a person.
  if (script_) script_->pump(rt);
  // Polling for a key as long as a headless run would before it stops: nothing but a person
  // will end this wait.
  if (waitsForAPerson(rt) && rt.now() - lastActivity_ >= host::KeyScriptOptions::kIdleLimitSeconds)
    showFromHere(rt);
  // After a switch just above, the front-end is pumped in this same call.
  if (shown()) shown()->pump(rt);
}

void FastForwardHost::awaitTyping(runtime::Runtime& rt) {
  if (!reached_ && typeStandInName_) {
    // No key script: the name is typed for the user, once.
    typeStandInName_ = false;
    // Presses the letters of the name and then Enter; a character without a key is left out.
    for (char c : std::string(kStandInName) + "\r")
      if (const auto key = pc::keyForCharacter(char32_t(c))) rt.machine().keyboard.press(*key);
    // The keys just pressed answer this wait. A later one finds the flag cleared and goes on to
    // the script side and the front-end.
    return;
  }
  if (script_) script_->awaitTyping(rt);
  // No idle time has to pass here, unlike in pump: the program has asked for typing outright, so
  // with no key in sight the front-end takes over at once.
  if (waitsForAPerson(rt)) {
    showFromHere(rt);
    frontend_->pump(rt);
  }
  if (shown()) shown()->awaitTyping(rt);
}

std::optional<double> FastForwardHost::nextTimedKey(const runtime::Runtime& rt) const {
  const std::optional<double> script = script_ ? script_->nextTimedKey(rt) : std::nullopt;
  const std::optional<double> frontend = shown() ? shown()->nextTimedKey(rt) : std::nullopt;
  if (script && frontend) return std::min(*script, *frontend);
  return script ? script : frontend;
}

void FastForwardHost::sleepUntil(runtime::Runtime& rt,
                                 std::chrono::steady_clock::time_point until) {
  if (!reached_) return;  // the virtual clock: nothing to wait for
  // One host does the waiting; the script side does it only when there is no front-end.
  if (frontend_) return frontend_->sleepUntil(rt, until);
  if (script_) script_->sleepUntil(rt, until);
}

void FastForwardHost::onEvent(runtime::Runtime& rt, const runtime::Event& e) {
  // Taking the larger time keeps an event with an earlier stamp from moving this back, which would
  // make the idle time measured in pump too long.
  lastActivity_ = std::max(lastActivity_, e.t);
  if (script_) script_->onEvent(rt, e);
  if (shown()) shown()->onEvent(rt, e);
}

void FastForwardHost::onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) {
  if (script_) script_->onUtterance(rt, u);
  if (shown()) shown()->onUtterance(rt, u);
}

void FastForwardHost::beforeScreenChange(runtime::Runtime& rt) {
  if (script_) script_->beforeScreenChange(rt);
  if (shown()) shown()->beforeScreenChange(rt);
}

bool FastForwardHost::awaitGoOn(runtime::Runtime& rt) {
  return (script_ && script_->awaitGoOn(rt)) || (shown() && shown()->awaitGoOn(rt));
}

bool FastForwardHost::pumpWhileCommandRuns(runtime::Runtime& rt) {
  const bool scriptStops = script_ && script_->pumpWhileCommandRuns(rt);
  const bool frontendStops = shown() && shown()->pumpWhileCommandRuns(rt);
  return scriptStops || frontendStops;
}

runtime::CommandOutcome FastForwardHost::runCommand(runtime::Runtime& rt,
                                                    const std::vector<std::string>& argv) {
  // The front-end is asked before the turn as well; only an answer of Kind::Start is replaced
  // then, and any other is returned as it came.
  const runtime::CommandOutcome outcome =
      frontend_ ? frontend_->runCommand(rt, argv) : runtime::CommandOutcome{};
  if (!reached_ && outcome.kind == runtime::CommandOutcome::Kind::Start) return UnseenCommand();
  return outcome;
}

void FastForwardHost::fetchFile(const std::filesystem::path& path) {
  if (frontend_) frontend_->fetchFile(path);
}

runtime::CommandOutcome TeeHost::runCommand(runtime::Runtime& rt,
                                            const std::vector<std::string>& argv) {
  return frontend_.runCommand(rt, argv);
}

void TeeHost::fetchFile(const std::filesystem::path& path) {
  frontend_.fetchFile(path);
}

}  // namespace app
