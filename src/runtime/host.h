#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/event.h"
#include "runtime/utterance.h"

namespace runtime {

class Runtime;

// The stage a program marks at the start of every conversation turn, numbered from 1
// (Runtime::MarkStage): hosts that show a run from a later turn on wait for it.
inline constexpr std::string_view kTurnStage = "turn";
// The stage a program marks when a conversation turn's page is complete (its pictures, reply,
// the user's line and the caption all written), with the turn's number: the preview saves it.
inline constexpr std::string_view kTurnEndStage = "turn end";
// The stage a program marks when the show ends and its closing screens begin (number 0).
inline constexpr std::string_view kClosingStage = "closing";

// What a front-end made of a command of RunCommand.
struct CommandOutcome {
  enum class Kind {
    Start,     // not the front-end's: the program is started as usual
    Ran,       // the front-end ran it itself; `output` is what it printed
    NotFound,  // there is no such program ("Bad command or file name")
  };
  Kind kind = Kind::Start;
  std::string output;  // UTF-8, as a program prints it
};

// The front-end the run-time services talk to: the only place that knows about an OS window,
// a terminal or files of recordings. Every hook has a do-nothing default.
class Host {
 public:
  virtual ~Host() = default;

  // Called from every wait and poll of the services: a front-end presents a frame (at most
  // about 60 a second), reads its input devices into the keyboard buffer and plays sound here.
  virtual void pump(Runtime& rt) { (void)rt; }

  // The program blocks for typed keys with an empty keyboard buffer: the line entry of
  // ReadLine, or the key after the run-time error report. A scripted host puts keys in here
  // (or ends the run); the runtime then goes on waiting tick by tick, pumping.
  virtual void awaitTyping(Runtime& rt) { (void)rt; }

  // The machine time, in seconds since the start, at which this host will next put a key into
  // the keyboard buffer by itself, whatever the program does (the timed keys of a key script);
  // nullopt when it will not. A wait of the program ends at that moment at the latest, so a
  // timed key comes in exactly when it is due.
  virtual std::optional<double> nextTimedKey(const Runtime& rt) const {
    (void)rt;
    return std::nullopt;
  }

  // Real clock: wait until `until`, staying responsive. The default sleeps.
  virtual void sleepUntil(Runtime& rt, std::chrono::steady_clock::time_point until);

  // Every event, as it happens (in time order).
  virtual void onEvent(Runtime& rt, const Event& e) {
    (void)rt;
    (void)e;
  }

  // Something the program says (runtime/utterance.h): once as it starts (`u.end` empty) and
  // once when it is complete, with the same number. Beside the events, never instead of them.
  virtual void onUtterance(Runtime& rt, const Utterance& u) {
    (void)rt;
    (void)u;
  }

  // The show stands still for the viewer (Options::step: a line is complete) until they go on:
  // a front-end with a person at it says the show is paused and waits for its go-on key, a key
  // script gives its next "go" line; each holds the clock (Runtime::holdClock, "step") for as
  // long as it took. Returns whether the viewer went on here (then no other host is asked).
  virtual bool awaitGoOn(Runtime& rt) {
    (void)rt;
    return false;
  }

  // The program has reached `stage` number `number` (Runtime::MarkStage), such as the start of
  // the show's turn 3 ("turn", 3).
  virtual void onStage(Runtime& rt, std::string_view stage, int number) {
    (void)rt;
    (void)stage;
    (void)number;
  }
  // The screen is about to be cleared or to change mode: the page a viewer saw is complete.
  virtual void beforeScreenChange(Runtime& rt) { (void)rt; }

  // A program started by RunCommand is running: called about every tick while the show
  // waits for it, so a window stays responsive. Return true to stop waiting for it (the
  // window was closed); the runtime then ends the program.
  virtual bool pumpWhileCommandRuns(Runtime& rt) {
    pump(rt);
    return false;
  }

  // A command of RunCommand, split into the program and its argument: a front-end may run it
  // itself (the web player plays the narrator's voice files, as it can start no programs).
  // The default leaves it to be started.
  virtual CommandOutcome runCommand(Runtime& rt, const std::vector<std::string>& argv) {
    (void)rt;
    (void)argv;
    return {};
  }

  // The program is about to look for a file of the show: a front-end whose show lies
  // elsewhere (on a web server) brings it into the file system first, when it is there.
  virtual void fetchFile(const std::filesystem::path& path) { (void)path; }
};

}  // namespace runtime
