#include "host/headless/speech_host.h"

#include <algorithm>
#include <chrono>

namespace host {

void SpeechHost::onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) {
  // The next utterance starts once what is being said is over.
  if (!u.end) return finishSaying(rt);
  if (!on_ || !shown_ || (u.kind == runtime::UtteranceKind::Narration && !u.voiceFile.empty()))
    return;
  const std::string line = runtime::SaidLine(u);
  if (!line.empty()) say(rt, line);
}

void SpeechHost::onStage(runtime::Runtime& rt, std::string_view stage, int number) {
  (void)rt;
  if (stage == runtime::kTurnStage && number >= fromTurn_) shown_ = true;
}

void SpeechHost::say(runtime::Runtime& rt, const std::string& text) {
  const std::optional<double> length = speech_.say(text);
  saying_ = true;
  // A voice that knows its lengths plays a text after what it is still playing (the toggle's
  // word, said while the show waits for a line).
  const double from = std::max(rt.viewerSeconds(), endsAt_.value_or(0));
  endsAt_ = length ? std::optional<double>(from + *length) : std::nullopt;
}

void SpeechHost::finishSaying(runtime::Runtime& rt) {
  if (!saying_) return;
  saying_ = false;
  if (endsAt_) {
    const double left = *endsAt_ - rt.viewerSeconds();
    if (left > 0) rt.holdFor(left, "speech");
    return;
  }
  // Only the voice knows: the show waits, staying responsive, until it has finished.
  const auto start = std::chrono::steady_clock::now();
  while (speech_.speaking()) {
    rt.host().sleepUntil(rt, std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  }
  rt.holdClock(std::chrono::steady_clock::now() - start, "speech");
}

void SpeechHost::toggle(runtime::Runtime& rt) {
  finishSaying(rt);
  on_ = !on_;
  say(rt, on_ ? "speech on" : "speech off");
}

}  // namespace host
