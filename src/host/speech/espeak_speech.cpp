/*
 * Synthesises text into 16-bit samples with espeak-ng, hands them to the sink if one is set, and
 * reports their playing time. The library is started once and shared by later objects under one
 * mutex.
 */
#include "host/speech/espeak_speech.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>

namespace host {

namespace {

// espeak-ng is one synthesiser for the whole process: started once, used by one text at a time.
std::mutex gSynth;
int gRate = 0;

int Collect(short* wav, int count, espeak_EVENT* events) {
  auto* out = static_cast<std::vector<std::int16_t>*>(events ? events->user_data : nullptr);
  if (wav && out && count > 0) out->insert(out->end(), wav, wav + count);
  return 0;
}

}  // namespace

EspeakSpeech::EspeakSpeech() {
  std::lock_guard<std::mutex> lock(gSynth);
  if (gRate <= 0) {
    gRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (gRate <= 0) throw SpeechError("espeak-ng cannot start (is espeak-ng-data installed?)");
    espeak_SetSynthCallback(Collect);
  }
  rate_ = gRate;
}

std::vector<std::int16_t> EspeakSpeech::synthesise(const std::string& text) {
  std::vector<std::int16_t> samples;
  std::lock_guard<std::mutex> lock(gSynth);
  // In synchronous mode this returns only after Collect has received the audio, so a local vector
  // can be its target.
  espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
               &samples);
  return samples;
}

std::optional<double> EspeakSpeech::say(const std::string& text) {
  const std::vector<std::int16_t> samples = synthesise(text);
  if (sink_ && !samples.empty()) sink_(samples, rate_);
  // 22050 samples at 22050 Hz give 1.0 second; no samples give 0.
  return double(samples.size()) / double(rate_);
}

}  // namespace host
