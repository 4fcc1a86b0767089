// Damaged shows, each with what it must give: the run-time error report with its error and
// where the show stopped, or the picture kit's status and the error lines, or a show that goes
// on and ends normally. Every case runs the whole show headless on the virtual clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "support/narrator.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A script that runs through two turns and ends with a farewell.
Lines goodScript() {
  // The cases address these lines by index: 0 companion name, 1 subtitle, 2 voice flag, 3
  // introductory narration, 4 and 5 pictures, 6 narration, 7 reply, 8 and 9 pictures, 10
  // narration, 11 user line. Inserting or moving a line shifts the damage of those cases to
  // another kind of line. The %1 in the reply comes out as the user's name, hence the "Hello Ann"
  // they look for.
  return {"Darlivette", "Demo", "N",     "Welcome to the show", "face", "room", "First caption",
          "Hello %1",   "face", "faceu", "Second caption",      "bye"};
}

void writeGoodLibrary(const fs::path& dir) {
  // The library stores names in capitals, padded to eight characters before the extension, so
  // "faceu" in the script matches "FACEU   .PCX" here.
  dvtest::WriteLibrary(dir / "DemoLib.pcl", {dvtest::SolidPicture("HEARTFC1.PCX", 16, 8, 1),
                                             dvtest::SolidPicture("HEARTFC2.PCX", 16, 8, 2),
                                             dvtest::SolidPicture("HEARTFC3.PCX", 16, 8, 3),
                                             dvtest::SolidPicture("FACE    .PCX", 24, 16, 4),
                                             dvtest::SolidPicture("FACEU   .PCX", 24, 16, 5),
                                             dvtest::SolidPicture("ROOM    .PCX", 40, 16, 6)});
}

// A stored line whose character at `column` cannot be decoded (its code is below its
// position), the rest stored properly.
std::string undecodable(const std::string& plain, std::size_t column) {
  // column counts from 1 and must lie within plain, since the stored line is indexed with column -
  // 1 without a check.
  std::string stored = dvtest::EncodeScript({plain});
  stored.resize(stored.size() - 2);  // the CR LF
  // For column 3 this puts code 2 at position 3, one too low to decode. The cases use columns 2 to
  // 5; column 27 would write code 26, which ends the script instead of damaging a line, and
  // columns 11 and 14 would write a line feed and a carriage return.
  stored[column - 1] = char(column - 1);
  return stored + "\r\n";
}

// The script with stored line `index` (from 0) replaced by raw bytes (their own line end
// included).
std::string withRawLine(const Lines& plain, std::size_t index, const std::string& raw) {
  // An index past the last line replaces nothing and gives back the undamaged script, so a case
  // built that way would test no damage at all.
  std::string out;
  for (std::size_t i = 0; i < plain.size(); ++i)
    out += i == index ? raw : dvtest::EncodeScript({plain[i]});
  return out;
}

// Turns the narration lines at 3, 6 and 10 from captions into voice file names, because a show
// with flag V hands those same lines to the narrator. The script comes in by value, so the
// caller's copy keeps its captions; it needs at least eleven lines.
Lines voiced(Lines script) {
  script[2] = "V";
  script[3] = "Intro.vox";
  script[6] = "Turn1.vox";
  script[10] = "Turn2.vox";
  return script;
}

// One damaged show and what it must give. The table fills it with designated initialisers, which
// must follow the order of declaration, so moving a field means reordering the entries too. A
// field left out keeps its default: a normal end with status 0, no error report and a VGA display.
struct Case {
  std::string name{};
  // Fills the empty folder before the run. It is called without a check, so each case must set it,
  // unlike after, which may stay empty.
  std::function<void(const fs::path&)> setUp{};
  // The exit status of the program. When error is set, the number in the error report must equal
  // it as well.
  int status = 0;
  std::string error{};  // the error report's message, when the show stops with one
  // Texts that must have been written before the end (before the error report, if any) and
  // texts that must not have been.
  std::vector<std::string> shownBefore{};
  // For a show that stops with an error only the texts before the report count; for one that ends
  // normally this covers the whole run, closing pages included.
  std::vector<std::string> notShownBefore{};
  // Kit statuses that some picture must have given.
  std::vector<int> pictureStatuses{};
  // With "cga" both graphics modes tried by DetectDisplay are refused, which leaves display code 0
  // and the text layout.
  std::string adapter = "vga";
  // Placed between the fixed answers and the lines for the closing pages, so what is put here must
  // end with its own line feed.
  std::string keys{};  // besides the name, the closing pages and the key after an error report
  // Checks on the folder after the run.
  std::function<void(const fs::path&, const dvtest::RunResult&)> after{};
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const char* const kPastEnd = "Input past end of file";
const char* const kIllegal = "Illegal function call";
const char* const kNotFound = "File not found";

// Builds the table before the first test runs. The set-up functions are called much later, when
// the locals here are gone, so they hold copies of what they need.
std::vector<Case> cases() {
  std::vector<Case> c;
  // Encodes plain lines into a well-formed script file, for cases whose fault lies in what the
  // lines say or in how many there are. The picture library is good, so the script is the only
  // cause of what happens.
  auto script = [](Lines lines) {
    return [lines](const fs::path& d) {
      dvtest::WriteScript(d, lines);
      writeGoodLibrary(d);
    };
  };
  // Writes the bytes as they are, without encoding, for cases that damage the stored form itself.
  auto raw = [](std::string bytes) {
    return [bytes](const fs::path& d) {
      dvtest::WriteFile(d / "DVScr.dat", bytes);
      writeGoodLibrary(d);
    };
  };
  const Lines good = goodScript();

  // ---- The script file -------------------------------------------------------------------
  c.push_back({.name = "no script file",
               .setUp = writeGoodLibrary,
               .status = runtime::kFileNotFound,
               .error = kNotFound,
               .notShownBefore = {"Ortelmind"}});
  // RunShow reads the setup before it draws the title and outside the trap of ReadNarrationLine. A
  // failure there is therefore reported as an error, and "Ortelmind" must not have appeared.
  c.push_back({.name = "an empty script file",
               .setUp = raw(""),
               .status = runtime::kInputPastEndOfFile,
               .error = kPastEnd,
               .notShownBefore = {"Ortelmind"}});
  // The third header line, the voice flag, is the read that meets the end of the file.
  c.push_back({.name = "two header lines only",
               .setUp = script({"Darlivette", "Demo"}),
               .status = runtime::kInputPastEndOfFile,
               .error = kPastEnd,
               .notShownBefore = {"Ortelmind"}});
  c.push_back({.name = "an undecodable companion name",
               .setUp = raw(undecodable("Darlivette", 3) + dvtest::EncodeScript({"Demo", "N"})),
               .status = runtime::kIllegalFunctionCall,
               .error = kIllegal,
               .notShownBefore = {"Ortelmind"}});
  // The length 3 is given because a string built from the bare literal would stop at the zero byte
  // and come out empty. Code 0 is already too low for position 1.
  c.push_back(
      {.name = "an undecodable voice flag",
       .setUp = raw(dvtest::EncodeScript({"Darlivette", "Demo"}) + std::string("\0\r\n", 3)),
       .status = runtime::kIllegalFunctionCall,
       .error = kIllegal,
       .notShownBefore = {"Ortelmind"}});
  {
    // Only the voice flag's first character is decoded: the rest may be anything.
    Lines g = good;
    // The codes 1 at positions 2, 3 and 4 are each below their position, so decoding the whole
    // line would stop the show. Reaching "Hello Ann" proves that only the first character was
    // decoded.
    c.push_back({.name = "a voice flag line undecodable after its first character",
                 .setUp = raw(withRawLine(g, 2, std::string("O\x01\x01\x01\r\n"))),
                 .status = 0,
                 .shownBefore = {"Ortelmind", "Hello Ann"}});
  }
  // The gallery comes before the conversation reads its first picture line, so its last caption,
  // "Tess", is on the screen when the error strikes.
  c.push_back({.name = "an undecodable first picture line",
               .setUp = raw(withRawLine(good, 4, undecodable("face", 2))),
               .status = runtime::kIllegalFunctionCall,
               .error = kIllegal,
               .shownBefore = {"Welcome to the show", "Tess"},
               .notShownBefore = {"What is your name?"}});
  c.push_back({.name = "an undecodable picture line in the text layout",
               .setUp = raw(withRawLine(good, 5, undecodable("room", 2))),
               .status = runtime::kIllegalFunctionCall,
               .error = kIllegal,
               .shownBefore = {"Welcome to the show"},
               .notShownBefore = {"What is your name?"},
               .adapter = "cga"});
  // ReadNarrationLine catches the error and calls EndOfShow, which runs the closing pages and ends
  // with status 0. The same damage one line further on, in the reply, is not caught.
  c.push_back({.name = "an undecodable narration line ends the show cleanly",
               .setUp = raw(withRawLine(good, 6, undecodable("First caption", 5))),
               .status = 0,
               .shownBefore = {"What is your name?", "Press ENTER to continue"},
               .notShownBefore = {"First caption", "Hello"}});
  c.push_back({.name = "an undecodable reply line",
               .setUp = raw(withRawLine(good, 7, undecodable("Hello %1", 4))),
               .status = runtime::kIllegalFunctionCall,
               .error = kIllegal,
               .shownBefore = {"First caption"},
               .notShownBefore = {"Hello"}});
  // "Second caption" stands before the user line in the script, yet must not have been shown: the
  // show reads the user line before it puts that caption on the screen.
  c.push_back({.name = "an undecodable user line",
               .setUp = raw(withRawLine(good, 11, undecodable("bye", 2))),
               .status = runtime::kIllegalFunctionCall,
               .error = kIllegal,
               .shownBefore = {"Hello Ann"},
               .notShownBefore = {"Second caption", "Press ENTER to continue"}});
  c.push_back({.name = "a script ending after a reply line",
               .setUp = script(Lines(good.begin(), good.begin() + 8)),
               .status = runtime::kInputPastEndOfFile,
               .error = kPastEnd,
               .shownBefore = {"First caption"},
               .notShownBefore = {"Hello Ann", "Press ENTER to continue"}});
  c.push_back({.name = "a script ending after a turn's picture lines ends cleanly",
               .setUp = script(Lines(good.begin(), good.begin() + 10)),
               .status = 0,
               .shownBefore = {"Hello Ann", "Press ENTER to continue"},
               .notShownBefore = {"Second caption"}});
  {
    // Written with Unix line ends, the whole file is one line to the show: its line feeds
    // (code 10) cannot be decoded past the tenth position.
    std::string unix;
    // "Darlivette" fills positions 1 to 10, so the first line feed, code 10, lands on position 11
    // and is one too low. With a shorter name the failure would fall to a later line feed.
    for (const std::string& line : good) {
      std::string stored = dvtest::EncodeScript({line});
      unix += stored.substr(0, stored.size() - 2) + "\n";
    }
    c.push_back({.name = "a script written with Unix line ends",
                 .setUp = raw(unix),
                 .status = runtime::kIllegalFunctionCall,
                 .error = kIllegal,
                 .notShownBefore = {"Ortelmind"}});
  }
  {
    // Code 26 ends the file: what follows it is never read.
    const std::string before = dvtest::EncodeScript(Lines(good.begin(), good.begin() + 6));
    // The cut falls before index 6, a narration line, so the show meets the end inside the trap
    // and closes normally.
    const std::string rest = dvtest::EncodeScript(Lines(good.begin() + 6, good.end()));
    c.push_back({.name = "code 26 in the middle ends the script there",
                 .setUp = raw(before + "\x1a" + rest),
                 .status = 0,
                 .shownBefore = {"What is your name?", "Press ENTER to continue"},
                 .notShownBefore = {"First caption", "Hello"}});
    // One line more than above: the read that meets the end is now the reply, outside the trap,
    // and the same code 26 gives an error report.
    const std::string upToReply = dvtest::EncodeScript(Lines(good.begin(), good.begin() + 7));
    c.push_back({.name = "code 26 before a reply line",
                 .setUp = raw(upToReply + "\x1a" + dvtest::EncodeScript({"Hello %1"})),
                 .status = runtime::kInputPastEndOfFile,
                 .error = kPastEnd,
                 .shownBefore = {"First caption"},
                 .notShownBefore = {"Hello"}});
  }
  {
    // Lines of 64 KiB: nothing past position 255 can be decoded.
    const std::string huge(64 * 1024, 'z');
    // The letter z has code 122, so decoding already fails at position 123, long before the limit
    // that holds for the highest code.
    c.push_back({.name = "a 64 KiB subtitle",
                 .setUp = raw(withRawLine(good, 1, huge + "\r\n")),
                 .status = runtime::kIllegalFunctionCall,
                 .error = kIllegal,
                 .notShownBefore = {"Ortelmind"}});
    // The same bytes as in the subtitle, but read through ReadNarrationLine, so the error turns
    // into the end of the show.
    c.push_back({.name = "a 64 KiB narration line ends the show cleanly",
                 .setUp = raw(withRawLine(good, 6, huge + "\r\n")),
                 .status = 0,
                 .shownBefore = {"What is your name?", "Press ENTER to continue"},
                 .notShownBefore = {"Hello"}});
    c.push_back({.name = "a 64 KiB reply line",
                 .setUp = raw(withRawLine(good, 7, huge + "\r\n")),
                 .status = runtime::kIllegalFunctionCall,
                 .error = kIllegal,
                 .shownBefore = {"First caption"}});
    // Without a line end the whole file is taken as the companion name. Decoding it fails first,
    // so the error is an illegal call and not the end of the file.
    c.push_back({.name = "a 64 KiB script without any line end",
                 .setUp = raw(huge),
                 .status = runtime::kIllegalFunctionCall,
                 .error = kIllegal,
                 .notShownBefore = {"Ortelmind"}});
  }
  {
    // Lines the screen cannot place: the centring column falls off the grid.
    Lines longCaption = good;
    // The caption itself decodes. The error comes from placing it, after ReadNarrationLine has
    // returned, so the trap does not catch it and the gallery is never reached.
    longCaption[3] = std::string(80, 'c');
    c.push_back({.name = "an introductory caption of 80 characters",
                 .setUp = script(longCaption),
                 .status = runtime::kIllegalFunctionCall,
                 .error = kIllegal,
                 .shownBefore = {"Ortelmind"},
                 .notShownBefore = {"Tess"}});
    Lines longSubtitle = good;
    // Half of 78 is 39, the column the subtitle is centred on, so no column is left for its start.
    // The title lines above it have been printed by then.
    longSubtitle[1] = std::string(78, 's');
    c.push_back({.name = "a subtitle of 78 characters",
                 .setUp = script(longSubtitle),
                 .status = runtime::kIllegalFunctionCall,
                 .error = kIllegal,
                 .shownBefore = {"Demonstration Disk"},
                 .notShownBefore = {"(Press ESC to stop)"}});
    Lines longVoiceFile = voiced(good);
    // The name decodes, or the trap would have ended the show with status 0. The error comes
    // later, from Narrate, outside the trap; with "Narrator " in front the command is 9 + 116 =
    // 125 characters long.
    longVoiceFile[6] = std::string(116, 'v');
    c.push_back({.name = "a voice file name of 116 characters",
                 .setUp =
                     [longVoiceFile](const fs::path& d) {
                       dvtest::WriteScript(d, longVoiceFile);
                       writeGoodLibrary(d);
                       // The introductory narration comes first and is a valid one, so the show
                       // needs a working narrator to get as far as the long name.
                       dvtest::WriteNarrator(d);
                     },
                 .status = runtime::kIllegalFunctionCall,
                 .error = kIllegal,
                 .shownBefore = {"What is your name?"},
                 .notShownBefore = {"Hello"}});
  }

  // ---- The picture library ---------------------------------------------------------------
  c.push_back({.name = "no picture library",
               .setUp = [](const fs::path& d) { dvtest::WriteScript(d, goodScript()); },
               .status = 0,
               .shownBefore = {"Error # -1", "Displaying picture room.PCX", "Hello Ann"},
               .pictureStatuses = {-1}});
  // The file can be opened, so the status differs from the -1 of a missing library. The show goes
  // on in both cases, as the text for room.PCX proves.
  c.push_back({.name = "an empty picture library",
               .setUp =
                   [](const fs::path& d) {
                     dvtest::WriteScript(d, goodScript());
                     dvtest::WriteFile(d / "DemoLib.pcl", "");
                   },
               .status = 0,
               .shownBefore = {"Error # -12", "Displaying picture room.PCX"},
               .pictureStatuses = {-12}});
  c.push_back({.name = "a picture library with a damaged entry marker",
               .setUp =
                   [](const fs::path& d) {
                     dvtest::WriteScript(d, goodScript());
                     std::string lib =
                         dvtest::EncodeLibrary({dvtest::SolidPicture("HEARTFC1.PCX", 16, 8, 1),
                                                dvtest::SolidPicture("ROOM    .PCX", 40, 16, 6),
                                                dvtest::SolidPicture("FACE    .PCX", 24, 16, 4)});
                     // The second entry's marker.
                     const std::size_t first =
                         122 + 84 +
                         dvtest::EncodePcx(dvtest::SolidPicture("HEARTFC1.PCX", 16, 8, 1)).size();
                     // The first entry starts at 122 and its picture data 84 bytes later, so
                     // adding the size of that data gives the first byte of the second entry. The
                     // picture measured there must stay the same as the first one in the library.
                     // That entry remains whole, which is why status 0 is expected beside -13.
                     lib[first] = 0x02;
                     dvtest::WriteFile(d / "DemoLib.pcl", lib);
                   },
               .status = 0,
               .shownBefore = {"Error # -13", "Displaying picture room.PCX"},
               .pictureStatuses = {0, -13}});
  c.push_back({.name = "a picture library cut off inside a picture",
               .setUp =
                   [](const fs::path& d) {
                     dvtest::WriteScript(d, goodScript());
                     std::string lib =
                         dvtest::EncodeLibrary({dvtest::SolidPicture("ROOM    .PCX", 200, 100, 6)});
                     // Only the end of the file is lost, so the entry for room is still found and
                     // its data runs out 40 bytes early, giving -3. The picture is larger than in
                     // the other cases so that plenty of data survives the cut.
                     lib.resize(lib.size() - 40);
                     dvtest::WriteFile(d / "DemoLib.pcl", lib);
                   },
               .status = 0,
               .shownBefore = {"Error # -3", "Displaying picture room.PCX"},
               .pictureStatuses = {-3, -14}});
  c.push_back({.name = "a picture library whose entry claims more data than the file holds",
               .setUp =
                   [](const fs::path& d) {
                     dvtest::WriteScript(d, goodScript());
                     std::string lib =
                         dvtest::EncodeLibrary({dvtest::SolidPicture("ROOM    .PCX", 40, 16, 6)});
                     // These two bytes are the lowest and the highest of the entry's data size,
                     // stored low byte first. The claim becomes more than 0x7f000000 bytes, about
                     // two thousand million, and is still positive as a signed 32-bit number.
                     lib[122 + 14] = '\xff';
                     lib[122 + 17] = '\x7f';
                     dvtest::WriteFile(d / "DemoLib.pcl", lib);
                   },
               .status = 0,
               .shownBefore = {"Displaying picture faceu.PCX", "Hello Ann"},
               .pictureStatuses = {-14}});
  // No picture status is listed, so the case leaves open which one the kit gives and asks only
  // that the show goes on.
  c.push_back({.name = "a picture library that is a folder",
               .setUp =
                   [](const fs::path& d) {
                     dvtest::WriteScript(d, goodScript());
                     fs::create_directory(d / "DemoLib.pcl");
                   },
               .status = 0,
               .shownBefore = {"Displaying picture room.PCX", "Hello Ann"}});
  c.push_back({.name = "a script file that is a folder",
               .setUp =
                   [](const fs::path& d) {
                     // A POSIX system lets a folder be opened for reading and refuses only the
                     // read itself. The show must still report it like a missing file.
                     fs::create_directory(d / "DVScr.dat");
                     writeGoodLibrary(d);
                   },
               .status = runtime::kFileNotFound,
               .error = kNotFound,
               .notShownBefore = {"Ortelmind"}});

  // ---- The narrator ----------------------------------------------------------------------
  auto voicedWith = [](const std::optional<dvtest::FakeNarrator>& narrator) {
    // The inner function keeps its own copy of the narrator. An empty optional leaves the folder
    // without one.
    return [narrator](const fs::path& d) {
      dvtest::WriteScript(d, voiced(goodScript()));
      writeGoodLibrary(d);
      if (narrator) dvtest::WriteNarrator(d, *narrator);
    };
  };
  c.push_back({.name = "a narrator that crashes",
               .setUp = voicedWith(dvtest::FakeNarrator{.crashes = true}),
               .status = 0,
               .shownBefore = {"Hello Ann", "Press ENTER to continue"}});
  // The two-second wait applies to Turn1.vox alone. The reply after it must still be shown, so the
  // show has to wait for the narrator and then carry on.
  c.push_back({.name = "a narrator that hangs for a while",
               .setUp = voicedWith(
                   dvtest::FakeNarrator{.says = "spoke %s\n", .only = "Turn1.vox", .seconds = 2}),
               .status = 0,
               .shownBefore = {"spoke Turn1.vox", "Hello Ann", "Press ENTER to continue"}});
  c.push_back({.name = "a narrator that prints a lot",
               .setUp = voicedWith(dvtest::FakeNarrator{.only = "Turn1.vox", .talkLines = 3000}),
               .status = 0,
               .shownBefore = {"Hello Ann", "Press ENTER to continue"}});
  // Without a narrator of the show's own named, dvdemo's own runs: it finds no voice file.
  c.push_back({.name = "no narrator of the show's own",
               .setUp = voicedWith(std::nullopt),
               .status = 0,
               .shownBefore = {"Voice file not found", "Hello Ann", "Press ENTER to continue"}});
  {
    Lines g = voiced(goodScript());
    // A semicolon is neither a redirection nor a pipe, so this line is handed to the narrator, as
    // one argument with its spaces.
    g[3] = "x; touch hacked1";
    // The pipe near the end is what makes Narrate skip this line; the other shell signs in it
    // would not. Each command would leave a file with a number of its own, so a failure tells
    // which one ran.
    g[6] = "$(touch hacked2) `touch hacked3` && touch hacked4 | x";
    g[10] = "y > hacked5";
    c.push_back({.name = "narration lines trying shell syntax",
                 .setUp =
                     [g](const fs::path& d) {
                       dvtest::WriteScript(d, g);
                       writeGoodLibrary(d);
                       // The narrator prints its argument between "arg:" and a closing bar. A name
                       // cut at the semicolon would give "arg:x|" and miss the expected text.
                       dvtest::WriteNarrator(d, {.says = "arg:%s|\n"});
                     },
                 .status = 0,
                 .shownBefore = {"arg:x; touch hacked1|", "Hello Ann", "Press ENTER to continue"},
                 // The line with | is never handed over, nor the one with >.
                 .notShownBefore = {"arg:$(touch", "arg:y >"},
                 .after =
                     [](const fs::path& d, const dvtest::RunResult& r) {
                       for (int i = 1; i <= 5; ++i)
                         EXPECT_FALSE(fs::exists(d / ("hacked" + std::to_string(i)))) << i;
                       // Looks for a command of exactly two parts, the program and the whole line.
                       // Split at its spaces, the line would give four: the program, "x;", "touch"
                       // and "hacked1".
                       bool oneArgument = false;
                       for (const runtime::Event& e : r.eventsNamed("command")) {
                         const auto* argv = e.field("argv");
                         // A failed ASSERT returns from this function only, so the later checks
                         // here are skipped, while the test that called it runs on.
                         ASSERT_NE(argv, nullptr);
                         const auto& args = std::get<std::vector<std::string>>(*argv);
                         if (args.size() == 2 && args[1] == "x; touch hacked1") oneArgument = true;
                       }
                       EXPECT_TRUE(oneArgument);
                     }});
  }
  return c;
}

class BadInput : public testing::TestWithParam<Case> {};

// Runs the show in a fresh folder, then splits what it wrote at the moment of the error report.
// The texts are checked against the part before that moment, the statuses against the whole run.
TEST_P(BadInput, GivesWhatItMust) {
  const Case& c = GetParam();
  dvtest::TempDir dir;
  c.setUp(dir.path());
  dvtest::RunOptions options;
  options.adapter = c.adapter;
  // Ann answers the question for the name, and x is the key that leaves an error report. The
  // doubled backslash passes \r on as two characters for the key script to read, while \n ends a
  // line of it.
  options.keys = "input Ann\\r\ninput x\n" + c.keys;
  // Each line presses ENTER half a second after the prompt appears, for up to five closing pages.
  // A show that stops with an error does not get that far.
  for (int page = 0; page < 5; ++page) options.keys += "on \"Press ENTER to continue\" +0.5 \\r\n";
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), options);

  EXPECT_EQ(r.status, c.status) << r.messages;
  // The texts up to the error report (or up to the end).
  const auto errors = r.eventsNamed("error");
  // Later than any event, so without an error report the whole run counts.
  double end = 1e300;
  if (c.error.empty()) {
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front().text("message");
  } else {
    // An ASSERT rather than an EXPECT, because front() below needs an element to exist.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().text("message"), c.error);
    EXPECT_EQ(errors.front().integer("number"), c.status);
    EXPECT_NE(r.allText().find(c.error + " in line 0 of module DVDEMO"), std::string::npos);
    EXPECT_NE(r.allText().find("Hit any key to return to system"), std::string::npos);
    end = errors.front().t;
  }
  std::string before;
  // The virtual clock can stand still between the last text and the error, so texts of the same
  // moment are kept, except one that starts with the error message, which is the report itself.
  // The pieces are joined without a separator, so a text printed in parts is still found.
  for (const runtime::Event& e : r.events)
    if (e.kind == runtime::EventKind::Text && e.t <= end &&
        !(e.t == end && e.text("text").find(c.error) == 0))
      before += e.text("text");
  for (const std::string& t : c.shownBefore)
    EXPECT_NE(before.find(t), std::string::npos) << "not shown: " << t;
  for (const std::string& t : c.notShownBefore)
    EXPECT_EQ(before.find(t), std::string::npos) << "shown: " << t;

  std::vector<int> statuses;
  for (const runtime::Event& e : r.eventsNamed("picture"))
    statuses.push_back(int(e.integer("status")));
  // Each listed status must occur at least once. Their order and number are not checked, and
  // further statuses are allowed.
  for (int s : c.pictureStatuses)
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), s), statuses.end())
        << "no picture status " << s;
  // Called while dir still exists, since the folder goes when the test returns.
  if (c.after) c.after(dir.path(), r);
}

INSTANTIATE_TEST_SUITE_P(Shows, BadInput, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs unique names: "a 64 KiB subtitle" becomes a_64_KiB_subtitle.
                           // Two cases that differ only in punctuation would collide. The cast
                           // matters because isalnum is undefined for negative values.
                           std::string name;
                           for (char ch : info.param.name)
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// The show's folder cannot be read. Root reads a folder without permissions all the same, so
// there the case cannot be made and is skipped.
TEST(BadInputFolder, AnUnreadableCurrentFolderStopsWithFileNotFound) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "running as root: a folder without permissions stays readable";
  dvtest::TempDir dir;
  const fs::path show = dir / "show";
  fs::create_directory(show);
  // Written while the folder still has its permissions. The script is a good one, so only the
  // permissions can be the cause of the error.
  dvtest::WriteScript(show, goodScript());
  ::chmod(show.c_str(), 0);
  // The permissions are given back right after the run and before the checks, so the temporary
  // folder can be emptied even when a check fails.
  const dvtest::RunResult r = dvtest::RunShowIn(show, {.keys = "input x\n"});
  ::chmod(show.c_str(), 0755);
  EXPECT_EQ(r.status, runtime::kFileNotFound);
  EXPECT_EQ(r.allText().find("Ortelmind"), std::string::npos);
}

// A current folder that is gone (removed after the show was started in it) reads like one
// that cannot be read: nothing can be opened.
TEST(BadInputFolder, AVanishedCurrentFolderStopsWithFileNotFound) {
  dvtest::TempDir dir;
  // Only the path is formed; the folder is never created, which to the show is the same as one
  // that was removed.
  const fs::path show = dir / "show";
  const dvtest::RunResult r = dvtest::RunShowIn(show, {.keys = "input x\n"});
  EXPECT_EQ(r.status, runtime::kFileNotFound);
  const auto errors = r.eventsNamed("error");
  // Exactly one report is required, and the list must not be empty for front() on the next line.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front().text("message"), "File not found");
  EXPECT_EQ(r.allText().find("Ortelmind"), std::string::npos);
}

}  // namespace
