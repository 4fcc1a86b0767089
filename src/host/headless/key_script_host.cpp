/*
 * Gives a running program the script's keys and can end the run when none are left to move it on.
 * The constructor sorts the events by kind, and an index into each list only moves forward as they
 * fire. Keys of fired events wait in pending_ until the keyboard has room; an "on" event is first
 * armed by onEvent and given by a later pump. lastActivity_, shared by the hooks, is what the idle
 * limit is measured from.
 */
#include "host/headless/key_script_host.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "host/headless/screen_text.h"
#include "runtime/errors.h"

namespace host {

KeyScriptHost::KeyScriptHost(KeyScriptOptions options) : options_(std::move(options)) {
  // The script's events move to their kinds: one copy of each.
  for (KeyEvent& ev : options_.keys.events) {
    switch (ev.kind) {
      case KeyEventKind::At:
        timedKeys_.push_back(std::move(ev));
        break;
      case KeyEventKind::Input:
        typedKeys_.push_back(std::move(ev));
        break;
      case KeyEventKind::On:
        onTextKeys_.push_back(std::move(ev));
        break;
      case KeyEventKind::Pause:
      case KeyEventKind::Fast:
        paceKeys_.push_back(std::move(ev));
        break;
      case KeyEventKind::Go:
        goKeys_.push_back(std::move(ev));
        break;
    }
  }
  // The loop left only moved-from events here, so the list is emptied and its memory let go.
  options_.keys.events.clear();
  options_.keys.events.shrink_to_fit();
}

void KeyScriptHost::give(const KeyEvent& ev, double now) {
  pending_.insert(pending_.end(), ev.keys.begin(), ev.keys.end());
  // The maximum keeps the activity time from going back when an event carried a later time than
  // now.
  lastActivity_ = std::max(lastActivity_, now);
}

// Keys go in as the buffer has room, so a long scripted text is never lost to a full buffer.
void KeyScriptHost::feedKeyboard(runtime::Runtime& rt) {
  while (!pending_.empty() && rt.machine().keyboard.press(pending_.front())) pending_.pop_front();
}

// Keys that will come by themselves as time goes on, without the program doing anything.
bool KeyScriptHost::timedKeysLeft() const {
  // "input", "go" and unarmed "on" events are left out, as they wait for something the program
  // does. pump and awaitTyping stop a run only when this is false.
  return nextTimed_ < timedKeys_.size() || !armed_.empty() || nextPace_ < paceKeys_.size() ||
         fastUntil_;
}

std::optional<double> KeyScriptHost::nextTimedKey(const runtime::Runtime& rt) const {
  (void)rt;
  if (stopped_) return std::nullopt;
  std::optional<double> next;
  // Only the head of each list is looked at, since events behind it wait for it: "at 10" before
  // "at 5" gives 10. With an "at" at 12, an armed key due at 9.5 and a fast-forward ending at 11,
  // the answer is 9.5.
  if (nextTimed_ < timedKeys_.size()) next = timedKeys_[nextTimed_].seconds;
  auto sooner = [&next](double t) { next = next ? std::min(*next, t) : t; };
  if (!armed_.empty()) sooner(armed_.front().due);
  if (nextPace_ < paceKeys_.size()) sooner(paceKeys_[nextPace_].seconds);
  if (fastUntil_) sooner(*fastUntil_);
  return next;
}

void KeyScriptHost::pace(runtime::Runtime& rt) {
  // An ended fast-forward is let go before new lines are looked at, so a "fast" line due at the
  // same pump starts its own and is not cut off.
  if (fastUntil_ && *fastUntil_ <= rt.now()) {
    rt.fastForward(false);
    fastUntil_.reset();
  }
  while (nextPace_ < paceKeys_.size() && paceKeys_[nextPace_].seconds <= rt.now()) {
    const KeyEvent& ev = paceKeys_[nextPace_++];
    lastActivity_ = std::max(lastActivity_, rt.now());
    if (ev.kind == KeyEventKind::Pause) {
      rt.holdFor(ev.length, "pause");
    } else {
      rt.fastForward(true);
      // The length is in the viewer's seconds and the end in machine time: at a pace of 8, a
      // length of 3 ends 24 seconds from now. The pace is read after fastForward(true), so it is
      // the pace being held.
      fastUntil_ = rt.now() + ev.length * rt.pace();
    }
  }
}

bool KeyScriptHost::awaitGoOn(runtime::Runtime& rt) {
  if (stopped_) return false;
  if (nextGo_ < goKeys_.size()) {
    rt.holdFor(goKeys_[nextGo_++].length, "step");
    return true;
  }
  if (options_.stopWhenKeysRunOut) {
    stop(rt, "the show stands still for the viewer (--step) and the key script has no \"go\" left");
  }
  return false;
}

void KeyScriptHost::pump(runtime::Runtime& rt) {
  if (stopped_) return;
  pace(rt);
  // Read after pace(), then used for the tests below, so they agree on one moment.
  double now = rt.now();
  // Each kind fires in the order of the script: an event waits for the ones before it.
  while (nextTimed_ < timedKeys_.size() && timedKeys_[nextTimed_].seconds <= now)
    give(timedKeys_[nextTimed_++], now);
  while (!armed_.empty() && armed_.front().due <= now) {
    give(onTextKeys_[armed_.front().index], now);
    armed_.pop_front();
  }
  // Runs even when nothing new fired, as the program may have made room for keys still pending.
  feedKeyboard(rt);
  // Checked after the due keys are given, since giving them renews lastActivity_. With the last
  // activity at 100 s and a limit of 600, the run stops at the first pump from 700 s on.
  if (options_.stopWhenKeysRunOut && !timedKeysLeft() &&
      now - lastActivity_ >= options_.idleLimitSeconds) {
    std::ostringstream why;
    why << "the program has only polled the keyboard and the clock for "
        << options_.idleLimitSeconds << " seconds";
    stop(rt, why.str());
  }
}

bool KeyScriptHost::pumpWhileCommandRuns(runtime::Runtime& rt) {
  lastActivity_ = std::max(lastActivity_, rt.now());
  pump(rt);
  return false;
}

void KeyScriptHost::awaitTyping(runtime::Runtime& rt) {
  if (stopped_) return;
  // Keys already given go first; an "input" event is used up only when the buffer is still empty
  // after that, and only one for each wait.
  feedKeyboard(rt);
  if (!rt.machine().keyboard.empty()) return;
  if (nextTyped_ < typedKeys_.size()) {
    give(typedKeys_[nextTyped_++], rt.now());
    feedKeyboard(rt);
    return;
  }
  if (timedKeysLeft() || !options_.stopWhenKeysRunOut) return;  // keys may still come
  stop(rt, "the program waits for typed keys and the key script has none left to give");
}

void KeyScriptHost::stop(runtime::Runtime& rt, const std::string& why) {
  // Set before the event is emitted and the exception thrown, so a later hook neither fires keys
  // nor stops the run a second time.
  stopped_ = true;
  std::ostringstream text;
  text << "dvdemo: the key script ran out: " << why << " (at " << std::fixed << std::setprecision(3)
       << rt.now() << " s)";
  std::vector<const KeyEvent*> unused;
  for (std::size_t i = nextTimed_; i < timedKeys_.size(); ++i) unused.push_back(&timedKeys_[i]);
  for (std::size_t i = nextTyped_; i < typedKeys_.size(); ++i) unused.push_back(&typedKeys_[i]);
  for (std::size_t i = nextOnText_; i < onTextKeys_.size(); ++i) unused.push_back(&onTextKeys_[i]);
  for (std::size_t i = nextPace_; i < paceKeys_.size(); ++i) unused.push_back(&paceKeys_[i]);
  for (std::size_t i = nextGo_; i < goKeys_.size(); ++i) unused.push_back(&goKeys_[i]);
  if (!unused.empty()) {
    const KeyEvent* first = unused.front();
    // The unused events are grouped by kind, not in file order, so the one with the smallest line
    // number is searched for.
    for (const KeyEvent* ev : unused) {
      if (ev->line < first->line) first = ev;
    }
    text << "; " << unused.size() << " event(s) of the key script never fired, the first on line "
         << first->line << ": " << first->source;
  }
  if (options_.messages) *options_.messages << text.str() << std::endl;
  rt.emit(runtime::EventKind::Exit, {{"status", std::int64_t(kKeysRanOut)}});
  throw runtime::ProgramEnd{kKeysRanOut};
}

void KeyScriptHost::onEvent(runtime::Runtime& rt, const runtime::Event& e) {
  lastActivity_ = std::max(lastActivity_, e.t);
  if (e.kind != runtime::EventKind::Text || nextOnText_ >= onTextKeys_.size()) return;
  // TEXT written in one piece, or come onto the screen's rows however it was written (word by
  // word, a letter at a time).
  const std::string& wanted = onTextKeys_[nextOnText_].text;
  auto onScreen = [&] { return search_.shows(rt.machine().video, wanted); };
  const bool written = e.text("text").find(wanted) != std::string::npos;
  const bool shown = written || onScreen();
  // Text written in one piece fires even if it already stands on the screen; text found only on
  // the screen must have been absent at the last look.
  if (written || (shown && !onTextShown_)) {
    // The delay runs from the event's own time: text at 20 s with +2.5 is due at 22.5.
    armed_.push_back({nextOnText_, e.t + onTextKeys_[nextOnText_].seconds});
    ++nextOnText_;
    // The next one waits for its text to be written or to come onto the screen anew.
    onTextShown_ = nextOnText_ < onTextKeys_.size() &&
                   search_.shows(rt.machine().video, onTextKeys_[nextOnText_].text);
  } else {
    onTextShown_ = shown;
  }
}

}  // namespace host
