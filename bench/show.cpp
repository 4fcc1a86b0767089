// The whole sample show, run headless as a user runs it (dvdemo as its own process), in these
// forms: as it is, recorded, 10, 100 and 1000 times as long (turns 2 to 8 given that many times
// over), the x10 and x100 ones recorded too, and with its pictures behind 10 000 others in the
// library. Runs go round the forms in turn, so a machine that slows down slows all of them alike;
// each form's median wall time and peak memory are printed with their ratios to the plain show,
// so a show's memory can be seen to stay the same whatever its length. The show folders are
// written first and the timed runs start once their libraries have settled (see
// settled_files.h). (A x1000 recording is not among them: its fifty hours of sound pass the
// 4 GiB a WAV file can count.)
//
// Usage: bench_show [ROUNDS] [RECORDING_FOLDER]. It finds dvdemo and dvscript beside itself and
// the sample show in ../sample; recordings go into fresh folders under RECORDING_FOLDER (the
// system's temporary folder when not given), each removed after its run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kit/library_format.h"
#include "process_run.h"
#include "settled_files.h"

namespace {

namespace fs = std::filesystem;

struct Sample {
  double wallSeconds = 0;
  double peakMiB = 0;
};

// Runs `argv` in `dir` with its output thrown away; its wall time and peak memory.
Sample runOnce(const std::vector<std::string>& argv, const fs::path& dir) {
  const ProcessRun run = RunProcess(argv, dir);
  if (!run.succeeded()) {
    std::cerr << "bench_show: " << argv[0] << " in " << dir << " ended with status " << run.status
              << "\n";
    std::exit(1);
  }
  return {run.wallSeconds, run.peakMiB};
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) {
    std::cerr << "bench_show: cannot write " << path << "\n";
    std::exit(1);
  }
}

// The output of a command without a shell: dvscript decode.
std::string capture(const std::vector<std::string>& argv) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) std::exit(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeEnds[1], 1);
    ::close(pipeEnds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "bench_show: " << argv[0] << " failed\n";
    std::exit(1);
  }
  return out;
}

// The sample script with turns 2 to 8 (its lines 9 to 43) given `times` times.
std::string longerScript(const std::string& plain, int times) {
  std::vector<std::string> lines;
  std::istringstream in(plain);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string out;
  auto add = [&](std::size_t from, std::size_t to) {  // 1-based, both included
    for (std::size_t i = from; i <= to && i <= lines.size(); ++i) out += lines[i - 1] + "\n";
  };
  add(1, 8);
  for (int n = 0; n < times; ++n) add(9, 43);
  add(44, lines.size());
  return out;
}

// The sample library with `count` small entries of other names in front of its own.
std::string paddedLibrary(const std::string& library, int count) {
  const kit::LibraryHeaderBytes header = kit::LibraryHeader();
  std::string out(header.begin(), header.end());
  const std::string data(16, '\0');  // never drawn: only walked past
  for (int n = 0; n < count; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "P%07d.PCX", n);
    const kit::EntryRecordBytes record = kit::EntryRecord(name, std::uint32_t(data.size()));
    out.append(record.begin(), record.end());
    out += data;
  }
  out.append(library, kit::kLibraryHeaderSize, std::string::npos);
  return out;
}

struct Form {
  std::string name;
  fs::path folder;
  bool recorded = false;
  std::vector<Sample> samples;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty()      ? 0
         : v.size() % 2 ? v[v.size() / 2]
                        : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path dvdemo = bin / "dvdemo", dvscript = bin / "dvscript";
  const fs::path sample = (bin / ".." / "sample").lexically_normal();
  const fs::path recordings = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  if (!fs::exists(sample / "DVScr.dat") || !fs::exists(dvdemo)) {
    std::cerr << "bench_show: needs " << dvdemo << " and the sample show in " << sample << "\n";
    return 1;
  }

  // The show folders: the sample itself, longer, and behind 10 000 pictures.
  char work[] = "/tmp/bench_show.XXXXXX";
  if (!::mkdtemp(work)) return 1;
  const fs::path root = work;
  auto folder = [&](const std::string& name, const std::string& script,
                    const std::string& library) {
    fs::create_directories(root / name);
    writeAll(root / name / "DVScr.dat", script);
    writeAll(root / name / "DemoLib.pcl", library);
    fs::copy_file(sample / "keys.txt", root / name / "keys.txt");
    return root / name;
  };
  const std::string script = readAll(sample / "DVScr.dat");
  const std::string library = readAll(sample / "DemoLib.pcl");
  const std::string plainScript =
      capture({dvscript.string(), "decode", (sample / "DVScr.dat").string()});
  // The sample with turns 2 to 8 given `times` times, encoded by dvscript.
  auto longer = [&](int times) {
    const std::string name = "x" + std::to_string(times);
    writeAll(root / (name + ".txt"), longerScript(plainScript, times));
    fs::create_directories(root / name);
    capture({dvscript.string(), "encode", (root / (name + ".txt")).string(),
             (root / name / "DVScr.dat").string()});
    writeAll(root / name / "DemoLib.pcl", library);
    fs::copy_file(sample / "keys.txt", root / name / "keys.txt");
    return root / name;
  };
  const fs::path plain = folder("x1", script, library);
  const fs::path x10 = longer(10), x100 = longer(100), x1000 = longer(1000);
  const fs::path padded = folder("behind", script, paddedLibrary(library, 10000));
  // The libraries were just written: until their last change is a second old the kit reads a
  // library's index anew at every lookup, so the first rounds would time that window instead of
  // the show.
  WaitUntilSettled({plain / "DemoLib.pcl", x10 / "DemoLib.pcl", x100 / "DemoLib.pcl",
                    x1000 / "DemoLib.pcl", padded / "DemoLib.pcl"});

  std::vector<Form> forms = {
      {"sample show", plain, false, {}}, {"recorded", plain, true, {}},
      {"x10 turns", x10, false, {}},     {"x10 turns, recorded", x10, true, {}},
      {"x100 turns", x100, false, {}},   {"x100 turns, recorded", x100, true, {}},
      {"x1000 turns", x1000, false, {}}, {"behind 10 000 pictures", padded, false, {}}};
  int recording = 0;
  for (int round = 0; round <= rounds; ++round) {  // round 0 warms up and is not counted
    for (Form& form : forms) {
      std::vector<std::string> args = {dvdemo.string(), "--frontend", "headless", "--keys",
                                       "keys.txt",      "--time",     "10:00:00"};
      fs::path record;
      if (form.recorded) {
        record = recordings / ("bench_show_rec." + std::to_string(::getpid()) + "." +
                               std::to_string(recording++));
        args.push_back("--record");
        args.push_back(record.string());
      }
      const Sample s = runOnce(args, form.folder);
      if (!record.empty()) fs::remove_all(record);
      if (round > 0) form.samples.push_back(s);
    }
  }
  fs::remove_all(root);

  std::vector<double> walls, peaks;
  for (const Form& form : forms) {
    std::vector<double> w, p;
    for (const Sample& s : form.samples) {
      w.push_back(s.wallSeconds);
      p.push_back(s.peakMiB);
    }
    walls.push_back(median(w));
    peaks.push_back(median(p));
  }
  std::printf("%d rounds, medians; recordings under %s\n", rounds, recordings.c_str());
  std::printf("%-24s %10s %10s %10s %10s\n", "form", "wall ms", "x sample", "peak MiB", "x sample");
  for (std::size_t i = 0; i < forms.size(); ++i) {
    std::printf("%-24s %10.1f %10.2f %10.1f %10.2f\n", forms[i].name.c_str(), walls[i] * 1000,
                walls[i] / walls[0], peaks[i], peaks[i] / peaks[0]);
  }
  std::printf("recorded / unrecorded: sample %.2f, x10 turns %.2f, x100 turns %.2f\n",
              walls[1] / walls[0], walls[3] / walls[2], walls[5] / walls[4]);
  std::printf(
      "peak memory / the sample's: x10 %.2f, x100 %.2f, x1000 %.2f; recorded x100 / "
      "recorded sample %.2f\n",
      peaks[2] / peaks[0], peaks[4] / peaks[0], peaks[6] / peaks[0], peaks[5] / peaks[1]);
  return 0;
}
