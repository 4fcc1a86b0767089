// The sample show exported to each kind of video (dvdemo --export, as its own process): per
// format the median wall time and processor time over the rounds, the file's size, and how many
// times faster than the show's own length the processor time is. The encoders run on one
// thread, so the processor time is what one core needs.
//
// When the ffmpeg program is on the PATH, each format is also set against ffmpeg's own command
// line encoding the same ready-made frames and sound with the same encoder settings (the limit
// of an export through FFmpeg): the frames are taken once, untimed, from a GIF export (which
// keeps every picture exactly) as raw pictures in a NUT file, the sound from a recording's
// speaker.wav; each round then runs dvdemo and ffmpeg in turn, and the column is the median of
// the rounds' ratios of processor time. Without ffmpeg that column is left out.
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

// The ffmpeg program on the PATH, or nothing.
fs::path findFfmpeg() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t from = 0;
  while (from <= dirs.size()) {
    const std::size_t to = std::min(dirs.find(':', from), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(from, to - from)) / "ffmpeg";
    if (to > from && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    from = to + 1;
  }
  return {};
}

// ffmpeg quiet, on one thread, overwriting its output.
std::vector<std::string> ffmpegArgs(const fs::path& ffmpeg, std::vector<std::string> rest) {
  std::vector<std::string> argv = {ffmpeg.string(),   "-nostdin", "-v", "error", "-y",
                                   "-filter_threads", "1"};
  argv.insert(argv.end(), rest.begin(), rest.end());
  return argv;
}

// The ready-made input of ffmpeg's limit from the GIF export and the recording's sound, in
// `folder`: every picture of the GIF at its own time (MP4: ffmpeg repeats them at every frame, as
// the export does), for WebM the same at 30 frames a second with an unchanged picture kept once a
// second (what the export sends), for the GIF the pictures as palette indices; the sound at
// 48 kHz for Opus. False when ffmpeg failed.
bool prepareLimit(const fs::path& ffmpeg, const fs::path& folder) {
  const std::string gif = (folder / "sample.gif").string();
  const std::vector<std::vector<std::string>> steps = {
      {"-i", gif, "-fps_mode", "passthrough", "-c:v", "rawvideo", "-pix_fmt", "rgb24",
       (folder / "frames.nut").string()},
      {"-i", gif, "-vf", "fps=30,mpdecimate=hi=1:lo=1:frac=0:max=30", "-fps_mode", "vfr", "-c:v",
       "rawvideo", "-pix_fmt", "rgb24", (folder / "frames-webm.nut").string()},
      {"-i", gif, "-fps_mode", "passthrough", "-filter_complex",
       "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
       "[b][p]paletteuse=new=1:dither=none",
       "-c:v", "rawvideo", "-pix_fmt", "pal8", (folder / "frames-gif.nut").string()},
      {"-i", (folder / "rec" / "speaker.wav").string(), "-ar", "48000", "-c:a", "pcm_f32le",
       (folder / "speaker48.wav").string()},
  };
  for (const auto& step : steps) {
    Sample ignored;
    if (!runOnce(ffmpegArgs(ffmpeg, step), folder, ignored)) return false;
  }
  return true;
}

// ffmpeg's command line for the limit of `ending`: the encoders and settings of dvdemo's
// VideoFile (host/export/video_file.cpp), each encoder on one thread.
std::vector<std::string> limitCommand(const fs::path& ffmpeg, const fs::path& folder,
                                      const std::string& ending) {
  const std::string out = (folder / ("limit." + ending)).string();
  const std::vector<std::string> scale = {"-sws_flags", "bilinear+accurate_rnd+full_chroma_inp",
                                          "-pix_fmt", "yuv420p"};
  std::vector<std::string> rest;
  if (ending == "mp4") {
    rest = {"-i",        (folder / "frames.nut").string(),
            "-i",        (folder / "rec" / "speaker.wav").string(),
            "-map",      "0:v",
            "-map",      "1:a",
            "-fps_mode", "cfr",
            "-r",        "30"};
    rest.insert(rest.end(), scale.begin(), scale.end());
    rest.insert(rest.end(),
                {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "18", "-g", "300", "-threads",
                 "1", "-c:a", "aac", "-aac_coder", "fast", "-b:a", "96k", out});
  } else if (ending == "webm") {
    rest = {"-i",        (folder / "frames-webm.nut").string(),
            "-i",        (folder / "speaker48.wav").string(),
            "-map",      "0:v",
            "-map",      "1:a",
            "-fps_mode", "passthrough"};
    rest.insert(rest.end(), scale.begin(), scale.end());
    rest.insert(rest.end(),
                {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-crf", "20",
                 "-b:v", "0", "-g", "300", "-threads", "1", "-c:a", "libopus", "-b:a", "32k", out});
  } else {
    rest = {"-i",        (folder / "frames-gif.nut").string(),
            "-fps_mode", "passthrough",
            "-c:v",      "gif",
            "-threads",  "1",
            "-loop",     "0",
            out};
  }
  return ffmpegArgs(ffmpeg, rest);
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
  auto exportArgs = [&](const std::string& ending) {
    return std::vector<std::string>{
        dvdemo.string(), "--export", (folder / ("sample." + ending)).string(),
        "--force",       "--keys",   "keys.txt",
        "--time",        "12:00:00"};
  };
  bool ok = length > 0;
  const fs::path ffmpeg = findFfmpeg();
  bool limits = ok && !ffmpeg.empty();
  if (limits) {
    Sample ignored;
    ok = runOnce(exportArgs("gif"), show, ignored);
    limits = ok && prepareLimit(ffmpeg, folder);
    if (ok && !limits) std::cerr << "bench_export: ffmpeg could not make the limit's frames\n";
  }
  std::vector<std::vector<Sample>> samples(endings.size()), limit(endings.size());
  for (int r = 0; r < rounds && ok; ++r) {
    for (std::size_t f = 0; f < endings.size() && ok; ++f) {
      Sample s;
      ok = runOnce(exportArgs(endings[f]), show, s);
      samples[f].push_back(s);
      if (ok && limits) {
        ok = runOnce(limitCommand(ffmpeg, folder, endings[f]), folder, s);
        limit[f].push_back(s);
      }
    }
  }
  if (!ok) {
    std::cerr << "bench_export: a run of " << dvdemo << " in " << show << " or of ffmpeg failed\n";
    fs::remove_all(folder);
    return 1;
  }
  std::printf("%-6s %10s %10s %10s %12s", "format", "wall s", "cpu s", "size MB", "x real time");
  if (limits) std::printf(" %12s %10s", "ffmpeg cpu s", "x ffmpeg");
  std::printf("\n");
  for (std::size_t f = 0; f < endings.size(); ++f) {
    std::vector<double> wall, cpu, ffCpu, ratio;
    for (std::size_t r = 0; r < samples[f].size(); ++r) {
      wall.push_back(samples[f][r].wallSeconds);
      cpu.push_back(samples[f][r].cpuSeconds);
      if (limits) {
        ffCpu.push_back(limit[f][r].cpuSeconds);
        ratio.push_back(samples[f][r].cpuSeconds / limit[f][r].cpuSeconds);
      }
    }
    const double size = double(fs::file_size(folder / ("sample." + endings[f]))) / 1e6;
    std::printf("%-6s %10.2f %10.2f %10.2f %12.1f", endings[f].c_str(), median(wall), median(cpu),
                size, length / median(cpu));
    if (limits) std::printf(" %12.2f %10.2f", median(ffCpu), median(ratio));
    std::printf("\n");
  }
  fs::remove_all(folder);
  return 0;
}
