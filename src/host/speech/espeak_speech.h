#pragma once
// host/speech/: voices for the show's words (host/common/speech.h).
//
// espeak-ng's synthesiser in the process: a text becomes samples at once, so its length is
// known before it is heard (and the same every time); they are played through an SDL audio
// device of their own beside the speaker's, or nowhere (a headless run, --mute).
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/common/speech.h"

namespace host {

// espeak-ng could not start (its data is missing).
class SpeechError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EspeakSpeech : public Speech {
 public:
  // Starts the synthesiser. With `play` the voice is heard through an audio device of its own,
  // opened as it first speaks (after the speaker's); when there is none it is silent, and
  // `messages` is told once. Throws SpeechError.
  explicit EspeakSpeech(bool play, int volume = 100, std::ostream* messages = nullptr);
  ~EspeakSpeech() override;
  EspeakSpeech(const EspeakSpeech&) = delete;
  EspeakSpeech& operator=(const EspeakSpeech&) = delete;

  std::optional<double> say(const std::string& text) override;
  bool speaking() override;

  // The samples of `text` (mono, sampleRate() a second), as say() plays them.
  std::vector<std::int16_t> synthesise(const std::string& text);
  int sampleRate() const { return rate_; }

 private:
  int rate_ = 22050;
  // Opens the voice's audio device, once.
  void openDevice();

  int volume_ = 100;
  bool play_ = false;
  std::ostream* messages_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace host
