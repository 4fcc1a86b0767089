// Makes the voiced sample's project from the plain script and the sample's pictures: show.txt is
// the script with "V" as its voice flag and every narration caption replaced by the name of a
// voice file, voices/NAME.txt holds each caption's words (and Final.txt the farewell before the
// closing pages), and pictures/ the PNGs. `dvscript build` then speaks and stores the voices.
//
//   make_voiced PLAIN.txt PNGDIR PROJECTDIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kFinalWords =
    "Thank you for watching. Darlivette hopes to see you again soon.";

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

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

void write(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) throw Failure("cannot write " + file.string());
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Usage: make_voiced PLAIN.txt PNGDIR PROJECTDIR\n");
    return 2;
  }
  const fs::path plain = argv[1], pngs = argv[2], project = argv[3];
  try {
    std::vector<std::string> lines = readLines(plain);
    if (lines.size() < 4) throw Failure(plain.string() + " has no introductory narration line");
    fs::create_directories(project / "voices");
    fs::create_directories(project / "pictures");
    for (const auto& png : fs::directory_iterator(pngs))
      fs::copy_file(png.path(), project / "pictures" / png.path().filename(),
                    fs::copy_options::overwrite_existing);

    lines[2] = "V";
    int turn = 0;
    for (std::size_t at : narrationLines(lines)) {
      const std::string name = turn == 0   ? std::string("INTRO")
                               : turn < 10 ? "TURN0" + std::to_string(turn)
                                           : "TURN" + std::to_string(turn);
      ++turn;
      write(project / "voices" / (name + ".txt"), lines[at] + "\n");
      lines[at] = name + ".vox";
    }
    write(project / "voices" / "Final.txt", std::string(kFinalWords) + "\n");
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    write(project / "show.txt", text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_voiced: %s\n", e.what());
    return 1;
  }
  return 0;
}
