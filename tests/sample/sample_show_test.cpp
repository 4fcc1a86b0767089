// Whole runs of the sample show that the build puts into build/sample (and build/sample-voiced),
// headless with its own key file, on each adapter: the pages a viewer sees against golden files,
// the screen at the end of every turn, the pictures, the tunes and the narrator's commands.
//
// Golden files live in tests/sample/golden/<adapter>/. A page that differs is written beside
// the build's copy of the test (build/tests/sample/<adapter>/NNNN.actual.txt or .png) for
// review; DV_UPDATE_GOLDEN=1 rewrites the golden files from the run instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/png.h"
#include "pc/cp437.h"
#include "script/rules.h"
#include "support/narrator.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using runtime::Event;

const fs::path kSource = DV_SOURCE_DIR;
const fs::path kBinary = DV_BINARY_DIR;

bool updatingGolden() {
  const char* v = std::getenv("DV_UPDATE_GOLDEN");
  return v && std::string(v) == "1";
}

// The plain script the sample show is stored from, line by line.
std::vector<std::string> sampleScript() {
  std::istringstream in(dvtest::ReadFile(kSource / "sample" / "script.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The turns of the script as the show reads them.
struct Turn {
  std::string first, second;  // the picture names
  std::string narration;
  std::string user;  // empty in the first turn (the name is typed)
};

std::vector<Turn> turnsOf(const std::vector<std::string>& lines) {
  std::vector<Turn> turns;
  std::size_t at = 4;
  while (at + 2 < lines.size()) {
    Turn t{lines[at], lines[at + 1], lines[at + 2], {}};
    at += 3;
    const bool first = turns.empty();
    if (!first) t.user = lines.at(at++);
    turns.push_back(t);
    if (script::isFarewell(t.user)) break;
    if (!script::isHide(t.user)) ++at;  // the reply
  }
  return turns;
}

// Copies the show's own files (not the build's bookkeeping) into `to`.
void copyShow(const fs::path& from, const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(from))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), to / entry.path().filename());
}

// The screen as the text events left it, row by row (clearings blank it). Kept at the end of
// every turn: the moment its narration caption has been written.
class TextGrid {
 public:
  void write(int row, int col, const std::string& utf8) {
    // Code page 437 line drawing comes as UTF-8: count characters, not bytes.
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < utf8.size();) {
      const std::size_t start = i;
      char32_t ch = 0;
      pc::nextUtf8(utf8, i, ch);
      chars.push_back(utf8.substr(start, i - start));
    }
    auto& line = cells_[row];
    if (line.empty()) line.assign(80, " ");
    for (std::size_t k = 0; k < chars.size() && col - 1 + int(k) < 80; ++k)
      line[std::size_t(col - 1) + k] = chars[k];
  }
  void blank() { cells_.clear(); }
  std::string text(int rows) const {
    std::string out;
    for (int r = 1; r <= rows; ++r) {
      std::string line;
      if (auto it = cells_.find(r); it != cells_.end())
        for (const std::string& c : it->second) line += c;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
    }
    return out;
  }

 private:
  std::map<int, std::vector<std::string>> cells_;
};

struct AdapterCase {
  std::string adapter;
  std::string time;
  std::string timeWord;
  int layoutRows;
  int gridRows;
  bool pictures;                 // picture steps (the graphics layouts)
  std::string show = "sample";   // the show folder in the build, and its key file's name
  std::string golden = adapter;  // the folder of its golden pages, and the case's name
};

const std::vector<AdapterCase> kAdapters = {
    {"vga", "10:00:00", "morning", 25, 30, true},
    {"ega", "15:00:00", "afternoon", 20, 25, true},
    {"cga", "20:00:00", "evening", 20, 25, false},
    // The text-layout variant, whose gallery pictures are CGA pictures.
    {"cga", "20:00:00", "evening", 20, 25, false, "sample-text", "text"},
};

// The screens at the end of each turn, from the text events: each kept as its narration
// caption is written on the caption row.
std::vector<std::string> turnScreens(const dvtest::RunResult& r, const AdapterCase& a,
                                     const std::vector<Turn>& turns) {
  std::vector<std::string> screens;
  TextGrid grid;
  for (const Event& e : r.events) {
    if (e.kind == runtime::EventKind::Cls) grid.blank();
    if (e.kind != runtime::EventKind::Text) continue;
    const std::string text = e.text("text");
    grid.write(int(e.integer("row")), int(e.integer("col")), text);
    if (screens.size() < turns.size() && e.integer("row") == a.layoutRows - 2 &&
        text == turns[screens.size()].narration)
      screens.push_back(grid.text(a.gridRows));
  }
  return screens;
}

void PrintTo(const AdapterCase& a, std::ostream* out) {
  *out << a.golden;
}

// Compares `actual` with the golden file (or rewrites it); a difference goes to `review`.
void expectGoldenText(const fs::path& golden, const std::string& actual, const fs::path& review) {
  if (updatingGolden()) {
    fs::create_directories(golden.parent_path());
    dvtest::WriteFile(golden, actual);
    return;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; run with DV_UPDATE_GOLDEN=1";
  const std::string expected = dvtest::ReadFile(golden);
  if (expected != actual) {
    fs::create_directories(review.parent_path());
    dvtest::WriteFile(review, actual);
    ADD_FAILURE() << golden << " differs; what the run showed is in " << review;
  }
}

// Compares two PNGs by their decoded pixels.
void expectGoldenPicture(const fs::path& golden, const fs::path& actual, const fs::path& review) {
  if (updatingGolden()) {
    fs::create_directories(golden.parent_path());
    fs::copy_file(actual, golden, fs::copy_options::overwrite_existing);
    return;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; run with DV_UPDATE_GOLDEN=1";
  const imaging::Image want = imaging::ReadPng(golden), got = imaging::ReadPng(actual);
  if (want.width != got.width || want.height != got.height || want.pixels != got.pixels) {
    fs::create_directories(review.parent_path());
    fs::copy_file(actual, review, fs::copy_options::overwrite_existing);
    ADD_FAILURE() << golden << " differs; what the run showed is in " << review;
  }
}

std::string pageName(std::size_t index) {
  std::string name = std::to_string(index + 1);
  return std::string(name.size() < 4 ? 4 - name.size() : 0, '0') + name;
}

// The short tune and the long tune as the speaker plays them: their notes' frequencies and
// lengths, and the whole tune's length, in units of the tune service.
constexpr double kUnit = 1.5 * 2048 / 1193182.0;
const std::vector<double> kArpeggio = {262, 392, 523, 659, 784, 1047, 1319, 1568, 2093, 2637, 3136};

struct TuneShape {
  std::vector<double> hz;
  std::vector<int> toneUnits;
  int totalUnits;
};

TuneShape shortTune() {
  return {kArpeggio, std::vector<int>(11, 43), 739};
}

TuneShape longTune() {
  TuneShape t{{}, {}, 3019};
  for (int tone : {21, 21, 28, 43}) {
    t.hz.insert(t.hz.end(), kArpeggio.begin(), kArpeggio.end());
    t.toneUnits.insert(t.toneUnits.end(), 11, tone);
  }
  t.hz.push_back(4186);
  t.toneUnits.push_back(700);
  return t;
}

// Checks the tunes among the speaker's tones (the typing clicks of 37 Hz left out), in order.
void expectTunes(const dvtest::RunResult& r, const std::vector<TuneShape>& tunes) {
  std::vector<Event> tones;
  for (const Event& e : r.eventsNamed("tone"))
    if (e.number("hz") != 37) tones.push_back(e);
  std::size_t expected = 0;
  for (const TuneShape& t : tunes) expected += t.hz.size();
  ASSERT_EQ(tones.size(), expected);
  std::size_t at = 0;
  for (std::size_t n = 0; n < tunes.size(); ++n) {
    SCOPED_TRACE("tune " + std::to_string(n + 1));
    const TuneShape& t = tunes[n];
    for (std::size_t i = 0; i < t.hz.size(); ++i) {
      EXPECT_EQ(tones[at + i].number("hz"), t.hz[i]) << "note " << i + 1;
      EXPECT_NEAR(tones[at + i].number("s"), t.toneUnits[i] * kUnit, 1e-4) << "note " << i + 1;
    }
    // From the first note to the end of the tune: its notes, their silences and the rest.
    const Event& last = tones[at + t.hz.size() - 1];
    const int tailUnits = t.hz.size() == 11 ? 6 + 200 : 100;
    EXPECT_NEAR(last.t + last.number("s") + tailUnits * kUnit - tones[at].t, t.totalUnits * kUnit,
                1e-3);
    at += t.hz.size();
  }
}

fs::path showFolder(const std::string& name) {
  return kBinary / name;
}

class SampleShow : public ::testing::TestWithParam<AdapterCase> {};

TEST_P(SampleShow, RunsToItsEndShowingEveryPageTurnPictureAndTune) {
  const AdapterCase& a = GetParam();
  const fs::path built = showFolder(a.show);
  ASSERT_TRUE(fs::exists(built / "DVScr.dat") && fs::exists(built / "DemoLib.pcl"))
      << "the sample show is not built in " << built << " (build the target 'all')";
  dvtest::TempDir dir;
  copyShow(built, dir.path());

  dvtest::RunOptions options;
  options.adapter = a.adapter;
  options.time = a.time;
  options.keys = dvtest::ReadFile(kSource / "sample" / "keys" / (a.show + ".txt"));
  options.record = true;
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), options);
  ASSERT_EQ(r.status, 0) << r.messages;
  EXPECT_EQ(r.messages, "");

  const std::vector<std::string> script = sampleScript();
  const std::vector<Turn> turns = turnsOf(script);
  ASSERT_EQ(turns.size(), 13u);

  // The pages a viewer saw, against the golden pages, text and pixels.
  const fs::path golden = kSource / "tests" / "sample" / "golden" / a.golden;
  const fs::path review = kBinary / "tests" / "sample" / a.golden;
  const fs::path screens = *r.recording / "screens";
  for (std::size_t i = 0; i < r.screens.size(); ++i) {
    const std::string name = pageName(i);
    expectGoldenText(golden / (name + ".txt"), r.screens[i], review / (name + ".actual.txt"));
    expectGoldenPicture(golden / (name + ".png"), screens / (name + ".png"),
                        review / (name + ".actual.png"));
  }
  for (std::size_t i = r.screens.size(); fs::exists(golden / (pageName(i) + ".txt")); ++i) {
    if (updatingGolden()) {
      fs::remove(golden / (pageName(i) + ".txt"));
      fs::remove(golden / (pageName(i) + ".png"));
    } else {
      ADD_FAILURE() << "the run showed " << r.screens.size()
                    << " pages, fewer than the golden files hold";
      break;
    }
  }

  // The pages that must be among them.
  auto pageHolding = [&](const std::string& piece) {
    return std::find_if(r.screens.begin(), r.screens.end(), [&](const std::string& page) {
             return page.find(piece) != std::string::npos;
           }) != r.screens.end();
  };
  EXPECT_TRUE(pageHolding("Creator of the world's first RAZADER AZIVO"));
  EXPECT_TRUE(pageHolding("(" + script[1] + ")"));
  EXPECT_TRUE(pageHolding(script[3]));  // the introductory caption on the framed screen
  EXPECT_TRUE(pageHolding("Tess             Lena             Mira"));         // the gallery's names
  EXPECT_TRUE(pageHolding(" 100           10000         10            50"));  // concealment
  for (const char* closingLine : {"Ortelmind", "PRICES", "WHY NOT RECOMMEND IT TO THEM!",
                                  "as an add-on diskette", "COPYING AND SHARING"})
    EXPECT_TRUE(pageHolding(closingLine)) << closingLine;

  // The screen at the end of each turn: the caption, the user's line and the companion's line.
  const std::vector<std::string> ends = turnScreens(r, a, turns);
  ASSERT_EQ(ends.size(), turns.size());
  std::string allTurns;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    allTurns += "--- turn " + std::to_string(i + 1) + "\n" + ends[i];
    const std::string& caption = turns[i].narration;
    EXPECT_NE(ends[i].find(caption), std::string::npos) << "turn " << i + 1;
    const std::string user = i == 0 ? "Alex" : "Alex -> " + turns[i].user;
    EXPECT_NE(ends[i].find(user), std::string::npos) << "turn " << i + 1;
  }
  expectGoldenText(golden / "turns.txt", allTurns, review / "turns.actual.txt");

  // What the show said, against the reviewed transcript, and as the recording keeps it.
  expectGoldenText(golden / "transcript.txt", r.transcript, review / "transcript.actual.txt");
  EXPECT_EQ(dvtest::ReadFile(*r.recording / "transcript.txt"), r.transcript);
  EXPECT_NE(r.allText().find("Good " + a.timeWord + ", Alex!"), std::string::npos);

  // The pictures: the gallery's three hearts, then in the graphics layouts each turn's two,
  // all found and shown.
  std::vector<std::string> expectedPictures = {"HEARTFC1.pcx", "HEARTFC2.pcx", "HEARTFC3.pcx"};
  if (a.pictures)
    for (const Turn& t : turns) {
      expectedPictures.push_back(t.first + ".PCX");
      expectedPictures.push_back(t.second + ".PCX");
    }
  std::vector<std::string> shown;
  for (const Event& e : r.eventsNamed("picture")) {
    shown.push_back(e.text("name"));
    EXPECT_EQ(e.integer("status"), 0) << e.text("name");
  }
  EXPECT_EQ(shown, expectedPictures);

  // The tunes: a short one after each gallery picture and each of the four closing pages with a
  // prompt, the long one after the last page.
  const TuneShape s = shortTune();
  expectTunes(r, {s, s, s, s, s, s, s, longTune()});
  EXPECT_TRUE(r.eventsNamed("command").empty());
}

INSTANTIATE_TEST_SUITE_P(Adapters, SampleShow, ::testing::ValuesIn(kAdapters),
                         [](const auto& info) { return info.param.golden; });

// A transcript's entries without their times.
std::string withoutTimes(const std::string& transcript) {
  std::istringstream in(transcript);
  std::string out;
  for (std::string line; std::getline(in, line);) out += line.substr(line.find(' ') + 1) + "\n";
  return out;
}

TEST(SampleShowTranscript, TheTextLayoutSaysWhatTheGraphicsLayoutSays) {
  auto said = [](const std::string& show, const std::string& adapter) {
    dvtest::TempDir dir;
    copyShow(showFolder(show), dir.path());
    dvtest::RunOptions options;
    options.adapter = adapter;
    options.time = "20:00:00";
    options.keys = dvtest::ReadFile(kSource / "sample" / "keys" / (show + ".txt"));
    const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), options);
    EXPECT_EQ(r.status, 0) << r.messages;
    return r.transcript;
  };
  const std::string vga = said("sample", "vga");
  ASSERT_NE(vga.find("Darlivette: Good evening, Alex!"), std::string::npos) << vga;
  // The same utterances, at other times: the text layout has no picture steps.
  EXPECT_EQ(withoutTimes(said("sample-text", "cga")), withoutTimes(vga));
  EXPECT_NE(said("sample-text", "cga"), vga);
}

TEST(SampleShowVoiced, RunsTheNarratorForEveryNarrationInOrder) {
  const fs::path built = showFolder("sample-voiced");
  if (!fs::exists(built / "DVScr.dat"))
    GTEST_SKIP() << "the voiced sample show was not built (it needs the espeak-ng library)";
  dvtest::TempDir dir;
  copyShow(built, dir.path());

  // Every voice file the script names was made.
  const std::vector<std::string> script = sampleScript();
  const std::vector<Turn> turns = turnsOf(script);
  std::vector<std::string> voiceFiles = {"INTRO.vox"};
  for (std::size_t i = 1; i <= turns.size(); ++i) {
    voiceFiles.push_back((i < 10 ? "TURN0" : "TURN") + std::to_string(i) + ".vox");
  }
  for (const std::string& f : voiceFiles) {
    EXPECT_TRUE(fs::exists(dir / f)) << f;
    EXPECT_GT(fs::file_size(dir / f), 1000u) << f;
  }
  for (const char* f : {"Sound1.vox", "Final.vox"}) EXPECT_TRUE(fs::exists(dir / f)) << f;

  // A narrator that only notes what it was asked to play (named as --narrator names it).
  fs::remove(dir / "Narrator");
  dvtest::WriteNarrator(dir.path(), {.logsCalls = true});

  dvtest::RunOptions options;
  options.time = "10:00:00";
  options.keys = dvtest::ReadFile(kSource / "sample" / "keys" / "sample-voiced.txt");
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), options);
  ASSERT_EQ(r.status, 0) << r.messages;

  // The title's two, the introduction, every turn, the farewell, and the closing pages 1, 2, 3
  // and 5.
  std::vector<std::string> expected = {"Sound1.vox", "Sound1.vox"};
  expected.insert(expected.end(), voiceFiles.begin(), voiceFiles.end());
  expected.push_back("Final.vox");
  expected.insert(expected.end(), 4, "Sound1.vox");

  std::vector<std::string> commanded;
  for (const Event& e : r.eventsNamed("command")) {
    const auto& argv = std::get<std::vector<std::string>>(*e.field("argv"));
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[0], "Narrator");
    commanded.push_back(argv[1]);
  }
  EXPECT_EQ(commanded, expected);

  // Each run was given just the voice file.
  std::vector<std::string> played;
  for (const std::string& f : expected) played.push_back("1|" + f);
  EXPECT_EQ(dvtest::NarratorCalls(dir.path()), played);

  // The transcript says the words of every narration, in order.
  std::size_t from = 0;
  for (const Turn& t : turns) {
    const std::size_t at = r.transcript.find("] Narrator: " + t.narration + "\n", from);
    EXPECT_NE(at, std::string::npos) << t.narration << "\n" << r.transcript;
    if (at != std::string::npos) from = at;
  }
  EXPECT_NE(r.transcript.find("] Narrator: " + script[3] + "\n"), std::string::npos);
  EXPECT_NE(r.transcript.find("] Narrator: Thank you for watching."), std::string::npos);

  // No captions take the narration's place, and the closing pages play no tunes: only the
  // gallery's three.
  for (const Turn& t : turns) EXPECT_EQ(r.allText().find(t.narration), std::string::npos);
  const TuneShape s = shortTune();
  expectTunes(r, {s, s, s});
}

}  // namespace
