#include "host/speech/espeak_speech.h"

#include <espeak-ng/speak_lib.h>

#include <cstring>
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

EspeakSpeech::EspeakSpeech(bool play, int volume, std::ostream* messages)
    : volume_(volume), play_(play), messages_(messages) {
  std::lock_guard<std::mutex> lock(gSynth);
  if (gRate <= 0) {
    gRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (gRate <= 0) throw SpeechError("espeak-ng cannot start (is espeak-ng-data installed?)");
    espeak_SetSynthCallback(Collect);
  }
  rate_ = gRate;
}

void EspeakSpeech::openDevice() {
  play_ = false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (messages_) *messages_ << "dvdemo: no sound for the speech (" << SDL_GetError() << ")\n";
    return;
  }
  SDL_AudioSpec want{};
  want.freq = rate_;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device_ == 0) {
    if (messages_)
      *messages_ << "dvdemo: no sound device for the speech (" << SDL_GetError()
                 << "): it is silent\n";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  SDL_PauseAudioDevice(device_, 0);
}

EspeakSpeech::~EspeakSpeech() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

std::vector<std::int16_t> EspeakSpeech::synthesise(const std::string& text) {
  std::vector<std::int16_t> samples;
  std::lock_guard<std::mutex> lock(gSynth);
  espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
               &samples);
  return samples;
}

std::optional<double> EspeakSpeech::say(const std::string& text) {
  std::vector<std::int16_t> samples = synthesise(text);
  if (play_) openDevice();
  if (device_ != 0 && !samples.empty()) {
    for (std::int16_t& s : samples) s = std::int16_t(int(s) * volume_ / 100);
    SDL_QueueAudio(device_, samples.data(), Uint32(samples.size() * sizeof(std::int16_t)));
  }
  return double(samples.size()) / double(rate_);
}

bool EspeakSpeech::speaking() {
  return device_ != 0 && SDL_GetQueuedAudioSize(device_) > 0;
}

}  // namespace host
