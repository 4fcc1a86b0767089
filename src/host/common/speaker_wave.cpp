#include "host/common/speaker_wave.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pc/clock.h"

namespace host {

namespace {

// The whole part of a phase, which is never negative: the same as std::floor there, without
// a call into the maths library for every sample.
double wholeTurns(double phase) {
  return double(std::uint64_t(phase));
}

// The integral of the square wave (+1 in the first half of a period, -1 in the second) from
// phase 0 to `phase` (>= 0): a triangle, periodic with period 1.
double waveIntegral(double phase) {
  double x = phase - wholeTurns(phase);
  return x < 0.5 ? x : 1.0 - x;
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
    // Nothing sounds until the next tone starts (or at all): silence, in one go. Rests add
    // nothing and leave the phase where it was, so they count as silence too.
    std::size_t tone = entry_;
    while (tone < timeline.size() && timeline[tone].isRest()) ++tone;
    // A tone that starts after this sample has ended leaves this sample and those up to it
    // quiet (start * rate >= (next + 1) * kPitHz, in whole numbers).
    const bool quiet =
        tone >= timeline.size() || (unsigned __int128)timeline[tone].start * unsigned(rate_) >=
                                       (unsigned __int128)(next_ + 1) * pc::kPitHz;
    const std::uint64_t quietUntil = !quiet ? next_
                                     : tone < timeline.size()
                                         ? std::min(end, samplesDueBy(timeline[tone].start))
                                         : end;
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
      phase_ -= wholeTurns(phase_);
    }
    out.push_back(float(sum / (t1 - t0)) * amplitude);
    t0 = t1;
  }
  return count;
}

void SquareWave::skip(std::uint64_t untilCycle) {
  next_ = std::max(next_, samplesDueBy(untilCycle));
}

std::uint64_t TimelineEnd(const std::vector<pc::Sound>& timeline) {
  std::uint64_t end = 0;
  for (const pc::Sound& s : timeline) end = std::max(end, s.start + s.length);
  return end;
}

}  // namespace host
