// dvscript new and build: a project folder made into a show folder that plays, and each
// mistake an author makes reported once with its file, line or picture and the fix.
#include <gtest/gtest.h>

// libjpeg's header needs the types of <cstdio> first.
#include <fcntl.h>
#include <jpeglib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/vox.h"
#include "imaging/png.h"
#include "pcllib/library.h"
#include "project/project.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBin = fs::path(DV_BINARY_DIR) / "bin";

struct Built {
  int status;
  std::string out, err;
  // The problem and warning lines (the last line of a failed build only counts them).
  std::vector<std::string> messages() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
      if (!line.starts_with("Nothing was written")) lines.push_back(line);
    return lines;
  }
};

Built build(const fs::path& project, const fs::path& out) {
  std::ostringstream o, e;
  const int status = project::Build(project, out, o, e);
  return {status, o.str(), e.str()};
}

void makeNew(const fs::path& folder) {
  std::ostringstream o, e;
  ASSERT_EQ(project::MakeNew(folder, o, e), 0) << e.str();
}

// The script's lines, notes and all.
std::vector<std::string> scriptLines(const fs::path& project) {
  std::vector<std::string> lines;
  std::istringstream in(dvtest::ReadFile(project / "show.txt"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void writeScript(const fs::path& project, const std::vector<std::string>& lines,
                 const std::string& end = "\n") {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  dvtest::WriteFile(project / "show.txt", text);
}

// Replaces the `nth` line (from 1) of show.txt that reads `from`.
void replaceLine(const fs::path& project, const std::string& from, const std::string& to,
                 int nth = 1) {
  auto lines = scriptLines(project);
  for (std::string& l : lines)
    if (l == from && --nth == 0) {
      l = to;
      writeScript(project, lines);
      return;
    }
  ADD_FAILURE() << from << " is not a line of the template";
}

// The template made voiced: V as its flag and each narration a voice file whose words are in
// voices/.
void makeVoiced(const fs::path& project) {
  const std::vector<std::pair<std::string, std::string>> narrations = {
      {"Meet Maya, who is always glad to see you.", "INTRO"},
      {"She asks for your name: type it and press ENTER.", "TURN01"},
      {"From the second turn on, the user's side is typed by itself.", "TURN02"},
      {"Say BYE, GOOD BYE or GOOD-BYE and the closing pages follow.", "TURN03"}};
  replaceLine(project, "N", "V");
  for (const auto& [caption, name] : narrations) {
    replaceLine(project, caption, name + ".vox");
    dvtest::WriteFile(project / "voices" / (name + ".txt"), caption + "\n");
  }
}

imaging::Image solid(int width, int height, pc::Rgb colour) {
  imaging::Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(std::size_t(width) * std::size_t(height), colour);
  return image;
}

void writeJpeg(const fs::path& file, const imaging::Image& image) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &bytes, &size);
  info.image_width = JDIMENSION(image.width);
  info.image_height = JDIMENSION(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(std::size_t(image.width) * 3);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < image.width; ++x) {
      const pc::Rgb c = image.at(x, int(info.next_scanline));
      row[std::size_t(3 * x)] = c.r, row[std::size_t(3 * x + 1)] = c.g,
                          row[std::size_t(3 * x + 2)] = c.b;
    }
    unsigned char* rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  dvtest::WriteFile(file, std::string(reinterpret_cast<char*>(bytes), size));
  jpeg_destroy_compress(&info);
  std::free(bytes);
}

// A headless run of a built show folder with its keys; its exit status.
int play(const fs::path& show, const std::string& more = "") {
  const std::string command = "cd '" + show.string() + "' && '" + (kBin / "dvdemo").string() +
                              "' --frontend headless --keys keys.txt " + more + " . > run.log 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(ProjectBuild, ANewProjectBuildsAndPlaysInEveryVariant) {
  dvtest::TempDir dir;
  makeNew(dir / "myshow");
  const Built b = build(dir / "myshow", dir / "out");
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.err, "") << "the template builds without a warning";
  EXPECT_NE(b.out.find("7 pictures in one palette"), std::string::npos) << b.out;
  EXPECT_EQ(play(dir / "out"), 0) << dvtest::ReadFile(dir / "out" / "run.log");
  EXPECT_EQ(play(dir / "out" / "text", "--adapter cga"), 0)
      << dvtest::ReadFile(dir / "out" / "text" / "run.log");
  // A second build over the first replaces its files.
  EXPECT_EQ(build(dir / "myshow", dir / "out").status, 0);
  // A project folder is never made over what is there.
  std::ostringstream o, e;
  EXPECT_EQ(project::MakeNew(dir / "myshow", o, e), project::kBadFolders);
  EXPECT_NE(e.str().find("already exists"), std::string::npos);
}

TEST(ProjectBuild, AVoicedProjectIsSpokenWithItsWordsBeside) {
  dvtest::TempDir dir;
  makeNew(dir / "p");
  makeVoiced(dir / "p");
  const Built b = build(dir / "p", dir / "out");
  ASSERT_EQ(b.status, 0) << b.err;
  for (const std::string name : {"INTRO", "TURN01", "TURN02", "TURN03", "Final"}) {
    const std::string vox = dvtest::ReadFile(dir / "out" / (name + ".vox"));
    // Speech of a sentence lasts a second or more at 8 kHz, two samples a byte.
    EXPECT_GT(vox.size(), std::size_t(files::kVoxRate / 2)) << name;
    const auto samples =
        files::DecodeVox(std::span(reinterpret_cast<const std::uint8_t*>(vox.data()), vox.size()));
    int loud = 0;
    for (std::int16_t s : samples) loud += std::abs(s) > 8000;
    EXPECT_GT(loud, 100) << name << " is silent";
    EXPECT_TRUE(fs::exists(dir / "out" / "text" / (name + ".vox"))) << name;
  }
  EXPECT_EQ(dvtest::ReadFile(dir / "out" / "TURN01.txt"),
            "She asks for your name: type it and press ENTER.\n");
  EXPECT_TRUE(fs::exists(dir / "out" / "Sound1.vox"));
  EXPECT_EQ(play(dir / "out"), 0) << dvtest::ReadFile(dir / "out" / "run.log");
}

TEST(ProjectBuild, SevenPngsOfMixedSizesAndAJpegInOneCommand) {
  dvtest::TempDir dir;
  makeNew(dir / "p");
  const fs::path pictures = dir / "p" / "pictures";
  fs::remove(pictures / "VIEW.png");
  writeJpeg(pictures / "VIEW.jpg", solid(300, 200, {40, 90, 200}));
  imaging::WritePng(pictures / "ROOM.png", solid(100, 60, {200, 200, 40}));
  imaging::WritePng(pictures / "MAYAPT2U.png", solid(254, 367, {10, 160, 10}));
  const Built b = build(dir / "p", dir / "out");
  ASSERT_EQ(b.status, 0) << b.err;
  const pcllib::Listing listing = pcllib::ListLibrary(dir / "out" / "DemoLib.pcl");
  ASSERT_TRUE(listing.complete);
  std::map<std::string, std::pair<int, int>> sizes;
  for (const auto& e : listing.entries) sizes[e.key] = {e.pcx->width(), e.pcx->height()};
  EXPECT_EQ(sizes.size(), 7u);
  EXPECT_EQ(sizes["VIEW    .PCX"], std::make_pair(300, 200));
  EXPECT_EQ(sizes["ROOM    .PCX"], std::make_pair(100, 60));
  EXPECT_EQ(sizes["MAYAPT1U.PCX"], std::make_pair(254, 367));
  EXPECT_EQ(sizes["HEARTFC1.PCX"], std::make_pair(208, 160));
  // The hearts come first, as the gallery looks for them.
  EXPECT_EQ(listing.entries[0].key, "HEARTFC1.PCX");
  EXPECT_EQ(play(dir / "out"), 0) << dvtest::ReadFile(dir / "out" / "run.log");
}

// One planted mistake: what is changed in a new project, and what its one message says.
struct Mistake {
  std::string name;
  std::function<void(const fs::path&)> plant;
  std::vector<std::string> says;  // texts the one message holds (a regex each)
  int status = project::kProblems;
};

void PrintTo(const Mistake& m, std::ostream* os) {
  *os << m.name;
}

class PlantedMistake : public testing::TestWithParam<Mistake> {};

TEST_P(PlantedMistake, GivesOneMessageWithWhereAndTheFix) {
  const Mistake& m = GetParam();
  dvtest::TempDir dir;
  makeNew(dir / "p");
  m.plant(dir / "p");
  const Built b = build(dir / "p", dir / "out");
  EXPECT_EQ(b.status, m.status) << b.err;
  const auto messages = b.messages();
  ASSERT_EQ(messages.size(), 1u) << b.err;
  for (const std::string& text : m.says)
    EXPECT_TRUE(std::regex_search(messages[0], std::regex(text)))
        << text << "\nin: " << messages[0];
  if (m.status != 0) {
    EXPECT_FALSE(fs::exists(dir / "out")) << "nothing is written";
  }
}

const Mistake kMistakes[] = {
    {"WrongSize",
     [](const fs::path& p) {
       imaging::WritePng(p / "pictures" / "ROOM.png", solid(400, 300, {1, 2, 3}));
     },
     {"^pictures/ROOM.png is 400 x 300, too large for a landscape", "make it at most 369 x 254"}},
    {"UnknownPictureName",
     [](const fs::path& p) { replaceLine(p, "VIEW", "VIEWS"); },
     {"^show.txt, line [0-9]+: turn 3's first picture \"VIEWS\" is not in pictures/",
      "add pictures/VIEWS.png \\(or .jpg\\), or correct the name"}},
    {"MissingGalleryHeart",
     [](const fs::path& p) { fs::remove(p / "pictures" / "HEARTFC2.png"); },
     {"^pictures/HEARTFC2.png is missing: the gallery shows HEARTFC2", "draw it"}},
    {"MissingVoiceWords",
     [](const fs::path& p) {
       makeVoiced(p);
       fs::remove(p / "voices" / "TURN02.txt");
     },
     {"^show.txt, line [0-9]+: turn 2's narration names TURN02.vox, whose words are missing",
      "write them in voices/TURN02.txt"}},
    {"CaptionInAVoicedShow",
     [](const fs::path& p) {
       makeVoiced(p);
       replaceLine(p, "TURN03.vox", "She waves good-bye.");
     },
     {"^show.txt, line [0-9]+: turn 3's narration: \"She waves good-bye.\" looks like a caption",
      "write a name such as TURN01.vox there and put the words in voices/TURN01.txt"}},
    {"UnsupportedCharacter",
     [](const fs::path& p) {
       replaceLine(p, "What a lovely room you have.", "What a lovely room you\u2019ve.");
     },
     {"^show.txt, line [0-9]+, column 23: U\\+2019 \"\u2019\" is not one of the PC's characters",
      "write \"'\" instead"}},
    {"ReplyTooLong",
     [](const fs::path& p) {
       // Short to store, long to show: each %1 is a name, each %2 "afternoon".
       std::string reply;
       for (int n = 0; n < 16; ++n) reply += "%2 %1! ";
       replaceLine(p, "Good %2, %1! I am so glad you came to see me.", reply);
     },
     {"^show.txt, line [0-9]+: turn 1's reply needs more than the 3 rows", "are not shown"}},
    {"OverlappingCaption",
     [](const fs::path& p) {
       // Turn 2 starts with a portrait over turn 1's without clearing: turn 1's long caption
       // keeps its ends beside it.
       replaceLine(p, "ROOM", "MAYAPT2U", 2);
     },
     {"^warning: show.txt, line [0-9]+, column [0-9]+: turn 1's caption runs from column",
      "keep it to 27 characters"},
     0},
    {"CarriageReturnsAlone",
     [](const fs::path& p) { writeScript(p, scriptLines(p), "\r"); },
     {"^show.txt ends its lines with carriage returns alone", "save it with LF or CR LF"}},
    {"ThreeLetterLandscape",
     [](const fs::path& p) {
       fs::rename(p / "pictures" / "VIEW.png", p / "pictures" / "SEA.png");
       replaceLine(p, "VIEW", "SEA");
       replaceLine(p, "VIEW", "SEA");
     },
     {"^pictures/SEA.png is 369 x 254, too large for a portrait \\(by its name: a name of 1 to 3 "
      "characters is a portrait; give a landscape 4 to 7\\)"}},
};

INSTANTIATE_TEST_SUITE_P(Project, PlantedMistake, testing::ValuesIn(kMistakes),
                         [](const auto& info) { return info.param.name; });

TEST(ProjectBuild, EveryUnsupportedCharacterInOneReport) {
  dvtest::TempDir dir;
  makeNew(dir / "p");
  replaceLine(dir / "p", "What a lovely room you have.",
              "\u201CLovely\u201D \u2014 a room worth \u20AC5\u2026 and \u2603");
  const Built b = build(dir / "p", dir / "out");
  EXPECT_EQ(b.status, project::kProblems);
  // Each character with its column and its plain replacement, where there is one.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"column 1: U+201C", "write \"\"\" instead"},
      {"column 8: U+201D", "write \"\"\" instead"},
      {"column 10: U+2014", "write \"-\" instead"},
      {"column 25: U+20AC", "write \"EUR\" instead"},
      {"column 27: U+2026", "write \"...\" instead"},
      {"column 33: U+2603", "leave it out"}};
  const auto messages = b.messages();
  ASSERT_EQ(messages.size(), expected.size()) << b.err;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NE(messages[i].find(expected[i].first), std::string::npos) << messages[i];
    EXPECT_NE(messages[i].find(expected[i].second), std::string::npos) << messages[i];
  }
}

TEST(ProjectBuild, AFolderThatHoldsOtherFilesIsNotTakenForTheShow) {
  dvtest::TempDir dir;
  makeNew(dir / "p");
  fs::create_directories(dir / "mine");
  dvtest::WriteFile(dir / "mine" / "notes.txt", "mine");
  const Built b = build(dir / "p", dir / "mine");
  EXPECT_EQ(b.status, project::kBadFolders);
  EXPECT_NE(b.err.find("holds files but no show"), std::string::npos) << b.err;
  EXPECT_EQ(fs::directory_iterator(dir / "mine")->path().filename(), "notes.txt");
}

}  // namespace

namespace {

// dvscript build --watch: a saved change rebuilt within a second; a broken save leaves the last
// good show in place, its problem printed.
TEST(ProjectWatch, RebuildsOnSaveAndKeepsTheLastGoodShow) {
  dvtest::TempDir dir;
  makeNew(dir / "p");
  const fs::path log = dir / "watch.log";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    const std::string bin = (kBin / "dvscript").string(), p = (dir / "p").string(),
                      out = (dir / "out").string();
    ::execl(bin.c_str(), bin.c_str(), "build", "--watch", p.c_str(), out.c_str(), nullptr);
    ::_exit(127);
  }
  auto waitUntil = [](const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  const fs::path script = dir / "out" / "DVScr.dat";
  ASSERT_TRUE(waitUntil([&] { return fs::exists(script); }, 10)) << dvtest::ReadFile(log);
  // The watch is in place once it says so.
  ASSERT_TRUE(
      waitUntil([&] { return dvtest::ReadFile(log).find("Watching") != std::string::npos; }, 10));
  const std::string first = dvtest::ReadFile(script);

  replaceLine(dir / "p", "What a lovely room you have.", "What a bright room you have.");
  EXPECT_TRUE(waitUntil([&] { return dvtest::ReadFile(script) != first; }, 1.0))
      << "not rebuilt within a second\n"
      << dvtest::ReadFile(log);
  const std::string second = dvtest::ReadFile(script);

  replaceLine(dir / "p", "VIEW", "VIEWS");
  EXPECT_TRUE(waitUntil(
      [&] { return dvtest::ReadFile(log).find("The last good show stays") != std::string::npos; },
      2.0))
      << dvtest::ReadFile(log);
  EXPECT_NE(dvtest::ReadFile(log).find("\"VIEWS\" is not in pictures/"), std::string::npos);
  EXPECT_EQ(dvtest::ReadFile(script), second);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace

namespace {

// The output of a command run through the shell.
std::string outputOf(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  ::pclose(pipe);
  return out;
}

std::string minutesSeconds(double seconds) {
  const long whole = std::lround(seconds);
  return std::to_string(whole / 60) + ":" + (whole % 60 < 10 ? "0" : "") +
         std::to_string(whole % 60);
}

// The lengths a report says: "whole" for the show, and each part by its name.
std::map<std::string, std::string> lengthsSaid(const std::string& report) {
  std::map<std::string, std::string> said;
  const std::regex whole(R"(The show runs (\d+:\d\d) on the virtual clock)");
  const std::regex part(R"(^  (title and gallery|turn \d+|closing screens) +(\d+:\d\d)$)");
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, whole)) said["whole"] = m[1];
    if (std::regex_match(line, m, part)) said[m[1]] = m[2];
  }
  return said;
}

// The build and the check say the length of each turn and of the whole show as a headless
// run of it takes: its event log says when each turn's first picture is drawn (each turn has
// its own), when the closing screens clear the screen after the last one, and when it ends.
// Turn 3 brings the table of numbers, which its length holds.
TEST(ShowLength, TheBuildAndTheCheckSayWhatAHeadlessRunTakes) {
  dvtest::TempDir dir;
  const fs::path p = dir / "p", out = dir / "out";
  makeNew(p);
  fs::copy_file(p / "pictures" / "ROOM.png", p / "pictures" / "HALL.png");
  fs::copy_file(p / "pictures" / "VIEW.png", p / "pictures" / "LAKE.png");
  writeScript(p, {"Maya", "Timed", "N", "Meet Maya.",
                  // turn 1
                  "ROOM", "MAYAPT1U", "She asks your name.", "Good %2, %1!",
                  // turn 2
                  "HALL", "MAYAPT2U", "You talk.", "What a lovely hall.", "Thank you!",
                  // turn 3: the table of numbers
                  "VIEW", "VIEW", "Someone comes.", "HIDE",
                  // turn 4: the farewell
                  "LAKE", "MAYAPT1U", "You leave.", "Bye"});
  const Built b = build(p, out);
  ASSERT_EQ(b.status, 0) << b.err;
  const std::map<std::string, std::string> built = lengthsSaid(b.out);

  // The same show headless, at noon, with the keys a preview types.
  dvtest::WriteFile(
      dir / "keys.txt",
      "input Guest\\r\ninput back to work\\r\n"
      "on \"Press ENTER to continue\" +1 \\r\non \"Press ENTER to continue\" +1 \\r\n"
      "on \"Press ENTER to continue\" +1 \\r\non \"Press ENTER to continue\" +1 \\r\n");
  const std::string run = "'" + (kBin / "dvdemo").string() + "' '" + out.string() +
                          "' --frontend headless --time 12:00:00 --keys '" +
                          (dir / "keys.txt").string() + "' --record '" + (dir / "rec").string() +
                          "' 2>&1";
  ASSERT_EQ(std::system((run + " > /dev/null").c_str()), 0) << outputOf(run);
  std::vector<double> turns;
  std::optional<double> closing;
  double end = 0;
  const std::regex event(R"re(^\{"t":([0-9.]+),"ev":"(\w+)"(?:,"name":"(\w+)\.)?)re");
  std::istringstream log(dvtest::ReadFile(dir / "rec" / "events.jsonl"));
  const std::vector<std::string> firstPictures = {"ROOM", "HALL", "VIEW", "LAKE"};
  for (std::string line; std::getline(log, line);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, event)) << line;
    const double t = std::stod(m[1]);
    end = t;
    if (m[2] == "picture" && turns.size() < firstPictures.size() &&
        m[3] == firstPictures[turns.size()])
      turns.push_back(t);
    if (turns.size() == firstPictures.size() && !closing && (m[2] == "cls" || m[2] == "mode") &&
        t > turns.back())
      closing = t;
  }
  ASSERT_EQ(turns.size(), 4u);
  ASSERT_TRUE(closing);
  std::map<std::string, std::string> expected = {
      {"whole", minutesSeconds(end)},
      {"title and gallery", minutesSeconds(turns[0])},
      {"closing screens", minutesSeconds(end - *closing)},
  };
  for (std::size_t n = 0; n < turns.size(); ++n)
    expected["turn " + std::to_string(n + 1)] =
        minutesSeconds((n + 1 < turns.size() ? turns[n + 1] : *closing) - turns[n]);
  EXPECT_EQ(built, expected) << b.out;

  // The check says the same of the stored script, and of it as a plain script beside the
  // library.
  const std::string dvscript = "'" + (kBin / "dvscript").string() + "' ";
  ASSERT_EQ(std::system((dvscript + "decode '" + (out / "DVScr.dat").string() + "' > '" +
                         (dir / "plain.txt").string() + "'")
                            .c_str()),
            0);
  for (const std::string& check : {"check '" + (out / "DVScr.dat").string() + "'",
                                   "check '" + (dir / "plain.txt").string() + "' --library '" +
                                       (out / "DemoLib.pcl").string() + "'"}) {
    SCOPED_TRACE(check);
    const std::string report = outputOf(dvscript + check);
    EXPECT_EQ(lengthsSaid(report), expected) << report;
  }
}

}  // namespace

namespace {

// A build's errors about how the script ends name show.txt's lines, notes and all, not the
// stored script's: the line the show would read past the end, and the lines it never reads.
TEST(ProjectBuild, ErrorsOfTheScriptsEndNameTheLinesOfShowTxt) {
  const std::vector<std::string> start = {"# A note for the author.",
                                          "Maya",
                                          "Timed",
                                          "N",
                                          "# The introduction.",
                                          "Meet Maya.",
                                          "# Turn 1.",
                                          "ROOM",
                                          "MAYAPT1U",
                                          "She asks your name.",
                                          "Good %2, %1!",
                                          "# Turn 2.",
                                          "ROOM",
                                          "MAYAPT2U",
                                          "You talk."};
  // The line of `lines` (from 1) that reads `text`.
  auto lineOf = [](const std::vector<std::string>& lines, const std::string& text) {
    return std::to_string(std::find(lines.begin(), lines.end(), text) - lines.begin() + 1);
  };
  struct Case {
    const char* name;
    std::vector<std::string> more;  // the lines after `start`
    std::string says;
  };
  std::vector<std::string> endsEarly = start;
  endsEarly.push_back("# Turn 2's user line should come next.");
  std::vector<std::string> readOn = start;
  for (const char* line : {"# The farewell.", "Bye", "# Never read:", "Hello?", "# and", "Anyone?"})
    readOn.push_back(line);
  const Case cases[] = {
      {"PastTheEnd", endsEarly,
       "show.txt: The show stops with \"Input past end of file\" reading turn 2's user line "
       "(line " +
           std::to_string(start.size() + 1) + ", after the last line)."},
      {"NeverRead", readOn,
       "show.txt, line " + lineOf(readOn, "Hello?") + ": lines " + lineOf(readOn, "Hello?") +
           " to " + lineOf(readOn, "Anyone?") +
           " come after the end of the show and are never read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dvtest::TempDir dir;
    makeNew(dir / "p");
    writeScript(dir / "p", c.more);
    const Built b = build(dir / "p", dir / "out");
    EXPECT_EQ(b.status, project::kProblems);
    EXPECT_EQ(b.messages(), std::vector<std::string>{c.says}) << b.err;
  }
}

}  // namespace
