#pragma once
// host/speech/: voices for the show's words (host/common/speech.h).
//
// espeak-ng's synthesiser in the process: a text becomes samples at once, so its length is
// known before it is heard (and the same every time); they are played wherever the front-end
// says (its sound device, mixed with the speaker's; an export's sound track), or nowhere (a
// headless run, --mute).
#include <cstdint>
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
  // Starts the synthesiser, silent until it is given somewhere to play. Throws SpeechError.
  EspeakSpeech();

  std::optional<double> say(const std::string& text) override;
  void playThrough(SampleSink sink) override { sink_ = std::move(sink); }

  // The samples of `text` (mono, sampleRate() a second), as say() plays them.
  std::vector<std::int16_t> synthesise(const std::string& text);
  int sampleRate() const { return rate_; }

 private:
  int rate_ = 22050;
  SampleSink sink_;
};

}  // namespace host
