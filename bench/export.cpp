// The sample show exported to each kind of video (dvdemo --export, as its own process): per
// format the median wall time and processor time over the rounds, the file's size, and how many
// times faster than the show's own length the processor time is. The encoders run on one
// thread, so the processor time is what one core needs.
//
// Usage: bench_export [ROUNDS] [FOLDER]. It finds dvdemo beside itself and the sample show in
// ../sample; the videos go into a fresh folder under FOLDER (the system's temporary folder when
// not given), removed at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "process_run.h"

namespace {

namespace fs = std::filesystem;

struct Sample {
  double wallSeconds = 0;
  double cpuSeconds = 0;
};

// Runs `argv` in `dir` with its output thrown away; false when it failed.
bool runOnce(const std::vector<std::string>& argv, const fs::path& dir, Sample& sample) {
  const ProcessRun run = RunProcess(argv, dir);
  sample.wallSeconds = run.wallSeconds;
  sample.cpuSeconds = run.cpuSeconds;
  return run.succeeded();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The show's length: the time of the last event of a headless recording.
double showLength(const fs::path& dvdemo, const fs::path& show, const fs::path& folder) {
  const fs::path rec = folder / "rec";
  Sample ignored;
  if (!runOnce({dvdemo.string(), "--frontend", "headless", "--keys", "keys.txt", "--time",
                "12:00:00", "--record", rec.string()},
               show, ignored)) {
    return 0;
  }
  std::ifstream events(rec / "events.jsonl");
  std::string line, last;
  while (std::getline(events, line)) last = line;
  const std::size_t at = last.find("\"t\":");
  return at == std::string::npos ? 0 : std::atof(last.c_str() + at + 4);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path dvdemo = here / "dvdemo";
  const fs::path show = (here / ".." / "sample").lexically_normal();
  const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  const fs::path folder = base / ("bench_export." + std::to_string(::getpid()));
  fs::create_directories(folder);

  const double length = showLength(dvdemo, show, folder);
  std::printf("the sample show lasts %.2f s; %d round(s)\n", length, rounds);
  const std::vector<std::string> endings = {"mp4", "webm", "gif"};
  std::vector<std::vector<Sample>> samples(endings.size());
  bool ok = length > 0;
  for (int r = 0; r < rounds && ok; ++r) {
    for (std::size_t f = 0; f < endings.size() && ok; ++f) {
      const fs::path out = folder / ("sample." + endings[f]);
      Sample s;
      ok = runOnce({dvdemo.string(), "--export", out.string(), "--force", "--keys", "keys.txt",
                    "--time", "12:00:00"},
                   show, s);
      samples[f].push_back(s);
    }
  }
  if (!ok) {
    std::cerr << "bench_export: a run of " << dvdemo << " in " << show << " failed\n";
    fs::remove_all(folder);
    return 1;
  }
  std::printf("%-6s %10s %10s %10s %12s\n", "format", "wall s", "cpu s", "size MB", "x real time");
  for (std::size_t f = 0; f < endings.size(); ++f) {
    std::vector<double> wall, cpu;
    for (const Sample& s : samples[f]) {
      wall.push_back(s.wallSeconds);
      cpu.push_back(s.cpuSeconds);
    }
    const double size = double(fs::file_size(folder / ("sample." + endings[f]))) / 1e6;
    std::printf("%-6s %10.2f %10.2f %10.2f %12.1f\n", endings[f].c_str(), median(wall), median(cpu),
                size, length / median(cpu));
  }
  fs::remove_all(folder);
  return 0;
}
