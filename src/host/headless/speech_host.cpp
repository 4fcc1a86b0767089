#include "host/headless/speech_host.h"

#include <chrono>

namespace host {

void SpeechHost::onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) {
  // The next utterance starts once what is being said is over.
  if (!u.end) return finishSaying(rt);
  if (!on_ || (u.kind == runtime::UtteranceKind::Narration && !u.voiceFile.empty())) return;
  const std::string line = runtime::SaidLine(u);
  if (!line.empty()) say(rt, line);
}

void SpeechHost::say(runtime::Runtime& rt, const std::string& text) {
  const std::optional<double> length = speech_.say(text);
  saying_ = true;
  endsAt_ = length ? std::optional<double>(rt.viewerSeconds() + *length) : std::nullopt;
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
