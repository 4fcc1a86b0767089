#include "host/common/speaker_wave.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "pc/clock.h"

namespace host {

namespace {

// The whole part of a phase, which is never negative: the same as std::floor there, without
// a call into the maths library for every sample (a signed conversion, one instruction, for
// every phase it can hold).
double wholeTurns(double phase) {
  constexpr double kSigned = 9223372036854775808.0;  // 2^63
  return phase < kSigned ? double(std::int64_t(phase)) : double(std::uint64_t(phase));
}

// The square wave's integral at a phase already within one period (0 <= phase < 1).
double triangle(double phase) {
  return phase < 0.5 ? phase : 1.0 - phase;
}

// The integral of the square wave (+1 in the first half of a period, -1 in the second) from
// phase 0 to `phase` (>= 0): a triangle, periodic with period 1.
double waveIntegral(double phase) {
  return triangle(phase - wholeTurns(phase));
}

}  // namespace

double SquareWave::cycleOfSample(std::uint64_t n) const {
  // n * kPitHz is a whole number: while it fits a double's 53 bits (for more than 200 years
  // of sound), one division in double rounds the exact quotient once.
  constexpr std::uint64_t kExact = std::uint64_t(1) << 53;
  if (n < kExact / pc::kPitHz) return double(n * pc::kPitHz) / double(rate_);
  return double((long double)n * (long double)pc::kPitHz / (long double)rate_);
}

std::uint64_t SquareWave::samplesDueBy(std::uint64_t cycle) const {
  // In 64 bits while the product fits (for years of sound), in 128 beyond.
  if (cycle <= UINT64_MAX / unsigned(rate_)) return cycle * unsigned(rate_) / pc::kPitHz;
  return std::uint64_t((unsigned __int128)cycle * unsigned(rate_) / pc::kPitHz);
}

std::uint64_t SquareWave::cycleEnding(std::uint64_t count) const {
  // ceil(count * kPitHz / rate): samplesDueBy of it is count, since kPitHz > rate.
  const unsigned __int128 cycles = (unsigned __int128)count * pc::kPitHz;
  return std::uint64_t((cycles + unsigned(rate_) - 1) / unsigned(rate_));
}

std::uint64_t SquareWave::settledCycle(const pc::Speaker& speaker, std::uint64_t now) {
  if (const pc::Sound* s = speaker.sounding()) {
    std::uint64_t end = s->start + s->length;
    if (end < now && speaker.waiting() > 0) return end;
  }
  return now;
}

namespace {

// Where rendered samples go, written in place into room made for them: floats times the
// amplitude, as the sound devices play them, or those floats as 16-bit PCM. A sample that lies
// wholly in one half of a period of a tone is the amplitude itself (or its negative).
template <typename Sample>
struct SampleOut;

template <>
struct SampleOut<float> {
  SampleOut(std::vector<float>& v, std::size_t count, float amplitude)
      : high(amplitude), low(-amplitude) {
    const std::size_t from = v.size();
    v.resize(from + count);
    at = v.data() + from;
  }
  void put(float value) { *at++ = value; }
  float* at;
  const float high, low;
  float amplitude() const { return high; }
};

template <>
struct SampleOut<std::int16_t> {
  SampleOut(std::vector<std::int16_t>& v, std::size_t count, float amplitude)
      : high(Pcm16(amplitude)), low(Pcm16(-amplitude)), amplitude_(amplitude) {
    const std::size_t from = v.size();
    v.resize(from + count);
    at = v.data() + from;
  }
  void put(float value) { *at++ = Pcm16(value); }
  std::int16_t* at;
  const std::int16_t high, low;
  float amplitude() const { return amplitude_; }

 private:
  float amplitude_;
};

}  // namespace

std::size_t SquareWave::render(const pc::Timeline& timeline, std::uint64_t untilCycle,
                               float amplitude, std::vector<float>& out) {
  const std::uint64_t due = samplesDueBy(untilCycle);
  SampleOut<float> to(out, due > next_ ? std::size_t(due - next_) : 0, amplitude);
  return renderInto(timeline, untilCycle, to);
}

std::size_t SquareWave::renderPcm16(const pc::Timeline& timeline, std::uint64_t untilCycle,
                                    float amplitude, std::vector<std::int16_t>& out) {
  const std::uint64_t due = samplesDueBy(untilCycle);
  SampleOut<std::int16_t> to(out, due > next_ ? std::size_t(due - next_) : 0, amplitude);
  return renderInto(timeline, untilCycle, to);
}

template <typename Out>
std::size_t SquareWave::renderInto(const pc::Timeline& timeline, std::uint64_t untilCycle,
                                   Out& out) {
  const std::uint64_t end = samplesDueBy(untilCycle);
  if (end <= next_) return 0;
  const std::size_t count = std::size_t(end - next_);  // every sample due is written
  const float amplitude = out.amplitude();
  double t0 = cycleOfSample(next_);
  entry_ = std::max(entry_, timeline.first());
  while (next_ < end) {
    while (entry_ < timeline.size() &&
           double(timeline[entry_].start + timeline[entry_].length) <= t0) {
      ++entry_;
    }
    // Samples that lie whole inside one tone, with nothing else sounding in them, take the
    // same steps as below without the search for what sounds: most of a tune's samples. The
    // sample the run stops at is looked at afresh.
    if (entry_ < timeline.size() && !timeline[entry_].isRest() &&
        double(timeline[entry_].start) <= t0) {
      const std::uint64_t from = next_;
      toneRun(timeline, end, t0, out);
      if (next_ != from) continue;
    }
    // Nothing sounds until the next tone starts (or at all): silence, in one go.
    const std::uint64_t quietUntil = silentUntil(timeline, end);
    if (quietUntil > next_) {
      std::fill_n(out.at, std::size_t(quietUntil - next_), 0);
      out.at += std::size_t(quietUntil - next_);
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
      phase_ -= wholeTurns(phase_);
    }
    out.put(float(sum / (t1 - t0)) * amplitude);
    t0 = t1;
    ++next_;
  }
  passEnded(timeline);
  return count;
}

// Rests add nothing and leave the phase where it was, so they count as silence too. A tone
// that starts after sample next_ has ended leaves that sample and those up to it quiet
// (start * rate >= (next + 1) * kPitHz, in whole numbers). Needs entry_ moved past the entries
// over by the start of sample next_.
std::uint64_t SquareWave::silentUntil(const pc::Timeline& timeline, std::uint64_t end) const {
  std::size_t tone = entry_;
  while (tone < timeline.size() && timeline[tone].isRest()) ++tone;
  if (tone >= timeline.size()) return end;
  const bool quiet = (unsigned __int128)timeline[tone].start * unsigned(rate_) >=
                     (unsigned __int128)(next_ + 1) * pc::kPitHz;
  return quiet ? std::min(end, samplesDueBy(timeline[tone].start)) : next_;
}

std::uint64_t SquareWave::toneEndSample(const pc::Timeline& timeline) {
  passEnded(timeline);
  std::size_t tone = entry_;
  while (tone < timeline.size() && timeline[tone].isRest()) ++tone;
  if (tone >= timeline.size()) return next_;
  const pc::Sound& s = timeline[tone];
  const unsigned __int128 rate = unsigned(rate_);
  if ((unsigned __int128)s.start * rate >= (unsigned __int128)(next_ + 1) * pc::kPitHz)
    return next_;
  // The samples that start before the tone's end: ceil(end * rate / kPitHz).
  const unsigned __int128 end = (unsigned __int128)(s.start + s.length) * rate;
  return std::max(next_ + 1, std::uint64_t((end + pc::kPitHz - 1) / pc::kPitHz));
}

std::uint64_t SquareWave::skipSilence(const pc::Timeline& timeline, std::uint64_t untilCycle) {
  const std::uint64_t end = samplesDueBy(untilCycle);
  if (end <= next_) return 0;
  passEnded(timeline);
  const std::uint64_t from = next_;
  next_ = std::max(next_, silentUntil(timeline, end));
  return next_ - from;
}

void SquareWave::passEnded(const pc::Timeline& timeline) {
  entry_ = std::max(entry_, timeline.first());
  const double t0 = cycleOfSample(next_);
  while (entry_ < timeline.size() &&
         double(timeline[entry_].start + timeline[entry_].length) <= t0) {
    ++entry_;
  }
  if (mark_) *mark_ = entry_;
}

void SquareWave::follow(const pc::Speaker& speaker) {
  if (followed_ == &speaker && mark_) return;
  followed_ = &speaker;
  mark_ = speaker.markTimeline();
  *mark_ = std::max(entry_, *mark_);
}

// The run of samples from next_ that end by the end of the tone at entry_ (which started by
// t0) and before the next entry starts. Each takes exactly the steps of the general loop for
// a sample that only this tone sounds in, in the same order, so every value is the same to
// the last bit; the integral at the phase before a sample is the one at the phase after the
// one before, carried over instead of worked out again. Leaves t0 at the next sample's start.
//
// A sample in which the phase stays inside one half of a period (no edge of the wave in it)
// is the amplitude, or its negative, to the last bit, and is written as that without the two
// divisions that would give it: the integral's difference there is the phase's step (exactly,
// or within 2^-52 where 1 - phase was taken), so the mean is 1 within a few parts in 2^52 of
// the step. With a step of at least kLevelSteps turns that is well under the 2^-25 that
// rounding to float leaves out, so the float is exactly 1 (or -1) before the amplitude.
template <typename Out>
void SquareWave::toneRun(const pc::Timeline& timeline, std::uint64_t end, double& t0, Out& out) {
  const pc::Sound& s = timeline[entry_];
  double limit = double(s.start + s.length);
  if (entry_ + 1 < timeline.size()) limit = std::min(limit, double(timeline[entry_ + 1].start));
  const double hz = s.hz;
  const double pit = double(pc::kPitHz);
  const float amplitude = out.amplitude();
  double phase = phase_;
  double before = triangle(phase);
  const double sampleCycles = cycleOfSample(1) - cycleOfSample(0);
  // Below a turn a sample (a tone under the rate, as every tone the show plays), the phase
  // after a sample is under two turns, so its whole part is 0 or 1: taking off 1 when it has
  // come past a turn gives the very same phase as the general way, without conversions.
  const bool underATurn = hz * 2 * sampleCycles < pit;
  constexpr double kLevelSteps = 1e-6;
  const bool takeLevels = underATurn && hz * sampleCycles / pit >= kLevelSteps;
  // While the cycles of the samples are whole numbers a double holds exactly, two samples go
  // at a time: each division and the steps after the phase then work on both in one
  // instruction, lane by lane the very operations below, so the values are the same.
  constexpr std::uint64_t kExact = std::uint64_t(1) << 53;
  const bool inPairs = end + 2 < kExact / pc::kPitHz;
  using Pair = double __attribute__((vector_size(16)));
  using FloatPair = float __attribute__((vector_size(8)));
  const double rate = double(rate_);
  auto run = [&](auto wrap, auto levels) {
    for (; inPairs && next_ + 2 <= end; next_ += 2) {
      const double n = double(next_);
      const Pair t = Pair{n + 1, n + 2} * pit / rate;  // cycleOfSample(next_ + 1), (next_ + 2)
      if (t[1] > limit) break;
      const Pair dt = t - Pair{t0, t[0]};
      const Pair turns = hz * dt / pit;
      const double start = phase;
      const double middle = wrap(phase + turns[0]);
      phase = wrap(middle + turns[1]);
      if constexpr (decltype(levels)::value) {
        // Both samples inside one half of a period: the phase grew (it did not come past a
        // turn) and stayed on one side of half a turn.
        const bool high = start < 0.5;
        if (middle >= start && phase >= middle && high == (middle < 0.5) && high == (phase < 0.5)) {
          out.at[0] = out.at[1] = high ? out.high : out.low;
          out.at += 2;
          before = triangle(phase);
          t0 = t[1];
          continue;
        }
      }
      const Pair after = {triangle(middle), triangle(phase)};
      Pair sum = {0, 0};
      sum += (after - Pair{before, after[0]}) * pit / hz;
      const FloatPair value = __builtin_convertvector(sum / dt, FloatPair) * amplitude;
      out.put(value[0]);
      out.put(value[1]);
      before = after[1];
      t0 = t[1];
    }
    for (; next_ < end; ++next_) {
      const double t1 = cycleOfSample(next_ + 1);
      if (t1 > limit) break;
      const double turns = hz * (t1 - t0) / pit;
      phase = wrap(phase + turns);
      const double after = triangle(phase);
      double sum = 0;
      sum += (after - before) * pit / hz;
      out.put(float(sum / (t1 - t0)) * amplitude);
      before = after;
      t0 = t1;
    }
  };
  const auto pastATurn = [](double turned) { return turned >= 1.0 ? turned - 1.0 : turned; };
  if (takeLevels) {
    run(pastATurn, std::true_type{});
  } else if (underATurn) {
    run(pastATurn, std::false_type{});
  } else {
    run([](double turned) { return turned - wholeTurns(turned); }, std::false_type{});
  }
  phase_ = phase;
}

void SquareWave::skip(const pc::Timeline& timeline, std::uint64_t untilCycle) {
  next_ = std::max(next_, samplesDueBy(untilCycle));
  passEnded(timeline);
}

std::uint64_t TimelineEnd(const pc::Timeline& timeline) {
  std::uint64_t end = 0;
  for (const pc::Sound& s : timeline) end = std::max(end, s.start + s.length);
  return end;
}

}  // namespace host
