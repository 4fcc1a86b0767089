// pcllib convert as an author meets it: several PNGs drawn apart, made into pictures that
// share one palette with the frame's and the text's colours kept, each name and size checked
// for the place the show gives it.
#include <gtest/gtest.h>

#include <sstream>

#include "imaging/png.h"
#include "pc/colours.h"
#include "pcllib/cli.h"
#include "pcllib/library.h"
#include "pcllib/pcx.h"
#include "support/files.h"
#include "tools/pcllib_run.h"

namespace {

namespace fs = std::filesystem;

// A picture of bands of the given colours, each `band` pixels high.
imaging::Image Bands(int w, int h, const std::vector<pc::Rgb>& colours, int band = 4) {
  // Rows are filled top to bottom, and a row's colour is its band number modulo the number of
  // colours. With three colours and the default band of 4, rows 0 to 3 take the first colour and
  // row 12 starts again with it.
  imaging::Image img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.pixels.push_back(colours[std::size_t(y / band) % colours.size()]);
  return img;
}

// An unreadable header fails the expectation but still yields a default PcxInfo, so the calling
// test runs on and reports its other checks too.
pcllib::PcxInfo Header(const fs::path& file) {
  const std::string bytes = dvtest::ReadFile(file);
  // The span only borrows the string's storage, so the string has to stay alive across this call.
  const auto info = pcllib::ReadPcxHeader(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_TRUE(info) << file;
  return info.value_or(pcllib::PcxInfo{});
}

TEST(PcllibSharedPalette, ThreeDifferentPicturesShareOnePaletteThatKeepsTheFrameAndText) {
  dvtest::TempDir dir;
  // A sunset, a meadow and a red portrait: no colour in common, none of them black,
  // magenta or white, which a picture alone would put anywhere.
  imaging::WritePng(dir / "SUNSET.png",
                    Bands(363, 254, {{250, 120, 30}, {200, 60, 20}, {90, 20, 60}}));
  imaging::WritePng(
      dir / "MEADOW.png",
      Bands(363, 254, {{40, 160, 40}, {120, 200, 60}, {20, 80, 20}, {200, 220, 120}}));
  // Eight characters ending in U make this one a portrait by its name, while the other two count
  // as landscapes. 254 x 367 is exactly the portrait limit and 363 x 254 is within the landscape
  // limit of 369 x 254, which is why the test can expect no warning at the end.
  imaging::WritePng(dir / "ROSA001U.png",
                    Bands(254, 367, {{220, 40, 40}, {255, 200, 180}, {120, 60, 30}}));
  const CliRun run =
      Pcllib({"convert", (dir / "SUNSET.png").string(), (dir / "MEADOW.png").string(),
              (dir / "ROSA001U.png").string(), (dir / "pictures/").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const pcllib::PcxInfo sunset = Header(dir / "pictures/SUNSET.pcx");
  const pcllib::PcxInfo meadow = Header(dir / "pictures/MEADOW.pcx");
  const pcllib::PcxInfo rosa = Header(dir / "pictures/ROSA001U.pcx");
  EXPECT_EQ(sunset.palette, meadow.palette);
  EXPECT_EQ(sunset.palette, rosa.palette);
  // None of the ten input colours equals entry 0, 5 or 15, so these can only come from entries
  // held back for the show. Three kept plus ten drawn makes 13 of 16, which leaves room for every
  // input colour unchanged.
  EXPECT_EQ(sunset.palette[0], pc::kPcColours[0]);
  EXPECT_EQ(sunset.palette[5], pc::kPcColours[5]);
  EXPECT_EQ(sunset.palette[15], pc::kPcColours[15]);
  // Ten colours in all: every one of them is in the palette exactly.
  for (pc::Rgb c :
       std::vector<pc::Rgb>{{250, 120, 30}, {40, 160, 40}, {255, 200, 180}, {20, 80, 20}})
    EXPECT_NE(std::find(sunset.palette.begin(), sunset.palette.end(), c), sunset.palette.end());
  EXPECT_NE(run.out.find("entry 5 (the frame's fill): #AA00AA, as before the first picture"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("entry 15 (the frame's outlines and all text): #FFFFFF"),
            std::string::npos);
  EXPECT_EQ(run.out.find("warning"), std::string::npos) << run.out;
}

TEST(PcllibSharedPalette, APaletteFromAPictureIsTakenAsItStands) {
  dvtest::TempDir dir;
  pcllib::IndexedImage source{2, 2, {0, 1, 2, 3}, {}};
  // The entries are shades of red in steps of 16. The last is 15 * 16 = 240, or F0 in hex, which
  // still fits a byte and gives the #F00000 expected in the report.
  for (int i = 0; i < 16; ++i) source.palette[std::size_t(i)] = {std::uint8_t(i * 16), 0, 0};
  const auto pcx = pcllib::EncodePcx(source);
  dvtest::WriteFile(dir / "pal.pcx", std::string(pcx.begin(), pcx.end()));
  // This green is nowhere in the all-red palette, so a palette built from the picture instead of
  // taken from the file would fail the comparison below.
  imaging::WritePng(dir / "A.png", Bands(8, 8, {{10, 200, 10}}));
  const CliRun run = Pcllib({"convert", (dir / "A.png").string(), (dir / "out/").string(),
                             "--palette-from", (dir / "pal.pcx").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Header(dir / "out/A.pcx").palette, source.palette);
  // Its entry 15 is dark red, not the show's white: the report says what that does.
  EXPECT_NE(run.out.find("entry 15 (the frame's outlines and all text): #F00000, not the "
                         "show's #FFFFFF: the frame and the text change colour while it is shown"),
            std::string::npos)
      << run.out;
}

TEST(PcllibConvert, ChecksNamesAndSizesForThePlaceTheShowGivesThem) {
  struct Case {
    const char* name;
    std::string file;
    int w, h;
    int status;
    std::string says;  // in the output (status 0) or the error (status 1)
  };
  // Each oversized picture breaks one limit only: 300 is over the portrait width of 254, 300 over
  // the landscape height of 254, and 300 over the gallery height of 248. The last case sits
  // exactly on the landscape height, so the limits are inclusive.
  const std::vector<Case> cases = {
      {"a portrait too wide", "ANNA001U.png", 300, 300, 0,
       "warning: 300 x 300 is too large for a portrait (by its name: its 8th character is U): at "
       "most 254 x 367 stays inside its place in the VGA layout; scale it down, or rename it if "
       "it is meant to be a landscape"},
      {"a landscape too tall", "HILLS.png", 363, 300, 0,
       "warning: 363 x 300 is too large for a landscape (by its name: a portrait's name is 8 "
       "characters ending in U or S, or at most 3): at most 369 x 254"},
      {"a gallery heart too tall", "HEARTFC2.png", 208, 300, 0,
       "warning: 208 x 300 is too large for a gallery picture: at most 290 x 248"},
      {"a name the library cannot hold", "LANDSCAPE1.png", 20, 20, 1,
       "its name before the dot is longer than 8 characters"},
      {"fits", "HILLS.png", 363, 254, 0, ""},
  };
  for (const Case& c : cases) {
    // A new folder for each case keeps one case's output from being found by the next one's check
    // that nothing was written.
    dvtest::TempDir dir;
    imaging::WritePng(dir / c.file, Bands(c.w, c.h, {{30, 30, 200}}));
    const CliRun run = Pcllib({"convert", (dir / c.file).string(), (dir / "out/").string()});
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    const std::string& text = c.status == 0 ? run.out : run.err;
    // Searching for an empty string succeeds in any text, so the case that expects no message
    // needs a check of its own.
    if (c.says.empty()) {
      EXPECT_EQ(run.out.find("warning"), std::string::npos) << c.name << ": " << run.out;
    } else {
      EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ":\n" << text;
    }
    if (c.status != 0) {
      // Even the output folder must be absent, so the name has to be refused before the folder is
      // created.
      EXPECT_FALSE(fs::exists(dir / "out")) << c.name << ": nothing written";
    }
  }
}

TEST(PcllibConvert, NothingIsWrittenWhenOneTargetExists) {
  dvtest::TempDir dir;
  imaging::WritePng(dir / "A.png", Bands(8, 8, {{10, 200, 10}}));
  imaging::WritePng(dir / "B.png", Bands(8, 8, {{200, 10, 10}}));
  // The folder exists beforehand here, and is passed without the trailing slash used in the other
  // tests.
  fs::create_directory(dir / "out");
  dvtest::WriteFile(dir / "out/B.pcx", "mine");
  const CliRun run = Pcllib(
      {"convert", (dir / "A.png").string(), (dir / "B.png").string(), (dir / "out").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("B.pcx already exists"), std::string::npos) << run.err;
  // A.png comes first and its own target is free. Its absence shows that every target is checked
  // before the first picture is written.
  EXPECT_FALSE(fs::exists(dir / "out/A.pcx"));
  EXPECT_EQ(dvtest::ReadFile(dir / "out/B.pcx"), "mine");
}

TEST(PcllibExtract, TakesTheNameAsTheScriptWritesIt) {
  dvtest::TempDir dir;
  // 9 x 3 pixels need 27 index values, here all 2.
  const auto a = pcllib::EncodePcx({9, 3, std::vector<std::uint8_t>(27, 2), {}});
  pcllib::WriteLibrary(dir / "Lib.pcl", {{"ANNA001U.PCX", a}});
  const CliRun extract =
      Pcllib({"extract", (dir / "Lib.pcl").string(), "ANNA001U", (dir / "a.pcx").string()});
  EXPECT_EQ(extract.status, 0) << extract.err;
  // Extracting hands back the stored PCX byte for byte, without encoding it again.
  EXPECT_EQ(dvtest::ReadFile(dir / "a.pcx"), std::string(a.begin(), a.end()));
  const CliRun render =
      Pcllib({"render", (dir / "Lib.pcl").string(), "ANNA001U", (dir / "a.png").string()});
  EXPECT_EQ(render.status, 0) << render.err;
  // One zero is left out, so the name has seven characters and matches no entry. The error shows
  // it with the .PCX that the command added for the lookup.
  const CliRun missing =
      Pcllib({"render", (dir / "Lib.pcl").string(), "ANNA01U", (dir / "b.png").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("ANNA01U.PCX: no such picture in the library (status -14)"),
            std::string::npos)
      << missing.err;
}

}  // namespace
