#pragma once
// host/common/: what the front-ends share, whichever screen they draw on: the speaker's sound
// (this header), its WAV files (wav_writer.h), the numbered files of captures
// (capture_files.h), standard error kept quiet while libraries probe (quiet_stderr.h) and the
// picture scaled as the window and the web page show it (scaler.h).
//
// The PC speaker as every front-end hears it: the speaker's timeline rendered as a square wave
// on the machine's own clock. The window, the terminal and the web page play it, Ctrl+F6 records
// it, and a headless recording writes it to speaker.wav, so all of them sound the same.
#include <cstdint>
#include <vector>

#include "pc/speaker.h"

namespace host {

inline constexpr int kAudioRate = 44100;
// Loudest output, as a fraction of full scale: a square wave is loud.
inline constexpr float kSpeakerLoudness = 0.4f;

// A sample (-1..1) as 16-bit PCM: clamped, scaled to 32767 and rounded half away from zero (the
// half added is exact in double for every float, and the conversion drops the fraction).
inline std::int16_t Pcm16(float sample) {
  const float clamped = sample < -1.0f ? -1.0f : sample > 1.0f ? 1.0f : sample;
  const double v = double(clamped * 32767.0f);
  return std::int16_t(v + (v < 0 ? -0.5 : 0.5));
}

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
  // The first cycle by which `count` samples have ended (samplesDueBy gives `count` there).
  std::uint64_t cycleEnding(std::uint64_t count) const;

  // The cycle up to which the timeline is settled: what sounds before it can no longer
  // change. It is `now`, except while an entry that has run out still counts as sounding with
  // more entries waiting behind it: those start when the speaker is next advanced, so the
  // sound is only settled up to the end of the one that ran out.
  static std::uint64_t settledCycle(const pc::Speaker& speaker, std::uint64_t now);

  // Holds the speaker's timeline from the first entry this wave may still need, moved on by
  // every render and skip. Called no later than the event of the first entry to be heard (see
  // pc::Speaker::markTimeline); again for another speaker.
  void follow(const pc::Speaker& speaker);
  // The first entry of the timeline that the samples from the next one on may still need.
  std::size_t firstNeeded() const { return entry_; }

  // Appends the samples due by `untilCycle` (values -1..1, times `amplitude`), reading the
  // speaker's timeline. Returns how many were appended.
  std::size_t render(const pc::Timeline& timeline, std::uint64_t untilCycle, float amplitude,
                     std::vector<float>& out);
  // The same samples as 16-bit PCM, each the Pcm16 of what render() gives: what a WAV file
  // holds, without a second pass over the samples.
  std::size_t renderPcm16(const pc::Timeline& timeline, std::uint64_t untilCycle, float amplitude,
                          std::vector<std::int16_t>& out);
  // How many samples there are up to the last one the tone heard in the next sample sounds in
  // (once skipSilence has moved over the silence before a tone, one is heard): rendering up to
  // there renders that tone and none of the silence after it. The next sample's number when no
  // tone is heard in it.
  std::uint64_t toneEndSample(const pc::Timeline& timeline);
  // Moves on to the samples due by `untilCycle` without rendering them.
  void skip(const pc::Timeline& timeline, std::uint64_t untilCycle);
  // Moves over the samples from the next one on, up to those due by `untilCycle`, in which
  // nothing sounds (what render() would give as zeros, leaving the wave as render() would).
  // Returns how many it moved over.
  std::uint64_t skipSilence(const pc::Timeline& timeline, std::uint64_t untilCycle);

 private:
  // Moves entry_ past the entries over by the start of sample next_, and the mark with it.
  void passEnded(const pc::Timeline& timeline);
  std::uint64_t silentUntil(const pc::Timeline& timeline, std::uint64_t end) const;
  template <typename Out>
  std::size_t renderInto(const pc::Timeline& timeline, std::uint64_t untilCycle, Out& out);
  template <typename Out>
  void toneRun(const pc::Timeline& timeline, std::uint64_t end, double& t0, Out& out);

  int rate_;
  std::uint64_t next_ = 0;
  std::size_t entry_ = 0;  // the first timeline entry that may still sound
  double phase_ = 0;       // the wave's phase in periods, 0 <= phase < 1
  pc::TimelineMark mark_;  // at entry_, in the timeline of followed_
  const pc::Speaker* followed_ = nullptr;
};

// The cycle at which the timeline's last entry ends: how long a recording of it lasts.
std::uint64_t TimelineEnd(const pc::Timeline& timeline);

}  // namespace host
