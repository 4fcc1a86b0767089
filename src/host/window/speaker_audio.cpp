#include "host/window/speaker_audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {

// The integral of the square wave (+1 in the first half of a period, -1 in the second) from
// phase 0 to `phase`: a triangle, periodic with period 1.
double waveIntegral(double phase) {
  double x = phase - std::floor(phase);
  return x < 0.5 ? x : 1.0 - x;
}

// Loudest output, as a fraction of full scale: a square wave is loud.
constexpr float kFullVolume = 0.4f;

// How far the ring runs ahead of the device: about a tick and a half of sound (the show's
// clock moves on a tick at a time) plus the device's own buffer.
constexpr std::size_t kTargetQueued = 4096;
// How far the ring may stray from that before it is evened out during a silence.
constexpr std::size_t kQueuedSlack = 768;
constexpr int kDeviceBuffer = 1024;

void putLe16(unsigned char* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void putLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

}  // namespace

// ---- SquareWave ------------------------------------------------------------------------

double SquareWave::cycleOfSample(std::uint64_t n) const {
  return double((long double)n * (long double)pc::kPitHz / (long double)rate_);
}

std::uint64_t SquareWave::samplesDueBy(std::uint64_t cycle) const {
  return std::uint64_t((unsigned __int128)cycle * unsigned(rate_) / pc::kPitHz);
}

std::uint64_t SquareWave::settledCycle(const pc::Speaker& speaker, std::uint64_t now) {
  if (const pc::Sound* s = speaker.sounding()) {
    std::uint64_t end = s->start + s->length;
    if (end < now && speaker.waiting() > 0) return end;
  }
  return now;
}

std::size_t SquareWave::render(const std::vector<pc::Sound>& timeline, std::uint64_t untilCycle,
                               float amplitude, std::vector<float>& out) {
  const std::uint64_t end = samplesDueBy(untilCycle);
  std::size_t count = 0;
  double t0 = cycleOfSample(next_);
  for (; next_ < end; ++next_, ++count) {
    while (entry_ < timeline.size() &&
           double(timeline[entry_].start + timeline[entry_].length) <= t0) {
      ++entry_;
    }
    // Nothing sounds until the next entry starts (or at all): silence, in one go.
    const std::uint64_t quietUntil =
        entry_ < timeline.size() ? std::min(end, samplesDueBy(timeline[entry_].start)) : end;
    if (quietUntil > next_) {
      out.insert(out.end(), std::size_t(quietUntil - next_), 0.0f);
      count += std::size_t(quietUntil - next_);
      next_ = quietUntil;
      t0 = cycleOfSample(next_);
      if (next_ >= end) break;
    }
    const double t1 = cycleOfSample(next_ + 1);
    // The integral of the wave over [t0, t1), in cycles; rests and gaps add nothing and leave
    // the phase where it was.
    double sum = 0;
    for (std::size_t i = entry_; i < timeline.size(); ++i) {
      const pc::Sound& s = timeline[i];
      if (double(s.start) >= t1) break;
      const double a = std::max(t0, double(s.start));
      const double b = std::min(t1, double(s.start + s.length));
      if (b <= a || s.isRest()) continue;
      const double turns = s.hz * (b - a) / double(pc::kPitHz);
      sum += (waveIntegral(phase_ + turns) - waveIntegral(phase_)) * double(pc::kPitHz) / s.hz;
      phase_ += turns;
      phase_ -= std::floor(phase_);
    }
    out.push_back(float(sum / (t1 - t0)) * amplitude);
    t0 = t1;
  }
  return count;
}

void SquareWave::skip(std::uint64_t untilCycle) {
  next_ = std::max(next_, samplesDueBy(untilCycle));
}

// ---- WavWriter -------------------------------------------------------------------------

WavWriter::WavWriter(const std::filesystem::path& path, int rate) : path_(path), rate_(rate) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    throw std::runtime_error(path.string() + ": cannot write: " + std::strerror(errno));
  }
  unsigned char header[44] = {};
  std::fwrite(header, 1, sizeof header, file_);  // filled in by close()
}

WavWriter::~WavWriter() {
  close();
}

void WavWriter::write(const float* samples, std::size_t count) {
  if (!file_ || count == 0) return;
  std::vector<unsigned char> bytes(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    float v = std::clamp(samples[i], -1.0f, 1.0f);
    putLe16(&bytes[2 * i], std::uint16_t(std::int16_t(std::lround(v * 32767.0f))));
  }
  std::fwrite(bytes.data(), 1, bytes.size(), file_);
  samples_ += count;
}

void WavWriter::close() {
  if (!file_) return;
  const std::uint32_t dataBytes = std::uint32_t(std::min<std::uint64_t>(samples_ * 2, 0xFFFFFFD0u));
  unsigned char h[44];
  std::memcpy(h, "RIFF", 4);
  putLe32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  putLe32(h + 16, 16);
  putLe16(h + 20, 1);  // PCM
  putLe16(h + 22, 1);  // mono
  putLe32(h + 24, std::uint32_t(rate_));
  putLe32(h + 28, std::uint32_t(rate_) * 2);
  putLe16(h + 32, 2);
  putLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  putLe32(h + 40, dataBytes);
  std::fseek(file_, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, file_);
  std::fclose(file_);
  file_ = nullptr;
}

std::filesystem::path ReserveNumberedFile(const std::filesystem::path& dir, const std::string& stem,
                                          const std::string& ext) {
  for (int n = 1; n <= 9999; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    std::filesystem::path p = dir / (stem + "-" + number + ext);
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return p;
    }
    if (errno != EEXIST) {
      throw std::runtime_error(p.string() + ": cannot create: " + std::strerror(errno));
    }
  }
  throw std::runtime_error(dir.string() + ": no free name left for " + stem + "-NNNN" + ext);
}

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
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (why) *why = SDL_GetError();
    return;
  }
  subsystemStarted_ = true;
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kDeviceBuffer;
  want.callback = &AudioCallback::fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts our 44.1 kHz mono to whatever the device plays.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    if (why) *why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted_ = false;
  }
}

SpeakerAudio::~SpeakerAudio() {
  stopRecording();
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
  const std::uint64_t settled = SquareWave::settledCycle(machine.speaker, machine.clock.cycles());
  if (!device_ && !recorder_) {
    wave_.skip(settled);
    return;
  }
  if (!recorder_) {
    // Only the device listens: never render more than the ring can hold (a virtual clock
    // racing ahead, or a long stall), the rest would be dropped anyway.
    const std::uint64_t due = wave_.samplesDueBy(settled);
    if (due > wave_.nextSample() + kRingSize) {
      wave_.skip(std::uint64_t(std::ceil(wave_.cycleOfSample(due - kRingSize))));
    }
  }
  scratch_.clear();
  const float amplitude = kFullVolume * float(settings_.volume) / 100.0f;
  const std::size_t n = wave_.render(machine.speaker.timeline(), settled, amplitude, scratch_);
  if (recorder_) recorder_->write(scratch_.data(), n);
  if (!device_) return;

  if (!primed_) {
    // The device starts with a cushion of silence, then plays what the show's clock renders.
    pushSilence(kTargetQueued > n ? kTargetQueued - n : 0);
    push(scratch_.data(), n);
    fill_ = double(kTargetQueued);
    primed_ = true;
    SDL_PauseAudioDevice(device_, 0);
    return;
  }
  const bool silent = std::all_of(scratch_.begin(), scratch_.end(), [](float v) { return v == 0; });
  const std::size_t q = queued();
  // How full the ring runs just after each push, smoothed over the last dozen pushes (the
  // device takes its buffers in bursts, so one reading says little).
  fill_ += (double(q + n) - fill_) / 12.0;
  if (silent && fill_ > double(kTargetQueued + kQueuedSlack)) {
    // The device plays slower than the show's clock: leave out some of the silence.
    const std::size_t keep = q < kTargetQueued ? std::min(n, kTargetQueued - q) : 0;
    push(scratch_.data(), keep);
    fill_ = double(q + keep);
  } else if (silent && fill_ + double(kQueuedSlack) < double(kTargetQueued)) {
    // The device plays faster: lengthen the silence.
    const std::size_t extra = q + n < kTargetQueued ? kTargetQueued - q - n : 0;
    pushSilence(extra);
    push(scratch_.data(), n);
    fill_ = double(q + n + extra);
  } else {
    push(scratch_.data(), n);
  }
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
  if (taken < std::size_t(count)) underruns_ += std::uint64_t(std::size_t(count) - taken);
  tail_.store(tail + taken, std::memory_order_release);
}

std::filesystem::path SpeakerAudio::startRecording(const std::filesystem::path& dir) {
  stopRecording();
  std::filesystem::path p = ReserveNumberedFile(dir, "dvdemo", ".wav");
  recorder_ = std::make_unique<WavWriter>(p, wave_.rate());
  return p;
}

std::filesystem::path SpeakerAudio::stopRecording() {
  if (!recorder_) return {};
  std::filesystem::path p = recorder_->path();
  recorder_->close();
  recorder_.reset();
  return p;
}

}  // namespace host
