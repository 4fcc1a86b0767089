#pragma once
// speech-dispatcher, when it is running: the show's words said by the voice, rate and
// synthesiser the user chose there, the ones their screen reader speaks with. The server says
// a text when it can; only its end (or its cancellation, when something more urgent is said)
// tells how long it took.
#include <memory>
#include <string>

#include "host/common/speech.h"

namespace host {

class SpeechdSpeech : public Speech {
 public:
  // Connects to the speech-dispatcher the user's session has (SPEECHD_ADDRESS, else its
  // usual socket), never starting one. None when there is none; `why` says why.
  static std::unique_ptr<SpeechdSpeech> Connect(std::string* why);
  ~SpeechdSpeech() override;
  SpeechdSpeech(const SpeechdSpeech&) = delete;
  SpeechdSpeech& operator=(const SpeechdSpeech&) = delete;

  // Hands the text over; nullopt, as only the server knows when it is said.
  std::optional<double> say(const std::string& text) override;
  // Until the server says the last text ended or was cancelled (or the connection is gone).
  bool speaking() override;

  struct Connection;

 private:
  explicit SpeechdSpeech(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace host
