// The speaker's sound as a recording writes it: a tune rendered sample by sample (the integral
// over every entry that sounds in each sample) beside SquareWave, which takes the same steps
// without searching the timeline inside a tone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "host/common/speaker_wave.h"
#include "support/sample_by_sample_wave.h"

namespace {

// Ten seconds of a jingle: notes of 1/18 s to 1/4 s between 200 and 2000 Hz, now and then a
// rest, as the show's tunes are.
std::vector<pc::Sound> jingle() {
  std::mt19937 rng(5);
  std::vector<pc::Sound> timeline;
  for (std::uint64_t at = 0; at < 10 * pc::kPitHz;) {
    pc::Sound s;
    s.start = at;
    s.length = pc::kPitHz / 18 + rng() % (pc::kPitHz / 5);
    s.hz = rng() % 8 == 0 ? 0.0 : 200.0 + double(rng() % 1800);
    timeline.push_back(s);
    at += s.length;
  }
  return timeline;
}

// The whole jingle rendered by a fresh `Wave` each time round.
template <class Wave>
void BM_Jingle(benchmark::State& state) {
  const std::vector<pc::Sound> timeline = jingle();
  std::vector<float> out;
  for (auto _ : state) {
    Wave wave;
    out.clear();
    wave.render(timeline, host::TimelineEnd(timeline), host::kSpeakerLoudness, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Jingle<dvtest::SampleBySampleWave>)
    ->Name("JingleSampleBySample")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jingle<host::SquareWave>)->Name("JingleSquareWave")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
