#pragma once
// The speaker's square wave worked out the plain way, one sample at a time: for every sample,
// the integral of the wave over each timeline entry that sounds in it, the phase carried from
// entry to entry. host::SquareWave takes shortcuts through silence and through samples that
// lie whole inside one tone; this is what those shortcuts must give to the last bit, and what
// the benchmarks set them against.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/common/speaker_wave.h"
#include "pc/clock.h"

namespace dvtest {

class SampleBySampleWave {
 public:
  // Appends the samples due by `untilCycle`, as SquareWave::render does.
  void render(const std::vector<pc::Sound>& timeline, std::uint64_t untilCycle, float amplitude,
              std::vector<float>& out) {
    const std::uint64_t end = clock_.samplesDueBy(untilCycle);
    for (; next_ < end; ++next_) {
      const double t0 = clock_.cycleOfSample(next_), t1 = clock_.cycleOfSample(next_ + 1);
      while (first_ < timeline.size() &&
             double(timeline[first_].start + timeline[first_].length) <= t0)
        ++first_;  // entries over by this sample never sound again
      double sum = 0;
      for (std::size_t i = first_; i < timeline.size(); ++i) {
        const pc::Sound& s = timeline[i];
        if (double(s.start) >= t1) break;
        const double a = std::max(t0, double(s.start));
        const double b = std::min(t1, double(s.start + s.length));
        if (b <= a || s.isRest()) continue;
        const double turns = s.hz * (b - a) / double(pc::kPitHz);
        sum += (integral(phase_ + turns) - integral(phase_)) * double(pc::kPitHz) / s.hz;
        phase_ += turns;
        phase_ -= whole(phase_);
      }
      out.push_back(float(sum / (t1 - t0)) * amplitude);
    }
  }

 private:
  static double whole(double phase) { return double(std::uint64_t(phase)); }
  // The integral of the wave (+1 in the first half of a period, -1 in the second) from 0.
  static double integral(double phase) {
    const double x = phase - whole(phase);
    return x < 0.5 ? x : 1.0 - x;
  }

  host::SquareWave clock_;  // only for its sample clock
  std::uint64_t next_ = 0;
  std::size_t first_ = 0;
  double phase_ = 0;
};

}  // namespace dvtest
