#pragma once
// The PC speaker as a front-end hears it: the speaker's timeline rendered as a square wave on
// the machine's own clock, played through an SDL audio device and, on request, recorded to a
// WAV file. Shared by the window and the terminal front-ends.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace host {

inline constexpr int kAudioRate = 44100;

// Renders the speaker's timeline into samples. Sample n starts at machine cycle
// n * kPitHz / rate exactly (integer arithmetic), so the sound never drifts from the show's
// clock however long it runs. Each sample is the mean of the square wave over its interval
// (a box filter: edges that fall inside a sample give intermediate values instead of
// aliasing), and the wave's phase runs on through every note and rest, so a note change never
// restarts the wave.
class SquareWave {
 public:
  explicit SquareWave(int rate = kAudioRate) : rate_(rate) {}

  int rate() const { return rate_; }
  // The next sample to render, and the machine cycle it starts at.
  std::uint64_t nextSample() const { return next_; }
  double cycleOfSample(std::uint64_t n) const;
  // How many whole samples end by machine cycle `cycle`.
  std::uint64_t samplesDueBy(std::uint64_t cycle) const;

  // The cycle up to which the timeline is settled: what sounds before it can no longer
  // change. It is `now`, except while an entry that has run out still counts as sounding with
  // more entries waiting behind it: those start when the speaker is next advanced, so the
  // sound is only settled up to the end of the one that ran out.
  static std::uint64_t settledCycle(const pc::Speaker& speaker, std::uint64_t now);

  // Appends the samples due by `untilCycle` (values -1..1, times `amplitude`), reading the
  // speaker's timeline. Returns how many were appended.
  std::size_t render(const std::vector<pc::Sound>& timeline, std::uint64_t untilCycle,
                     float amplitude, std::vector<float>& out);
  // Moves on to the samples due by `untilCycle` without rendering them.
  void skip(std::uint64_t untilCycle);

 private:
  int rate_;
  std::uint64_t next_ = 0;
  std::size_t entry_ = 0;  // the first timeline entry that may still sound
  double phase_ = 0;       // the wave's phase in periods, 0 <= phase < 1
};

// A 16-bit mono PCM WAV file, written as samples arrive; the header's sizes are filled in when
// it is closed (and by the destructor), so a recording cut short is still a valid file.
class WavWriter {
 public:
  // Writes `path` from its start: callers pass a name reserved by ReserveNumberedFile.
  WavWriter(const std::filesystem::path& path, int rate);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void write(const float* samples, std::size_t count);
  void close();
  const std::filesystem::path& path() const { return path_; }
  std::uint64_t samples() const { return samples_; }

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  int rate_;
  std::uint64_t samples_ = 0;
};

// Reserves `dir`/`stem`-NNNN`ext` with the lowest number whose file does not exist yet,
// creating it empty so nothing else takes the name; throws std::runtime_error when none is
// free or the folder cannot be written.
std::filesystem::path ReserveNumberedFile(const std::filesystem::path& dir, const std::string& stem,
                                          const std::string& ext);

struct AudioSettings {
  bool mute = false;  // no audio device at all
  int volume = 100;   // 0..100
};

// The speaker's sound for a front-end: call update() from every pump. Samples due by the
// machine's clock are rendered and pushed into a lock-free ring that the audio device's
// callback drains, about one tick and a half ahead of the device, so the device always has
// sound and the show's clock stays the master. When the device and the clock slowly drift
// apart, the ring is evened out only while the speaker is silent, so no note is ever cut or
// stretched; when the ring runs dry, the callback fades out instead of clicking.
class SpeakerAudio {
 public:
  // Opens the default audio device unless muted. Without a device (muted, or none there) the
  // object still renders for WAV recordings. `why` receives the reason a device did not open.
  // SDL is told to leave the program's signals alone: the front-ends handle them.
  explicit SpeakerAudio(const AudioSettings& settings, std::string* why = nullptr);
  ~SpeakerAudio();
  SpeakerAudio(const SpeakerAudio&) = delete;
  SpeakerAudio& operator=(const SpeakerAudio&) = delete;

  bool hasDevice() const { return device_ != 0; }
  // Renders and plays what the speaker sounded up to the machine's clock.
  void update(const pc::Machine& machine);

  // WAV recording of the speaker: a numbered file in `dir`. Returns the file's path.
  std::filesystem::path startRecording(const std::filesystem::path& dir);
  // Finishes the recording; returns its path (empty when none was running).
  std::filesystem::path stopRecording();
  bool recording() const { return recorder_ != nullptr; }

  // For tests: samples the callback found missing (the ring ran dry).
  std::uint64_t underruns() const { return underruns_.load(); }
  std::size_t queued() const;

 private:
  friend struct AudioCallback;
  void fill(std::int16_t* out, int count);
  void push(const float* samples, std::size_t count);
  void pushSilence(std::size_t count);

  static constexpr std::size_t kRingSize = 1 << 15;  // samples, about 0.74 s
  AudioSettings settings_;
  std::uint32_t device_ = 0;  // the SDL audio device
  bool subsystemStarted_ = false;
  SquareWave wave_;
  std::vector<float> scratch_;
  std::unique_ptr<WavWriter> recorder_;
  bool primed_ = false;
  double fill_ = 0;  // the ring's smoothed fill just after a push

  // Single producer (the show's thread), single consumer (the audio callback).
  std::vector<std::int16_t> ring_;
  std::atomic<std::size_t> head_{0};  // written by the producer
  std::atomic<std::size_t> tail_{0};  // written by the consumer
  std::atomic<std::uint64_t> underruns_{0};
  float fade_ = 0;  // the callback's last output, faded out when the ring runs dry
};

}  // namespace host
