// `dvscript check` against the show: random scripts, each damaged in one or two of the ways a
// script goes wrong (cut short, cut mid-line or by code 26, a line too long to show, a character
// that cannot be decoded, a voice file name the narrator is never given, Unix line ends), are
// checked and then run headless through the program's own start; the ending the checker
// predicts (a clean end, or a stop with the error it names) must be the ending of the run.
//
// Six groups of 50 scripts; DV_CHECK_AGREES_SCRIPTS=N runs N scripts in each group instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dvscript/check.h"
#include "pc/cp437.h"
#include "support/support.h"

namespace {

using Lines = std::vector<std::string>;

class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
  std::string letters(int low, int high) {
    std::string s;
    for (int n = between(low, high); n > 0; --n) s += char(between('a', 'z'));
    return s;
  }
  std::string words(int low, int high) {
    std::string s;
    for (int n = between(low, high); n > 0; --n) s += (s.empty() ? "" : " ") + letters(1, 7);
    return s;
  }

 private:
  std::mt19937 engine_;
};

// A script and where its narration lines are, so damage can aim at them.
struct Plan {
  Lines lines;
  bool voiced = false;
  std::vector<std::size_t> narrations;
  std::vector<std::size_t> userLines;
  std::vector<std::string> damage;  // what was done to it, for the failure message
};

const Lines kPictures = {"FACE1", "FACE2", "ROOM", "MISSING"};

Plan validScript(Random& r) {
  Plan p;
  p.voiced = r.chance(0.4);
  auto narration = [&] {
    p.narrations.push_back(p.lines.size());
    return p.voiced ? r.letters(1, 8) + ".vox" : r.words(0, 8).substr(0, 77);
  };
  p.lines = {r.letters(1, 12), r.words(0, 5).substr(0, 75), p.voiced ? "V" : ""};
  p.lines.push_back(narration());
  const int turns = r.between(1, 5);
  for (int turn = 1; turn <= turns; ++turn) {
    p.lines.push_back(kPictures[std::size_t(r.between(0, 3))]);
    p.lines.push_back(kPictures[std::size_t(r.between(0, 3))]);
    p.lines.push_back(narration());
    if (turn > 1) {
      p.userLines.push_back(p.lines.size());
      p.lines.push_back(r.chance(0.2) ? "hide" : r.words(1, 4));
      if (p.lines.back() == "hide") continue;
    }
    p.lines.push_back(r.chance(0.3) ? "Hello %1, good %2!" : r.words(1, 9));
  }
  // Its end: a farewell, or a last turn with only its two picture lines.
  if (r.chance(0.5)) {
    p.lines.insert(p.lines.end(), {"FACE1", "ROOM", "Bye then"});
    p.narrations.push_back(p.lines.size() - 1);
    p.userLines.push_back(p.lines.size());
    p.lines.push_back(r.chance(0.5) ? "Good-Bye" : "bye");
  } else {
    p.lines.insert(p.lines.end(), {"FACE2", "FACE1"});
  }
  return p;
}

// One of `lines` (line indices) still in the script, if any.
std::optional<std::size_t> pickLine(Random& r, const std::vector<std::size_t>& lines,
                                    const Plan& p) {
  std::vector<std::size_t> present;
  for (std::size_t at : lines)
    if (at < p.lines.size()) present.push_back(at);
  if (present.empty()) return std::nullopt;
  return present[std::size_t(r.between(0, int(present.size()) - 1))];
}

// Now and then the script ends right after a line that cannot be shown: the show may read on
// before it shows that line, and meet the end of the file first.
void cutRightAfter(Random& r, Plan& p, std::size_t line) {
  if (!r.chance(0.4) || line + 1 >= p.lines.size()) return;
  p.lines.resize(line + 1);
  p.damage.push_back("cut right after it");
}

// Damage to the plain lines.
void damageLines(Random& r, Plan& p) {
  switch (r.between(0, 4)) {
    case 0: {
      const int keep = r.between(0, int(p.lines.size()));
      p.lines.resize(std::size_t(keep));
      p.damage.push_back("cut after line " + std::to_string(keep));
      break;
    }
    case 1:
      if (p.lines.size() < 2) break;
      p.lines[1] = std::string(std::size_t(r.between(76, 90)), 's');
      p.damage.push_back("subtitle of " + std::to_string(p.lines[1].size()));
      cutRightAfter(r, p, 1);
      break;
    case 2: {
      const std::optional<std::size_t> line = pickLine(r, p.narrations, p);
      if (!line) break;
      const std::size_t at = *line;
      const int length = p.voiced ? r.between(114, 130) : r.between(76, 100);
      p.lines[at] = std::string(std::size_t(length), 'n');
      p.damage.push_back("narration line " + std::to_string(at + 1) + " of " +
                         std::to_string(length));
      cutRightAfter(r, p, at);
      break;
    }
    case 3: {
      const std::optional<std::size_t> line = pickLine(r, p.narrations, p);
      if (!line) break;
      const std::size_t at = *line;
      const std::string odd = std::string("<>|\0", 4).substr(std::size_t(r.between(0, 3)), 1);
      p.lines[at].insert(std::size_t(r.between(0, int(p.lines[at].size()))), odd);
      p.damage.push_back("code " + std::to_string(int(std::uint8_t(odd[0]))) +
                         " in narration line " + std::to_string(at + 1));
      break;
    }
    case 4: {
      const std::optional<std::size_t> at = pickLine(r, p.userLines, p);
      if (!at) break;
      p.lines[*at] = r.chance(0.5) ? "HIDE" : "good bye";
      p.damage.push_back("user line " + std::to_string(*at + 1) + " reads " + p.lines[*at]);
      break;
    }
  }
}

// Damage to the stored bytes.
void damageBytes(Random& r, std::string& bytes, std::vector<std::string>& damage) {
  if (bytes.empty()) return;
  switch (r.between(0, 3)) {
    case 0: {
      // A stored code below its position cannot be decoded.
      std::size_t start = 0;
      std::vector<std::pair<std::size_t, std::size_t>> lines;  // start, length
      for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back({start, end - start});
      std::vector<std::pair<std::size_t, std::size_t>> nonEmpty;
      for (const auto& l : lines)
        if (l.second > 0) nonEmpty.push_back(l);
      if (nonEmpty.empty()) break;
      const auto [from, length] = nonEmpty[std::size_t(r.between(0, int(nonEmpty.size()) - 1))];
      const int position = r.between(1, int(length));
      int code = r.between(0, position - 1);
      if (code == 10 || code == 13 || code == 26) code = 0;
      bytes[from + std::size_t(position - 1)] = char(code);
      damage.push_back("undecodable code " + std::to_string(code) + " at byte " +
                       std::to_string(from + std::size_t(position)));
      break;
    }
    case 1: {
      const std::size_t at = std::size_t(r.between(0, int(bytes.size()) - 1));
      bytes.insert(at, 1, '\x1A');
      damage.push_back("code 26 at byte " + std::to_string(at + 1));
      break;
    }
    case 2: {
      const std::size_t at = std::size_t(r.between(0, int(bytes.size()) - 1));
      bytes.resize(at);
      damage.push_back("cut at byte " + std::to_string(at));
      break;
    }
    case 3:
      if (!r.chance(0.3)) break;
      for (std::size_t i; (i = bytes.find("\r\n")) != std::string::npos;) bytes.erase(i, 1);
      damage.push_back("Unix line ends");
      break;
  }
}

dvtest::TestPicture picture(const std::string& stem, std::uint8_t colour) {
  std::string key = stem;
  key.resize(8, ' ');
  return dvtest::SolidPicture(key + ".PCX", 40, 30, colour);
}

// Keys enough for any of these shows: the name, the line under the table of numbers after
// each HIDE, the key after an error report, and the closing pages.
std::string keysForAnyShow() {
  std::string keys = "input Alex\\r\n";
  for (int i = 0; i < 12; ++i) keys += "input back\\r\n";
  for (int i = 0; i < 5; ++i) keys += "on \"Press ENTER to continue\" +1 \\r\n";
  return keys;
}

int scriptsPerGroup() {
  const char* v = std::getenv("DV_CHECK_AGREES_SCRIPTS");
  return v ? std::atoi(v) : 50;
}

// The ending in words: "ends" or "stops with MESSAGE".
std::string predictedEnding(const dvscript::CheckResult& c) {
  return c.ending == dvscript::Ending::Stop ? "stops with " + c.endError : "ends";
}
std::string runEnding(const dvtest::RunResult& r) {
  const auto errors = r.eventsNamed("error");
  if (!errors.empty()) return "stops with " + errors.front().text("message");
  return r.status == 0 ? "ends" : "exits with status " + std::to_string(r.status);
}

class ScriptCheckAgrees : public ::testing::TestWithParam<int> {};

TEST_P(ScriptCheckAgrees, WithTheShowOnHowADamagedScriptEnds) {
  const int group = GetParam();
  const std::vector<std::string> adapters = {"vga", "ega", "cga"};
  std::map<std::string, int> endings;
  for (int n = 0; n < scriptsPerGroup(); ++n) {
    const std::uint32_t seed = std::uint32_t(group * 1000 + n);
    Random r(seed);
    Plan plan = validScript(r);
    damageLines(r, plan);
    if (r.chance(0.3)) damageLines(r, plan);
    std::string bytes = dvtest::EncodeScript(plan.lines);
    if (r.chance(0.4)) damageBytes(r, bytes, plan.damage);

    dvtest::TempDir dir;
    dvtest::WriteFile(dir / "DVScr.dat", bytes);
    dvtest::WriteLibrary(dir / "DemoLib.pcl",
                         {picture("HEARTFC1", 4), picture("HEARTFC2", 5), picture("HEARTFC3", 6),
                          picture("FACE1", 2), picture("FACE2", 3), picture("ROOM", 9)});
    dvtest::RunOptions options;
    options.adapter = adapters[std::size_t(r.between(0, 2))];
    options.time = std::to_string(r.between(10, 23)) + ":30:00";
    options.keys = keysForAnyShow();

    const dvscript::CheckResult predicted = dvscript::checkScript(bytes);
    const dvtest::RunResult run = dvtest::RunShowIn(dir.path(), options);
    const std::string ending = runEnding(run);
    ++endings[ending];

    std::ostringstream what;
    what << "seed " << seed << ", " << options.adapter << ", damage:";
    for (const std::string& d : plan.damage) what << " [" << d << "]";
    what << "\nthe checker says: " << predicted.endSummary << "\nthe script:\n";
    for (std::size_t i = 0; i < plan.lines.size(); ++i)
      what << "  " << i + 1 << ": " << pc::cp437ToUtf8(plan.lines[i]) << "\n";
    EXPECT_EQ(ending, predictedEnding(predicted)) << what.str();
    EXPECT_EQ(run.messages, "") << what.str();
  }
  // The damage reaches every kind of ending.
  if (scriptsPerGroup() >= 50) {
    EXPECT_GE(endings["ends"], 5);
    EXPECT_GE(endings["stops with Input past end of file"], 3);
    EXPECT_GE(endings["stops with Illegal function call"], 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, ScriptCheckAgrees, ::testing::Range(0, 6));

}  // namespace
