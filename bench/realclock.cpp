// What real-clock waits cost: the process's user + system CPU time per wall-clock second while
// the run-time services wait 2 seconds on the real clock, beside a busy loop that spins a core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <vector>

#include "runtime/runtime.h"
#include "support/fonts.h"

namespace {

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `wait` once per iteration and reports CPU seconds per wall second (1.0 = a whole core).
template <typename Wait>
void measure(benchmark::State& state, Wait&& wait) {
  runtime::Host host;
  runtime::Options options;
  options.clock = runtime::ClockMode::Real;
  options.fonts = dvtest::BlankFonts();
  runtime::Runtime rt(options, host);
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    wait(rt);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    cpu += cpuSeconds() - cpuBefore;
  }
  state.counters["wall_s"] = wall / double(state.iterations());
  state.counters["cpu_fraction"] = cpu / wall;
  state.counters["cpu_percent_of_core"] = 100 * cpu / wall;
}

void BM_PauseSeconds2(benchmark::State& state) {
  measure(state, [](runtime::Runtime& rt) { rt.PauseSeconds(2); });
}

// The show's own pacing wait: reads the clock again and again until 2 seconds have passed.
void BM_PollSecondsSinceMidnight2(benchmark::State& state) {
  measure(state, [](runtime::Runtime& rt) {
    const float start = rt.SecondsSinceMidnight();
    float passed = 0;
    while (passed < 2) {
      passed = rt.SecondsSinceMidnight() - start;
      if (passed < 0) passed += 86400;
    }
  });
}

// The same wait written as a plain busy loop on the system clock: a whole core.
void BM_BusyLoop2(benchmark::State& state) {
  measure(state, [](runtime::Runtime&) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::uint64_t spins = 0;
    while (std::chrono::steady_clock::now() < end) benchmark::DoNotOptimize(++spins);
  });
}

}  // namespace

BENCHMARK(BM_PauseSeconds2)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PollSecondsSinceMidnight2)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BusyLoop2)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
