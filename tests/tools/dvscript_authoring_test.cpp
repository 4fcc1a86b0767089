// dvscript check as an author meets it: a plain script beside a picture library, with the
// library's pictures, sizes and palettes checked and the warnings for what the show shows
// otherwise than meant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dvscript/check.h"
#include "dvscript/codec.h"
#include "pc/colours.h"
#include "pcllib/library.h"
#include "pcllib/pcx.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

// The frame's and text's colours as the show starts with them: black, magenta at 5, white at 15.
std::array<pc::Rgb, 16> ShowPalette() {
  return pc::kPcColours;
}

// A PCX file in memory, w by h pixels, all of colour index 3. The checks in these tests turn on a
// picture's size and palette, so what it shows does not matter.
std::vector<std::uint8_t> Picture(int w, int h, std::array<pc::Rgb, 16> palette = ShowPalette()) {
  pcllib::IndexedImage image;
  image.width = w;
  image.height = h;
  image.pixels.assign(std::size_t(w) * std::size_t(h), 3);
  image.palette = palette;
  return pcllib::EncodePcx(image);
}

// A picture for the test library under its plain file name; Library turns the name into the stored
// key.
struct Entry {
  std::string file;
  std::vector<std::uint8_t> data;
};

// A library of the gallery's three hearts plus `more`.
fs::path Library(const dvtest::TempDir& dir, std::vector<Entry> more, bool hearts = true) {
  // The hearts can be left out to test a gallery without its pictures. They are 208 x 160 with the
  // show's own palette, so that they add no findings to the tests of other pictures.
  std::vector<pcllib::LibraryPicture> pictures;
  if (hearts)
    for (const char* heart : {"HEARTFC1.PCX", "HEARTFC2.PCX", "HEARTFC3.PCX"})
      pictures.push_back({pcllib::KeyForFileName(heart), Picture(208, 160)});
  // The entries were passed by value, so their data can be moved out without touching the caller's
  // copy.
  for (Entry& e : more) pictures.push_back({pcllib::KeyForFileName(e.file), std::move(e.data)});
  const fs::path file = dir / "DemoLib.pcl";
  pcllib::WriteLibrary(file, pictures);
  return file;
}

// A plain script of three turns: a landscape step, a portrait step, the farewell.
std::string PlainScript(const std::string& secondReply = "Fine, thank you.",
                        const std::string& firstPortrait = "ANNA001U") {
  return "Anna\n"
         "A Small Show\n"
         "N\n"
         "Welcome.\n"
         "HILLS\nHILLS\nShort one.\nHello %1!\n" +
         ("HILLS\n" + firstPortrait + "\nShort two.\nHow are you?\n" + secondReply + "\n") +
         "HILLS\nHILLS\nShort three.\nBye\n";
}

// The result together with its printed report, so that a test can look at the counts and the
// wording of one check.
struct Checked {
  dvscript::CheckResult result;
  std::string report;
};
Checked Check(const std::string& text, const fs::path& library) {
  dvscript::CheckOptions options;
  options.pictures = dvscript::libraryLookup(library);
  options.libraryName = "DemoLib.pcl";
  // The report starts out blank because formatReport needs the finished result, which is only in c
  // after this line.
  Checked c{dvscript::checkScriptFile(text, options), ""};
  c.report = dvscript::formatReport(c.result, "show.txt");
  return c;
}

// Both sizes are within the limits the warnings below quote: 363 x 254 against 369 x 254 for a
// landscape, and 254 x 367 for a portrait, which is exactly the most allowed.
std::vector<Entry> GoodPictures() {
  return {{"HILLS.PCX", Picture(363, 254)}, {"ANNA001U.PCX", Picture(254, 367)}};
}

// The baseline for the tests below: they change one thing in this script or its library, and this
// shows that the unchanged pair gives no finding of its own.
TEST(DvscriptAuthoring, APlainScriptWithAllItsPicturesIsClean) {
  dvtest::TempDir dir;
  const Checked c = Check(PlainScript(), Library(dir, GoodPictures()));
  EXPECT_TRUE(c.result.clean()) << c.report;
  EXPECT_EQ(c.result.turns, 3);
  EXPECT_NE(c.report.find("Read as a plain script"), std::string::npos) << c.report;
  EXPECT_NE(c.report.find("No problems found."), std::string::npos) << c.report;
}

TEST(DvscriptAuthoring, PlainAndStoredFilesAreToldApart) {
  const std::vector<std::string> lines = {"Anna", "A Small Show", "N", "Welcome."};
  // Storing adds a character's position to its code, so the blank at column 2 of "A Small Show"
  // becomes 32 + 2 = 34. A stored script therefore has CR LF line ends and no blanks, and the
  // plain texts below each lack one of these two signs.
  const std::string stored = dvscript::encodeScript(lines);
  EXPECT_EQ(dvscript::detectForm(stored), dvscript::ScriptForm::Stored);
  EXPECT_EQ(dvscript::detectForm("Anna\nA Small Show\n"), dvscript::ScriptForm::Plain);
  // Windows line ends, but blanks between the words.
  EXPECT_EQ(dvscript::detectForm("Anna\r\nA Small Show\r\n"), dvscript::ScriptForm::Plain);
  // No blank anywhere, but Unix line ends.
  EXPECT_EQ(dvscript::detectForm("Anna\nShow\nN\n"), dvscript::ScriptForm::Plain);
  // Both forms give the same walk.
  const auto fromStored = dvscript::checkScriptFile(stored);
  // checkScriptFile takes either form and finds out by itself which one it was given, so the same
  // four lines must lead to the same end.
  const auto fromPlain = dvscript::checkScriptFile("Anna\nA Small Show\nN\nWelcome.\n");
  EXPECT_EQ(fromStored.ending, fromPlain.ending);
  EXPECT_EQ(fromStored.endLine, fromPlain.endLine);
  EXPECT_EQ(fromStored.turns, fromPlain.turns);
}

TEST(DvscriptAuthoring, APlainLineTooLongToStoreIsReportedInCharacters) {
  dvtest::TempDir dir;
  // The code of "t" is 116 and its position is added when it is stored. At column 139 that gives
  // 255, the largest value a byte holds; at column 140 it would be 256.
  const std::string longReply(140, 't');
  const Checked c = Check(PlainScript(longReply), Library(dir, GoodPictures()));
  EXPECT_FALSE(c.result.clean());
  EXPECT_NE(c.report.find("line 13, column 140: cannot be stored: the line is 140 characters "
                          "long, and \"t\" cannot be stored further in than column 139"),
            std::string::npos)
      << c.report;
  EXPECT_NE(c.report.find("shorten the line to at most 139 characters"), std::string::npos);
  // The walk goes on past it to the farewell.
  EXPECT_EQ(c.result.ending, dvscript::Ending::Farewell) << c.report;
}

TEST(DvscriptAuthoring, PicturesTheLibraryLacksAreErrors) {
  // The report must contain says word for word, with the line, the picture's full name and the
  // status.
  struct Case {
    const char* name;
    std::string script;
    bool hearts;
    std::string says;
  };
  // The first case drops one 0 from the portrait's name in the script, and the second leaves the
  // hearts out of the library. The other pictures are present in both, so the cause is the one
  // under test.
  const std::vector<Case> cases = {
      {"a mistyped picture name", PlainScript("Fine.", "ANNA01U"), true,
       "line 10: turn 2's second picture \"ANNA01U\": DemoLib.pcl does not give \"ANNA01U.PCX\": "
       "no such picture in the library (status -14); the show leaves it out and writes "
       "\"Error # -14\" on the screen"},
      {"the gallery's hearts missing", PlainScript(), false,
       "the gallery shows HEARTFC1.pcx, and DemoLib.pcl does not give it: no such picture in "
       "the library (status -14)"},
  };
  for (const Case& c : cases) {
    dvtest::TempDir dir;
    const Checked r = Check(c.script, Library(dir, GoodPictures(), c.hearts));
    EXPECT_FALSE(r.result.clean()) << c.name;
    EXPECT_NE(r.report.find(c.says), std::string::npos) << c.name << ":\n" << r.report;
  }
}

// The script names pictures on six lines and the gallery wants three more, but the cause is the
// single bad file, so one finding has to stand for them all.
TEST(DvscriptAuthoring, AFileThatIsNoLibraryIsReportedOnceForAllItsPictures) {
  dvtest::TempDir dir;
  dvtest::WriteFile(dir / "DemoLib.pcl", "not a picture library");
  const Checked c = Check(PlainScript(), dir / "DemoLib.pcl");
  EXPECT_FALSE(c.result.clean());
  // ASSERT rather than EXPECT, because a second finding would mean that the same fault is being
  // repeated for the pictures.
  ASSERT_EQ(c.result.findings.size(), 1u) << c.report;
  EXPECT_NE(c.report.find("DemoLib.pcl: not a picture library (status -12), so the show shows "
                          "none of its pictures"),
            std::string::npos)
      << c.report;
  EXPECT_NE(c.report.find("Make the library with pcllib create"), std::string::npos) << c.report;
}

TEST(DvscriptAuthoring, ACaptionTooLongToShowBeforeAPortraitIsAnErrorAlone) {
  dvtest::TempDir dir;
  const std::string script = "Anna\nA Small Show\nN\nWelcome.\nHILLS\nHILLS\n" +
                             std::string(80, 'c') +
                             "\nHello %1!\nANNA001U\nANNA001U\nShort.\nBye\n";
  const Checked c = Check(script, Library(dir, GoodPictures()));
  EXPECT_FALSE(c.result.clean());
  ASSERT_EQ(c.result.findings.size(), 1u) << c.report;
  EXPECT_NE(c.report.find("line 7: turn 1's narration is a caption of 80 characters, over the 77"),
            std::string::npos)
      << c.report;
}

TEST(DvscriptAuthoring, WarnsOfWhatTheShowShowsOtherwiseThanMeant) {
  // Entry 15 is the text's colour, and #303030 is too close to the black of entry 0 to be read.
  std::array<pc::Rgb, 16> darkText = ShowPalette();
  darkText[15] = {0x30, 0x30, 0x30};
  // Entry 5 fills the frame, and #F0F0F0 leaves the frame hard to tell from its white outlines.
  std::array<pc::Rgb, 16> whiteFill = ShowPalette();
  whiteFill[5] = {0xF0, 0xF0, 0xF0};
  struct Case {
    const char* name;
    std::string script;
    std::vector<Entry> pictures;
    std::string says;
  };
  // Each case gives one warning and nothing else. In the first, the quote closes at column 20 of
  // the reply and the full stop follows at column 21. The wide portrait breaks only the width
  // limit, 300 over 254, and the tall landscape only the height limit, 300 over 254. The caption
  // of the last case has 63 characters, which is columns 8 to 70.
  const std::vector<Case> cases = {
      {"a character after a closing quote", PlainScript("I live in 'Rosy Red'. Because."),
       GoodPictures(),
       "line 13, column 21: warning: turn 2's reply: the character \".\" right after a closing "
       "quote is never shown"},
      {"a portrait too wide",
       PlainScript(),
       {{"HILLS.PCX", Picture(363, 254)}, {"ANNA001U.PCX", Picture(300, 300)}},
       "line 10: warning: ANNA001U.PCX is 300 x 300, too large for a portrait (by its name: its "
       "8th character is U) (at most 254 x 367 in the VGA layout)"},
      {"a landscape too tall",
       PlainScript(),
       {{"HILLS.PCX", Picture(363, 300)}, {"ANNA001U.PCX", Picture(254, 367)}},
       "line 5: warning: HILLS.PCX is 363 x 300, too large for a landscape (by its name: a "
       "portrait's name is 8 characters ending in U or S, or at most 3) (at most 369 x 254"},
      {"dark text",
       PlainScript(),
       {{"HILLS.PCX", Picture(363, 254, darkText)}, {"ANNA001U.PCX", Picture(254, 367)}},
       "line 5: warning: HILLS.PCX's palette makes the text unreadable while it is shown: entry "
       "15 (the text, #303030) against entry 0 behind it (#000000)"},
      {"a frame fill as light as the outlines",
       PlainScript(),
       {{"HILLS.PCX", Picture(363, 254)}, {"ANNA001U.PCX", Picture(254, 367, whiteFill)}},
       "line 10: warning: ANNA001U.PCX's palette hides the frame while it is shown: its fill, "
       "entry 5 (#F0F0F0)"},
      {"a long caption before a portrait",
       "Anna\nA Small Show\nN\nWelcome.\n"
       "HILLS\nHILLS\nThis caption is far too wide for the portrait of the next turn.\n"
       "Hello %1!\n"
       "ANNA001U\nANNA001U\nShort.\nBye\n",
       GoodPictures(),
       "line 7, column 8: warning: turn 1's caption runs from column 8 to 70, and turn 2's "
       "portrait covers only columns 26 to 57 of it"},
  };
  for (const Case& c : cases) {
    dvtest::TempDir dir;
    // Library takes its entries by value, so the case keeps its pictures although the copy is
    // moved from.
    const Checked r = Check(c.script, Library(dir, c.pictures));
    EXPECT_TRUE(r.result.clean()) << c.name << ": warnings do not fail the check\n" << r.report;
    EXPECT_NE(r.report.find(c.says), std::string::npos) << c.name << ":\n" << r.report;
    EXPECT_NE(r.report.find("No problems found, 1 warning."), std::string::npos) << c.name << ":\n"
                                                                                 << r.report;
  }
}

// The text layout's variant of a show: CGA hearts. Their header palette holds CGA colours, not
// 16 entries, so only what the text layout shows of them is checked: the gallery's captions.
TEST(DvscriptAuthoring, ChecksACgaGalleryForItsCaptionsOnly) {
  struct Case {
    const char* name;
    kit::CgaPaletteChoice colours;
    std::string warning;  // empty: none
  };
  // In the second case colour 3 and the background are both #AAAAAA, and two equal colours have a
  // contrast of 1.0:1, the lowest there is.
  const std::vector<Case> cases = {
      {"yellow captions on magenta", {0, true, 5}, ""},
      {"light grey captions on light grey",
       {1, false, 7},
       "warning: HEARTFC1.pcx's CGA colours make the gallery's captions unreadable in the text "
       "layout: colour 3 (#AAAAAA) on the background (#AAAAAA) has a contrast of only 1.0:1"},
  };
  for (const Case& c : cases) {
    dvtest::TempDir dir;
    pcllib::IndexedImage heart;
    heart.width = 208;
    heart.height = 160;
    // The pixels use colour 2 only, while the captions are judged by colour 3: the warning comes
    // from the colours in the file's header, not from the pixels.
    heart.pixels.assign(208 * 160, 2);
    std::vector<pcllib::LibraryPicture> pictures;
    for (const char* name : {"HEARTFC1.PCX", "HEARTFC2.PCX", "HEARTFC3.PCX"})
      pictures.push_back({pcllib::KeyForFileName(name), pcllib::EncodeCgaPcx(heart, c.colours)});
    // The loop keeps the returned vector alive until it ends, so its entries can be changed and
    // moved from.
    for (Entry& e : GoodPictures())
      pictures.push_back({pcllib::KeyForFileName(e.file), std::move(e.data)});
    pcllib::WriteLibrary(dir / "DemoLib.pcl", pictures);
    const Checked r = Check(PlainScript(), dir / "DemoLib.pcl");
    EXPECT_TRUE(r.result.clean()) << c.name << "\n" << r.report;
    if (c.warning.empty()) {
      EXPECT_EQ(r.report.find("warning"), std::string::npos) << c.name << ":\n" << r.report;
    } else {
      EXPECT_NE(r.report.find(c.warning), std::string::npos) << c.name << ":\n" << r.report;
      // One warning for each of the three hearts, since they share the same colours.
      EXPECT_NE(r.report.find("No problems found, 3 warnings."), std::string::npos)
          << c.name << ":\n"
          << r.report;
    }
  }
}

}  // namespace
