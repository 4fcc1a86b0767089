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
    }
  }
  options_.keys.events.clear();
  options_.keys.events.shrink_to_fit();
}

void KeyScriptHost::give(const KeyEvent& ev, double now) {
  pending_.insert(pending_.end(), ev.keys.begin(), ev.keys.end());
  lastActivity_ = std::max(lastActivity_, now);
}

// Keys go in as the buffer has room, so a long scripted text is never lost to a full buffer.
void KeyScriptHost::feedKeyboard(runtime::Runtime& rt) {
  while (!pending_.empty() && rt.machine().keyboard.press(pending_.front())) pending_.pop_front();
}

// Keys that will come by themselves as time goes on, without the program doing anything.
bool KeyScriptHost::timedKeysLeft() const {
  return nextTimed_ < timedKeys_.size() || !armed_.empty();
}

std::optional<double> KeyScriptHost::nextTimedKey(const runtime::Runtime& rt) const {
  (void)rt;
  if (stopped_) return std::nullopt;
  std::optional<double> next;
  if (nextTimed_ < timedKeys_.size()) next = timedKeys_[nextTimed_].seconds;
  if (!armed_.empty()) next = next ? std::min(*next, armed_.front().due) : armed_.front().due;
  return next;
}

void KeyScriptHost::pump(runtime::Runtime& rt) {
  if (stopped_) return;
  double now = rt.now();
  // Each kind fires in the order of the script: an event waits for the ones before it.
  while (nextTimed_ < timedKeys_.size() && timedKeys_[nextTimed_].seconds <= now)
    give(timedKeys_[nextTimed_++], now);
  while (!armed_.empty() && armed_.front().due <= now) {
    give(onTextKeys_[armed_.front().index], now);
    armed_.pop_front();
  }
  feedKeyboard(rt);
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
  stopped_ = true;
  std::ostringstream text;
  text << "dvdemo: the key script ran out: " << why << " (at " << std::fixed << std::setprecision(3)
       << rt.now() << " s)";
  std::vector<const KeyEvent*> unused;
  for (std::size_t i = nextTimed_; i < timedKeys_.size(); ++i) unused.push_back(&timedKeys_[i]);
  for (std::size_t i = nextTyped_; i < typedKeys_.size(); ++i) unused.push_back(&typedKeys_[i]);
  for (std::size_t i = nextOnText_; i < onTextKeys_.size(); ++i) unused.push_back(&onTextKeys_[i]);
  if (!unused.empty()) {
    const KeyEvent* first = unused.front();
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
  if (written || (shown && !onTextShown_)) {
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
