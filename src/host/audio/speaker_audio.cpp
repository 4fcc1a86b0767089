#include "host/audio/speaker_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "files/files.h"
#include "host/common/capture_files.h"
#include "host/common/quiet_stderr.h"

namespace host {

namespace {

// How far the ring runs ahead of the device: about a tick and a half of sound (the show's
// clock moves on a tick at a time) plus the device's own buffer.
constexpr std::size_t kTargetQueued = 4096;
// How far the ring may stray from that before it is evened out during a silence.
constexpr std::size_t kQueuedSlack = 768;
constexpr int kDeviceBuffer = 1024;
// How long a paused device stays open: the rests inside a tune are shorter.
constexpr auto kCloseAfter = std::chrono::seconds(1);

}  // namespace

// ---- SpeakerAudio ----------------------------------------------------------------------

// SDL's audio thread calls this for every buffer the device needs.
struct AudioCallback {
  static void fill(void* self, Uint8* stream, int len) {
    static_cast<SpeakerAudio*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                           len / int(sizeof(std::int16_t)));
  }
};

SpeakerAudio::SpeakerAudio(const AudioSettings& settings, std::string* why)
    : settings_(settings), ring_(kRingSize) {
  settings_.volume = std::clamp(settings_.volume, 0, 100);
  if (settings_.mute) {
    if (why) *why = "muted";
    return;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The sound libraries say on standard error every device they tried; the front-end says in
  // one line whether there is sound.
  QuietStderr quiet;
  // The sound system's threads (and the device's, below) leave the ending signals to the show's
  // thread, which they interrupt in its waits, and whose handler knows the narrator to end.
  const files::EndingSignalsHeld held;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (why) *why = SDL_GetError();
    return;
  }
  subsystemStarted_ = true;
  sound_ = openDevice(why);
  if (!sound_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted_ = false;
  }
}

bool SpeakerAudio::openDevice(std::string* why) {
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kDeviceBuffer;
  want.callback = &AudioCallback::fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  QuietStderr quiet;
  const files::EndingSignalsHeld held;  // (see the constructor)
  // No changes allowed: SDL converts our 44.1 kHz mono to whatever the device plays.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0 && why) *why = SDL_GetError();
  pausedAt_ = std::chrono::steady_clock::now();
  return device_ != 0;
}

SpeakerAudio::~SpeakerAudio() {
  recorder_.reset();  // a recording still running is finished as it is
  if (device_) SDL_CloseAudioDevice(device_);
  if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::size_t SpeakerAudio::queued() const {
  return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
}

void SpeakerAudio::push(const float* samples, std::size_t count) {
  std::size_t head = head_.load(std::memory_order_relaxed);
  const std::size_t room = kRingSize - (head - tail_.load(std::memory_order_acquire));
  count = std::min(count, room);  // a ring that is full drops the newest sound
  for (std::size_t i = 0; i < count; ++i) {
    const float v = std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f;
    ring_[(head + i) & (kRingSize - 1)] = std::int16_t(v + (v >= 0 ? 0.5f : -0.5f));
  }
  head_.store(head + count, std::memory_order_release);
}

void SpeakerAudio::pushSilence(std::size_t count) {
  std::vector<float> zeros(count, 0.0f);
  push(zeros.data(), zeros.size());
}

void SpeakerAudio::update(const pc::Machine& machine) {
  const pc::Timeline& timeline = machine.speaker.timeline();
  wave_.follow(machine.speaker);
  const std::uint64_t settled = SquareWave::settledCycle(machine.speaker, machine.clock.cycles());
  if (!sound_ && !recorder_) {
    wave_.skip(timeline, settled);
    return;
  }
  if (!recorder_) {
    // Only the device listens: never render more than the ring can hold (a virtual clock
    // racing ahead, or a long stall), the rest would be dropped anyway.
    const std::uint64_t due = wave_.samplesDueBy(settled);
    if (due > wave_.nextSample() + kRingSize) {
      wave_.skip(timeline, std::uint64_t(std::ceil(wave_.cycleOfSample(due - kRingSize))));
    }
  }
  if (!recorder_ && machine.speaker.idle() && rendered(timeline)) {
    // Nothing sounds, nothing is queued and everything that sounded has been rendered: the
    // silence up to now needs no samples (it leaves the wave's phase as it is).
    wave_.skip(timeline, settled);
    if (sound_) rest();
    return;
  }
  scratch_.clear();
  const float amplitude = kSpeakerLoudness * float(settings_.volume) / 100.0f;
  const std::size_t n = wave_.render(timeline, settled, amplitude, scratch_);
  if (recorder_) recorder_->write(scratch_.data(), n);
  if (!sound_) return;

  const bool silent = std::all_of(scratch_.begin(), scratch_.begin() + std::ptrdiff_t(n),
                                  [](float v) { return v == 0; });
  if (!primed_) {
    // The device waits, paused, until there is something to hear; then it starts with a
    // cushion of silence, and plays what the show's clock renders.
    if (silent) {
      rest();
      return;
    }
    if (!device_ && !openDevice(nullptr)) {
      sound_ = false;  // the device has gone: the show goes on without sound
      return;
    }
    pushSilence(kTargetQueued > n ? kTargetQueued - n : 0);
    push(scratch_.data(), n);
    fill_ = double(kTargetQueued);
    primed_ = true;
    SDL_PauseAudioDevice(device_, 0);
    return;
  }
  const std::size_t q = queued();
  if (silent && machine.speaker.idle()) {
    rest();
    return;
  }
  // How full the ring runs just after each push, smoothed over the last dozen pushes (the
  // device takes its buffers in bursts, so one reading says little).
  fill_ += (double(q + n) - fill_) / 12.0;
  if (resting_ || (silent && fill_ + double(kQueuedSlack) < double(kTargetQueued))) {
    // The device plays faster than the show's clock, or the ring ran low while the show was
    // quiet: lengthen the silence before what comes now.
    const std::size_t extra = q + n < kTargetQueued ? kTargetQueued - q - n : 0;
    pushSilence(extra);
    push(scratch_.data(), n);
    fill_ = double(q + n + extra);
    resting_ = false;
  } else if (silent && fill_ > double(kTargetQueued + kQueuedSlack)) {
    // The device plays slower than the show's clock: leave out some of the silence.
    const std::size_t keep = q < kTargetQueued ? std::min(n, kTargetQueued - q) : 0;
    push(scratch_.data(), keep);
    fill_ = double(q + keep);
  } else {
    push(scratch_.data(), n);
  }
}

// The tune is over: the device plays what the ring still holds (the last note's end) and is
// then paused, so it takes nothing while the show is quiet; paused for a second, it is closed,
// so its thread stops too. The next note starts it again (opened again first), behind the
// same cushion of silence as the first.
void SpeakerAudio::rest() {
  // Speech still playing keeps the device open and playing.
  const bool speech = speechLeft() > 0;
  if (!primed_) {
    if (!device_) return;
    if (speech || speechStarted_) {
      // Paused (and closed a second later) once the speech that started it is over.
      if (!speech) SDL_PauseAudioDevice(device_, 1);
      speechStarted_ = speech;
      pausedAt_ = std::chrono::steady_clock::now();
      return;
    }
    if (std::chrono::steady_clock::now() - pausedAt_ >= kCloseAfter) {
      SDL_CloseAudioDevice(device_);
      device_ = 0;
    }
    return;
  }
  resting_ = true;
  if (queued() == 0 && !speech) {
    SDL_PauseAudioDevice(device_, 1);
    pausedAt_ = std::chrono::steady_clock::now();
    primed_ = false;
    resting_ = false;
  }
}

bool SpeakerAudio::rendered(const pc::Timeline& timeline) const {
  if (timeline.empty()) return true;
  const pc::Sound& last = timeline.back();
  return wave_.nextSample() >= wave_.samplesDueBy(last.start + last.length);
}

bool SpeakerAudio::playing() const {
  return device_ && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING;
}

void SpeakerAudio::fill(std::int16_t* out, int count) {
  const std::size_t tail = tail_.load(std::memory_order_relaxed);
  const std::size_t avail = head_.load(std::memory_order_acquire) - tail;
  const std::size_t taken = std::min(avail, std::size_t(count));
  for (std::size_t i = 0; i < taken; ++i) {
    out[i] = ring_[(tail + i) & (kRingSize - 1)];
  }
  if (taken > 0) fade_ = float(out[taken - 1]);
  for (std::size_t i = taken; i < std::size_t(count); ++i) {
    fade_ *= 0.995f;  // fades to nothing in a few milliseconds
    out[i] = std::int16_t(std::lround(fade_));
  }
  tail_.store(tail + taken, std::memory_order_release);
  // The speech over the speaker's sound.
  const std::size_t speech = std::min(speech_.size() - speechTaken_, std::size_t(count));
  for (std::size_t i = 0; i < speech; ++i) {
    out[i] = std::int16_t(std::clamp(int(out[i]) + int(speech_[speechTaken_ + i]), -32768, 32767));
  }
  speechTaken_ += speech;
  if (speechTaken_ == speech_.size()) {
    speech_.clear();
    speechTaken_ = 0;
  }
}

void SpeakerAudio::say(const std::vector<std::int16_t>& samples, int rate) {
  if (!sound_ || samples.empty()) return;
  if (!device_ && !openDevice(nullptr)) {
    sound_ = false;  // the device has gone: the show goes on without sound
    return;
  }
  // SDL converts the voice's rate to the device's. Its resampler keeps the last samples in
  // its filter even when flushed: a little silence after the voice pushes them out, and what
  // comes of the silence is cut off again.
  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, 1, rate, AUDIO_S16SYS, 1, kAudioRate);
  if (!stream) return;
  const std::vector<std::int16_t> padding(std::size_t(rate / 10), 0);
  std::vector<std::int16_t> converted;
  if (SDL_AudioStreamPut(stream, samples.data(), int(samples.size() * sizeof(std::int16_t))) == 0 &&
      SDL_AudioStreamPut(stream, padding.data(), int(padding.size() * sizeof(std::int16_t))) == 0 &&
      SDL_AudioStreamFlush(stream) == 0) {
    converted.resize(std::size_t(SDL_AudioStreamAvailable(stream)) / sizeof(std::int16_t));
    const int got =
        SDL_AudioStreamGet(stream, converted.data(), int(converted.size() * sizeof(std::int16_t)));
    const auto length = std::size_t(std::llround(double(samples.size()) * kAudioRate / rate));
    converted.resize(std::min(std::size_t(std::max(got, 0)) / sizeof(std::int16_t), length));
  }
  SDL_FreeAudioStream(stream);
  for (std::int16_t& s : converted) s = std::int16_t(int(s) * settings_.volume / 100);
  SDL_LockAudioDevice(device_);
  speech_.insert(speech_.end(), converted.begin(), converted.end());
  SDL_UnlockAudioDevice(device_);
  if (!primed_) speechStarted_ = true;
  SDL_PauseAudioDevice(device_, 0);
}

std::size_t SpeakerAudio::speechLeft() const {
  if (!device_) return 0;
  SDL_LockAudioDevice(device_);
  const std::size_t left = speech_.size() - speechTaken_;
  SDL_UnlockAudioDevice(device_);
  return left;
}

std::filesystem::path SpeakerAudio::startRecording(const std::filesystem::path& dir) {
  stopRecording();
  std::filesystem::path p = ReserveNumberedFile(dir, "dvdemo", ".wav");
  try {
    recorder_ = std::make_unique<WavWriter>(p, wave_.rate());
  } catch (const std::exception& e) {
    GiveBackReservedFile(p, e);
  }
  // A signal that ends the program keeps what was recorded, as stopping the recording would.
  recorder_->keepOnEndingSignal();
  return p;
}

std::filesystem::path SpeakerAudio::stopRecording() {
  if (!recorder_) return {};
  std::unique_ptr<WavWriter> recorder = std::move(recorder_);
  const std::filesystem::path p = recorder->path();
  try {
    recorder->close();
  } catch (const std::exception& e) {
    GiveBackReservedFile(p, e);
  }
  return p;
}

}  // namespace host
