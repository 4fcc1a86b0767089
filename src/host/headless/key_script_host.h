#pragma once
// The key script as a host that any front-end has beside it: it puts the script's keys into the
// keyboard buffer when they are due, and, when nobody else is at the keyboard, ends a run that
// only waits for keys the script no longer has.
#include <cstddef>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/headless/key_script.h"
#include "host/headless/screen_text.h"
#include "runtime/host.h"
#include "runtime/runtime.h"

namespace host {

// The exit status of a run stopped because the key script ran out.
inline constexpr int kKeysRanOut = 3;

struct KeyScriptOptions {
  KeyScript keys;
  // Where the message of the key script running out goes.
  std::ostream* messages = nullptr;
  // How long the program may only poll the keyboard and the clock before the run is stopped.
  double idleLimitSeconds = kIdleLimitSeconds;
  static constexpr double kIdleLimitSeconds = 600;
  // A run never hangs: with no key left to give, a program that waits for typed keys, or only
  // polls for idleLimitSeconds, is stopped (exit status kKeysRanOut). Off when a person is at
  // a keyboard beside the script (a window or terminal with --keys).
  bool stopWhenKeysRunOut = true;
};

class KeyScriptHost : public runtime::Host {
 public:
  explicit KeyScriptHost(KeyScriptOptions options);

  void pump(runtime::Runtime& rt) override;
  void awaitTyping(runtime::Runtime& rt) override;
  // The next "at" key, or the next "on" key once its text was written.
  std::optional<double> nextTimedKey(const runtime::Runtime& rt) const override;
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override;
  // A running command is not idling: the idle watch starts afresh when it ends.
  bool pumpWhileCommandRuns(runtime::Runtime& rt) override;
  // The next "go" line; with none left, a run nobody else can go on with is stopped.
  bool awaitGoOn(runtime::Runtime& rt) override;

 private:
  struct Armed {
    std::size_t index;  // into onTextKeys_
    double due;
  };

  void give(const KeyEvent& ev, double now);
  void feedKeyboard(runtime::Runtime& rt);
  // The viewer's "pause" and "fast" lines that are due, and the end of a fast-forward.
  void pace(runtime::Runtime& rt);
  bool timedKeysLeft() const;
  [[noreturn]] void stop(runtime::Runtime& rt, const std::string& why);

  KeyScriptOptions options_;
  // The key script's events by kind: "at" events come at their time, "input" events when the
  // program waits for typed keys, "on" events a while after their text appears on the screen.
  std::vector<KeyEvent> timedKeys_, typedKeys_, onTextKeys_;
  std::size_t nextTimed_ = 0, nextTyped_ = 0, nextOnText_ = 0;
  // The viewer's own keys: "pause" and "fast" lines at their times, "go" lines in turn.
  std::vector<KeyEvent> paceKeys_, goKeys_;
  std::size_t nextPace_ = 0, nextGo_ = 0;
  // While a scripted fast-forward is held: the machine time it is let go at.
  std::optional<double> fastUntil_;
  // Whether the next "on" event's text stood on the screen at the last text written: it
  // fires when the text comes onto the screen anew, not while it stays there.
  bool onTextShown_ = false;
  ScreenSearch search_;  // where the next "on" event's text stands on the screen
  std::deque<Armed> armed_;
  std::deque<pc::Key> pending_;  // given keys waiting for room in the keyboard buffer
  double lastActivity_ = 0;
  bool stopped_ = false;
};

}  // namespace host
