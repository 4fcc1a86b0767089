#pragma once
// The voice files of a voiced show, made in this process: the words spoken by the espeak-ng
// library, brought to the narrator's 8 kHz and stored with the voice file encoder
// (files/vox.h).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace project {

class VoiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether this build can speak words (it was built with the espeak-ng library).
bool CanSpeak();
// The .vox bytes of `words` (UTF-8) spoken. Throws VoiceError.
std::vector<std::uint8_t> SpeakWords(const std::string& words);
// The .vox bytes of a short rising chime of three notes: Sound1.vox, the voiced show's jingle.
std::vector<std::uint8_t> Chime();

// `samples` at `rate` Hz brought to the narrator's rate: each output sample the mean of the
// input samples its time covers (which keeps what is above 4 kHz out), the loudest at -1 dB.
std::vector<std::int16_t> ToNarratorRate(const std::vector<std::int16_t>& samples, int rate);

}  // namespace project
