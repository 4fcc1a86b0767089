// The test helpers every whole-show test builds on: what they write must be what the show
// reads.
#include "support/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/operations.h"
#include "script/script.h"

namespace {

using dvtest::TempDir;

TEST(Support, EncodedScriptLinesDecodeBackThroughTheShowsDecoder) {
  const std::vector<std::string> plain = {"Abc", "", "Good %2, %1! (\x82t\x82)", "V"};
  std::string stored = dvtest::EncodeScript(plain);
  // Each byte is the character plus its place in the line, counted from 1: A is 65 + 1, b is 98 +
  // 2, c is 99 + 3.
  EXPECT_EQ(stored.substr(0, 5), std::string("\x42\x64\x66\r\n"));  // 66, 100, 102, CR LF
  std::vector<std::string> lines;
  // Splits on CR LF, which must end the last line too. The ASSERT also keeps the loop finite: npos
  // + 2 would wrap round to 1 and the search would start over.
  for (std::size_t at = 0; at < stored.size();) {
    std::size_t end = stored.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(stored.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(script::DecodeLine(lines[i]), plain[i]);
  EXPECT_ANY_THROW(dvtest::EncodeScript({"\xFF"}));  // 255 + 1 does not fit a byte
}

TEST(Support, TheKitFindsAndDrawsTheLibrarysPictures) {
  TempDir dir;
  dvtest::WriteLibrary(dir / "TEST.PCL", {dvtest::SolidPicture("FIRST   .PCX", 10, 4, 2),
                                          dvtest::SolidPicture("SECOND  .PCX", 13, 5, 9),
                                          dvtest::SolidPicture("FIRST   .PCX", 10, 4, 4)});
  std::vector<int> statuses;
  std::vector<int> seen;
  dvtest::RunResult r = dvtest::RunProgramIn(dir.path(), [&](runtime::Runtime& rt) {
    kit::Kit k(rt);
    statuses.push_back(kit::SetDisplay(k, 7));
    statuses.push_back(kit::SetDisplayMode(k, 1));
    // The name is given in lower case and without the padding spaces, yet must find the stored
    // "SECOND  .PCX".
    statuses.push_back(kit::ShowLibraryPicture(k, "TEST.PCL", "second.pcx", 16, 8, 0));
    statuses.push_back(kit::ShowLibraryPicture(k, "TEST.PCL", "first.pcx", 40, 40, 0));
    const pc::VideoAdapter& v = rt.machine().video;
    // Inside, just past the right and bottom edges, and the first of two equal names.
    for (auto [x, y] : {std::pair{16, 8}, {28, 12}, {29, 8}, {16, 13}, {40, 40}, {49, 43}})
      seen.push_back(v.pixel(x, y));
    kit::PaletteWords palette{};
    statuses.push_back(kit::ReadLibraryPalette(k, 7, "TEST.PCL", "SECOND.PCX", palette));
    // The palette holds three bytes a colour, so colour 9 starts at byte 27 and its blue is byte
    // 29. Each is cut from 8 bits to 6.
    seen.push_back(kit::PaletteByte(palette, 3 * 9));      // colour 9's red: 55h >> 2
    seen.push_back(kit::PaletteByte(palette, 3 * 9 + 2));  // its blue: FFh >> 2
    rt.EndProgram(0);
  });
  ASSERT_EQ(r.status, 0) << r.messages;
  EXPECT_EQ(statuses, (std::vector<int>{0, 0, 0, 0, 0}));
  // Six pixels, then two palette bytes. SECOND, 13 by 5 at (16, 8), ends at (28, 12), so (29, 8)
  // and (16, 13) stay 0. FIRST ends at (49, 43); its 2 rather than 4 shows that the earlier of the
  // equal names was drawn.
  EXPECT_EQ(seen, (std::vector<int>{9, 9, 0, 0, 2, 2, 0x15, 0x3F}));
  EXPECT_THROW(dvtest::EncodeLibrary({dvtest::SolidPicture("SHORT.PCX", 8, 8, 1)}),
               std::invalid_argument);
}

TEST(Support, RunShowInRunsAWholeShowFromItsFolder) {
  TempDir dir;
  dvtest::WriteScript(dir.path(),
                      {"Eve", "A tiny show", "N", "Welcome to the tiny show.", "FACE1", "FACE2",
                       "She smiles.", "Nice to meet you, %1.", "FACE1", "FACE2"});
  std::vector<dvtest::TestPicture> pictures;
  for (const char* name :
       {"HEARTFC1.PCX", "HEARTFC2.PCX", "HEARTFC3.PCX", "FACE1   .PCX", "FACE2   .PCX"}) {
    pictures.push_back(dvtest::SolidPicture(name, 64, 48, 12));
  }
  dvtest::WriteLibrary(dir / "DemoLib.pcl", pictures);
  dvtest::RunOptions options;
  // The doubled backslash leaves \r as two characters for the key script to read, while the \n
  // really ends the script's line.
  options.keys = "input Zed\\r\n";
  for (int page = 0; page < 4; ++page) options.keys += "on \"Press ENTER\" +1 \\r\n";
  options.record = true;
  dvtest::RunResult r = dvtest::RunShowIn(dir.path(), options);
  EXPECT_EQ(r.status, 0) << r.messages;
  EXPECT_NE(r.allText().find("Welcome to the tiny show."), std::string::npos);
  EXPECT_NE(r.allText().find("Zed"), std::string::npos);
  ASSERT_FALSE(r.screens.empty());
  // Must stop the test here when there is no recording, since the next line dereferences it.
  ASSERT_TRUE(r.recording);
  EXPECT_TRUE(std::filesystem::exists(*r.recording / "screens" / "0001.png"));
  EXPECT_EQ(r.eventsNamed("exit").size(), 1u);
}

}  // namespace
