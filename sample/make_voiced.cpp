// Makes the voiced variant of a plain script: the voice flag becomes "V", every narration
// caption becomes the name of a voice file, and each voice file is spoken from the caption's
// text with espeak-ng and stored as OKI ADPCM (8 kHz, mono) with sox, its words beside it in a
// text file of the same name (TURN01.txt beside TURN01.vox). It also makes the two
// voice files every voiced show plays: Sound1.vox (a short chime, the voiced show's jingle)
// and Final.vox (the farewell before the closing pages).
//
//   make_voiced --espeak PATH --sox PATH PLAIN.txt VOICED.txt SHOWDIR
//
// The programs are started directly, never through a shell, so no caption can become a
// command.
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kFinalWords =
    "Thank you for watching. Darlivette hopes to see you again soon.";

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  std::vector<std::string> copies = command;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (int err = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ); err != 0)
    throw Failure("cannot start " + command[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Failure(command[0] + " failed for " + command.back());
}

std::vector<std::string> readLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Failure("cannot read " + file.string());
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// The positions of the narration lines, walking the script as the show reads it: three
// header lines and the introduction, then per turn two picture lines, the narration, the
// user's line (from the second turn on) and the reply, which a concealment turn lacks and a
// farewell ends before.
std::vector<std::size_t> narrationLines(const std::vector<std::string>& lines) {
  std::vector<std::size_t> found;
  if (lines.size() < 4) return found;
  found.push_back(3);
  std::size_t at = 4;
  for (int turn = 1; at + 2 < lines.size(); ++turn) {
    found.push_back(at + 2);
    at += 3;
    if (turn > 1) {
      if (at >= lines.size()) break;
      const std::string said = upper(lines[at++]);
      if (said == "BYE" || said == "GOOD BYE" || said == "GOOD-BYE") break;
      if (said == "HIDE") continue;
    }
    ++at;  // the reply
  }
  return found;
}

// Speaks `words` into `vox`, and writes them beside it (NAME.txt for NAME.vox), so the show
// can say in text what the voice says.
void speak(const fs::path& espeak, const fs::path& sox, const std::string& words,
           const fs::path& vox, const fs::path& work) {
  const fs::path wav = work / (vox.stem().string() + ".wav");
  run({espeak.string(), "-v", "en-us+f3", "-s", "150", "-w", wav.string(), words});
  run({sox.string(), wav.string(), "-r", "8000", "-c", "1", vox.string(), "norm", "-1"});
  fs::path text = vox;
  text.replace_extension(".txt");
  std::ofstream out(text, std::ios::binary);
  out << words << '\n';
  if (!out) throw Failure("cannot write " + text.string());
}

// A soft rising chime of three notes.
void chime(const fs::path& sox, const fs::path& vox, const fs::path& work) {
  constexpr int kRate = 8000;
  const double notes[] = {1046.5, 1318.5, 1568.0};
  std::vector<std::int16_t> samples(std::size_t(kRate * 0.9));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i) / kRate;
    double v = 0;
    for (int n = 0; n < 3; ++n) {
      const double start = n * 0.12;
      if (t < start) continue;
      const double u = t - start;
      v += std::sin(2 * M_PI * notes[n] * u) * std::exp(-u * 5) * std::min(1.0, u * 200);
    }
    samples[i] = std::int16_t(std::lround(v * 9000));
  }
  const fs::path raw = work / "chime.raw";
  {
    std::ofstream out(raw, std::ios::binary);
    for (std::int16_t s : samples) {
      const char bytes[2] = {char(s & 0xFF), char((s >> 8) & 0xFF)};
      out.write(bytes, 2);
    }
    if (!out) throw Failure("cannot write " + raw.string());
  }
  run({sox.string(), "-t", "raw", "-r", "8000", "-e", "signed", "-b", "16", "-c", "1", "-L",
       raw.string(), vox.string()});
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  fs::path espeak, sox;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--espeak" && i + 1 < args.size())
      espeak = args[++i];
    else if (args[i] == "--sox" && i + 1 < args.size())
      sox = args[++i];
    else
      files.push_back(args[i]);
  }
  if (espeak.empty() || sox.empty() || files.size() != 3) {
    std::fprintf(stderr,
                 "Usage: make_voiced --espeak PATH --sox PATH PLAIN.txt VOICED.txt SHOWDIR\n");
    return 2;
  }
  const fs::path plain = files[0], voiced = files[1], showDir = files[2];
  try {
    std::vector<std::string> lines = readLines(plain);
    if (lines.size() < 4) throw Failure(plain.string() + " has no introductory narration line");
    const fs::path work = voiced.parent_path() / "voice-work";
    fs::create_directories(work);
    fs::create_directories(showDir);

    lines[2] = "V";
    int turn = 0;
    for (std::size_t at : narrationLines(lines)) {
      const std::string name = turn == 0   ? std::string("INTRO.vox")
                               : turn < 10 ? "TURN0" + std::to_string(turn) + ".vox"
                                           : "TURN" + std::to_string(turn) + ".vox";
      ++turn;
      speak(espeak, sox, lines[at], showDir / name, work);
      lines[at] = name;
    }
    speak(espeak, sox, kFinalWords, showDir / "Final.vox", work);
    chime(sox, showDir / "Sound1.vox", work);

    std::ostringstream text;
    for (const std::string& line : lines) text << line << '\n';
    std::ofstream out(voiced, std::ios::binary);
    out << text.str();
    if (!out) throw Failure("cannot write " + voiced.string());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_voiced: %s\n", e.what());
    return 1;
  }
  return 0;
}
