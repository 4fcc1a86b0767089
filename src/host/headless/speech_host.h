#pragma once
// A voice for the show (--speak): every utterance spoken as it completes, through a speech
// backend (a speech server, a synthesiser in the process, or a test's fake). The show waits for
// what is being said to end before it starts its next utterance: its clock is held meanwhile,
// as under a pause, so no line is cut off.
#include <optional>
#include <string>
#include <string_view>

#include "host/common/speech.h"
#include "runtime/host.h"
#include "runtime/runtime.h"

namespace host {

class SpeechHost : public runtime::Host {
 public:
  explicit SpeechHost(Speech& speech, bool on = true) : speech_(speech), on_(on) {}

  // A complete utterance is said (a narration with a voice file of its own is left to its
  // voice); an utterance starts only once what is being said is over.
  void onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) override;
  // Shown from a later turn on (--from-turn N): nothing is said before the show marks turn
  // `turn`, what a viewer never sees.
  void speakFromTurn(int turn) {
    shown_ = turn <= 1;
    fromTurn_ = turn;
  }
  void onStage(runtime::Runtime& rt, std::string_view stage, int number) override;

  // The toggle: says "speech on" or "speech off", once what is being said is over.
  void toggle(runtime::Runtime& rt);
  bool on() const { return on_; }
  // Holds the show until what is being said is over.
  void finishSaying(runtime::Runtime& rt);

 private:
  void say(runtime::Runtime& rt, const std::string& text);

  Speech& speech_;
  bool on_;
  bool shown_ = true;  // the viewer sees the show: its turn has come
  int fromTurn_ = 1;
  // What is being said ends at this moment of the viewer's clock (a voice that knows its
  // lengths); else speaking() tells.
  std::optional<double> endsAt_;
  bool saying_ = false;
};

}  // namespace host
