#pragma once
// host/headless/: the front-end without a screen, and what every front-end can have beside it:
// the key script (key_script.h, key_script_host.h) and the recording of a run
// (recorder_host.h).
//
// The headless front-end: nobody sees or hears the run, and nobody is there to stop it. Keys
// come from the key script, time from the machine's clock (virtual by default), and what a
// viewer would have seen and heard can be recorded: those are the hosts beside it. What is left
// to this host is the one wait a person would end: a command (the narrator) that runs longer
// than the limit is stopped with the run. An export and a preview are headless runs too: the
// video or the picture they make is a host of its own beside this one.
#include <chrono>
#include <ostream>
#include <string>

#include "runtime/host.h"
#include "runtime/runtime.h"

namespace host {

// The exit status of a run stopped because one command ran longer than a headless run waits.
inline constexpr int kCommandTooLong = 124;  // as timeout(1) reports a time limit

struct HeadlessOptions {
  // Where the message of a command stopped goes.
  std::ostream* messages = nullptr;
  // How long, in real seconds, the run waits for one command before it kills it with all it
  // started and stops (exit status kCommandTooLong).
  double commandLimitSeconds = kDefaultCommandLimit;
  static constexpr double kDefaultCommandLimit = 60;
};

class HeadlessHost : public runtime::Host {
 public:
  explicit HeadlessHost(HeadlessOptions options = {}) : options_(options) {}

  // Notes when a command starts, and which.
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override;
  // Stops the run once the command has run for the limit.
  bool pumpWhileCommandRuns(runtime::Runtime& rt) override;

 private:
  HeadlessOptions options_;
  // When the running command started (real time), and its program's name.
  std::chrono::steady_clock::time_point commandStarted_;
  std::string commandName_;
  bool stopped_ = false;
};

}  // namespace host
