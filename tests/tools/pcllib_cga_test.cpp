// pcllib convert --cga: four-colour CGA pictures for the text layout, their header as the kit
// reads it, their pixels, the colours chosen for them and what the command refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/png.h"
#include "pc/cga.h"
#include "pc/colours.h"
#include "pcllib/cga.h"
#include "pcllib/pcx.h"
#include "support/files.h"
#include "tools/pcllib_run.h"

namespace {

namespace fs = std::filesystem;
using pc::kPcColours;

imaging::Image Pixels(int w, int h, const std::vector<pc::Rgb>& pixels) {
  imaging::Image img;
  img.width = w;
  img.height = h;
  img.pixels = pixels;
  return img;
}

imaging::Image Solid(int w, int h, pc::Rgb colour) {
  return Pixels(w, h, std::vector<pc::Rgb>(std::size_t(w) * std::size_t(h), colour));
}

std::vector<std::uint8_t> Bytes(const fs::path& file) {
  const std::string s = dvtest::ReadFile(file);
  return {s.begin(), s.end()};
}

// The pixel values of a 2-bit, 1-plane PCX file, decoded here on their own: run-length
// bytes, one line of bytesPerLine bytes a row, the leftmost pixel in the top two bits.
std::vector<int> DecodeCga(const std::vector<std::uint8_t>& file, int w, int h, int lineBytes) {
  std::vector<std::uint8_t> plain;
  for (std::size_t i = 128; i < file.size(); ++i) {
    if (file[i] >= 0xC0 && i + 1 < file.size()) {
      plain.insert(plain.end(), file[i] & 0x3F, file[i + 1]);
      ++i;
    } else {
      plain.push_back(file[i]);
    }
  }
  EXPECT_EQ(plain.size(), std::size_t(lineBytes) * std::size_t(h));
  std::vector<int> values;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t at = std::size_t(y * lineBytes + x / 4);
      values.push_back(at < plain.size() ? (plain[at] >> (6 - 2 * (x % 4))) & 3 : -1);
    }
  return values;
}

TEST(PcllibCga, WritesOnePlaneOfTwoBitsWithTheColoursInTheHeaderAndTheNearestPixels) {
  dvtest::TempDir dir;
  // Palette 1 intense on black: black, light cyan, light magenta, white. Each pixel near one
  // of them, none exactly; 7 pixels a row, so a row's last byte holds one pixel and padding.
  const std::vector<pc::Rgb> row1 = {{10, 10, 30}, {90, 240, 250},  {250, 80, 250}, {240, 240, 240},
                                     {60, 20, 60}, {100, 230, 250}, {230, 100, 200}};
  const std::vector<int> want1 = {0, 1, 2, 3, 0, 1, 2};
  const std::vector<pc::Rgb> row2 = {{255, 255, 255}, {0, 0, 0},    {0, 200, 255},  {255, 0, 255},
                                     {250, 250, 200}, {20, 20, 20}, {130, 250, 250}};
  const std::vector<int> want2 = {3, 0, 1, 2, 3, 0, 1};
  std::vector<pc::Rgb> pixels = row1;
  pixels.insert(pixels.end(), row2.begin(), row2.end());
  imaging::WritePng(dir / "pic.png", Pixels(7, 2, pixels));

  const CliRun run = Pcllib({"convert", (dir / "pic.png").string(), (dir / "PIC.PCX").string(),
                             "--cga", "--cga-palette", "1i", "--cga-background", "black"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("PIC.PCX: 7 x 2, 4 colours (CGA)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("CGA palette 1, intense, on black: 0 #000000, 1 #55FFFF, 2 #FF55FF, "
                         "3 #FFFFFF"),
            std::string::npos)
      << run.out;

  const std::vector<std::uint8_t> file = Bytes(dir / "PIC.PCX");
  const auto info = pcllib::ReadPcxHeader(file);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->bitsPerPixel, 2);
  EXPECT_EQ(info->planes, 1);
  EXPECT_EQ(info->width(), 7);
  EXPECT_EQ(info->height(), 2);
  EXPECT_EQ(info->bytesPerLine, 2);  // 14 bits, whole bytes, an even number
  EXPECT_TRUE(info->isCga());
  // The kit reads the background from the top four bits of the first palette byte and the
  // choice from the top three of the fourth: 3, palette 1 intense.
  EXPECT_EQ(file[16], 0x00);
  EXPECT_EQ(file[19], 3 << 5);
  EXPECT_EQ(kit::CgaChoiceOf(info->palette), (kit::CgaPaletteChoice{1, true, 0}));

  std::vector<int> want = want1;
  want.insert(want.end(), want2.begin(), want2.end());
  EXPECT_EQ(DecodeCga(file, 7, 2, info->bytesPerLine), want);
}

TEST(PcllibCga, ChoosesTheColoursThatSuitAllThePicturesWithReadableCaptions) {
  auto colours = [](int palette, int background) {
    const auto c = pc::cgaColours(palette, background);
    return std::vector<pc::Rgb>(c.begin(), c.end());
  };
  struct Case {
    const char* name;
    std::vector<std::vector<pc::Rgb>> pictures;  // each a 4 x 1 picture
    pcllib::CgaRequest request;
    kit::CgaPaletteChoice chosen;
    bool readable;
  };
  const std::vector<Case> cases = {
      {"palette 1 on blue, exactly", {colours(1, 1)}, {}, {1, false, 1}, true},
      {"palette 1 intense on brown, spread over two pictures",
       {{kPcColours[6], kPcColours[11], kPcColours[6], kPcColours[6]},
        {kPcColours[13], kPcColours[15], kPcColours[6], kPcColours[11]}},
       {},
       {1, true, 6},
       true},
      // Light grey on light grey fits exactly but hides the captions: black behind the same
      // palette costs only the background's pixels.
      {"an exact fit with unreadable captions is passed over",
       {colours(1, 7)},
       {},
       {1, false, 0},
       true},
      {"a background the author fixed", {colours(1, 1)}, {std::nullopt, 0}, {1, false, 0}, true},
      // Light green, light red and yellow go to light cyan, light magenta and white; blue
      // stays the background.
      {"a palette the author fixed",
       {colours(0, 1 | 0x10)},
       {kit::CgaPaletteChoice{1, true, 0}, std::nullopt},
       {1, true, 1},
       true},
      {"both fixed, captions unreadable",
       {colours(1, 7)},
       {kit::CgaPaletteChoice{1, false, 0}, 7},
       {1, false, 7},
       false},
  };
  for (const Case& c : cases) {
    std::vector<imaging::Image> images;
    for (const auto& p : c.pictures) images.push_back(Pixels(4, 1, p));
    std::vector<const imaging::Image*> pointers;
    for (const auto& i : images) pointers.push_back(&i);
    const pcllib::CgaPick pick = pcllib::BestCgaColours(pointers, c.request);
    EXPECT_EQ(pick.colours.choice, c.chosen)
        << c.name << ": palette " << pick.colours.choice.palette << " intense "
        << pick.colours.choice.intense << " on " << pick.colours.choice.background;
    EXPECT_EQ(pick.readable, c.readable) << c.name;
  }
}

TEST(PcllibCga, PicturesIntoAFolderShareTheirColoursAndAreCheckedLikeTheOthers) {
  dvtest::TempDir dir;
  // A yellow heart on magenta and a red one: palette 0 intense on magenta fits both exactly.
  imaging::WritePng(dir / "HEARTFC1.png", Solid(208, 160, kPcColours[14]));
  imaging::WritePng(dir / "HEARTFC2.png",
                    Pixels(2, 2, {kPcColours[5], kPcColours[12], kPcColours[12], kPcColours[5]}));
  imaging::WritePng(dir / "ANNA001U.png", Solid(300, 300, kPcColours[10]));
  const CliRun run =
      Pcllib({"convert", (dir / "HEARTFC1.png").string(), (dir / "HEARTFC2.png").string(),
              (dir / "ANNA001U.png").string(), (dir / "out/").string(), "--cga"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("one set of CGA colours for 3 pictures:\n  CGA palette 0, intense, on "
                         "magenta"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("warning: 300 x 300 is too large for a portrait"), std::string::npos)
      << run.out;
  for (const char* name : {"HEARTFC1.pcx", "HEARTFC2.pcx", "ANNA001U.pcx"}) {
    const auto info = pcllib::ReadPcxHeader(Bytes(dir / "out" / name));
    ASSERT_TRUE(info) << name;
    EXPECT_TRUE(info->isCga()) << name;
    EXPECT_EQ(kit::CgaChoiceOf(info->palette), (kit::CgaPaletteChoice{0, true, 5})) << name;
  }
  const auto two = Bytes(dir / "out/HEARTFC2.pcx");
  EXPECT_EQ(DecodeCga(two, 2, 2, 2), (std::vector<int>{0, 2, 2, 0}));
}

TEST(PcllibCga, RefusesWhatCannotGoTogetherAndWritesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after "convert IN.png"; OUT is last
    std::string says;
  };
  const std::vector<Case> cases = {
      {"a 16-colour palette",
       {"--cga", "--palette", "ega", "OUT.pcx"},
       "--palette cannot go with --cga: a CGA picture has no palette of 16 colours"},
      {"the default 16-colour palette named",
       {"--cga", "--palette", "best", "OUT.pcx"},
       "--palette cannot go with --cga"},
      {"a palette from a picture",
       {"--cga", "--palette-from", "IN.png", "out/"},
       "--palette-from cannot go with --cga"},
      {"CGA colours without --cga",
       {"--cga-palette", "0i", "OUT.pcx"},
       "--cga-palette is for CGA pictures: add --cga"},
      {"a CGA background without --cga",
       {"--cga-background", "blue", "OUT.pcx"},
       "--cga-background is for CGA pictures: add --cga"},
      {"a background that is no PC colour",
       {"--cga", "--cga-background", "purple", "out/"},
       "--cga-background purple: not a PC colour; give 0 to 15 or a name"},
      {"a name the library cannot hold",
       {"--cga", "out/"},
       "its name before the dot is longer than 8 characters"},
  };
  for (const Case& c : cases) {
    dvtest::TempDir dir;
    const std::string input =
        std::string(c.name) == "a name the library cannot hold" ? "LANDSCAPE1.png" : "IN.png";
    imaging::WritePng(dir / input, Solid(8, 8, {200, 30, 30}));
    std::vector<std::string> args = {"convert", (dir / input).string()};
    for (const std::string& a : c.args)
      args.push_back(a == "OUT.pcx" || a == "out/" || a == "IN.png" ? (dir / a).string() : a);
    const CliRun run = Pcllib(args);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    EXPECT_FALSE(fs::exists(dir / "OUT.pcx")) << c.name;
    EXPECT_FALSE(fs::exists(dir / "out")) << c.name;
  }
}

}  // namespace
