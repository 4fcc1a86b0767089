// pcllib: PNG to 16-colour PCX, libraries made, listed and taken apart, and pictures rendered
// through the show's own picture code, pixel for pixel.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "imaging/png.h"
#include "pcllib/cli.h"
#include "pcllib/library.h"
#include "pcllib/pcx.h"
#include "pcllib/quantise.h"
#include "pcllib/render.h"
#include "support/files.h"
#include "tools/pcllib_run.h"

namespace {

namespace fs = std::filesystem;

// Reads a whole file as raw bytes. Binary mode keeps line ends and zero bytes as stored, which the
// byte comparisons below need. A file that can't be opened gives an empty string, not an error.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A colour that the 6-bit VGA colour registers show exactly: the level c scaled to 0-255.
std::uint8_t Exact6(int c) {
  // Adding 31, just under half of 63, rounds to the nearest value. For c = 32, 8160 + 31 = 8191,
  // and 8191 / 63 gives 130 where plain division would give 129. The range of c is 0 to 63, and 63
  // gives exactly 255.
  return std::uint8_t((c * 255 + 31) / 63);
}

// A picture of 16 colours in a fixed pattern.
imaging::Image SixteenColours(int w, int h, const std::array<pc::Rgb, 16>& colours) {
  imaging::Image img;
  img.width = w;
  img.height = h;
  // Pixels are stored row by row. Row 0 steps by 7, which shares no factor with 16, so its first
  // 16 pixels (0, 7, 14, 5, ...) already use every colour. Each row y steps by 7 + y: row 1
  // alternates between colours 3 and 11, and row 9 steps by 16 and so is one solid run of colour
  // 11.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.pixels.push_back(colours[std::size_t((x * 7 + y * 3 + x * y) % 16)]);
  return img;
}

// All levels stay within 0 to 63, so Exact6 applies to each channel. Red rises with i, which keeps
// the sixteen colours distinct.
std::array<pc::Rgb, 16> VgaColours() {
  std::array<pc::Rgb, 16> c{};
  for (int i = 0; i < 16; ++i)
    c[std::size_t(i)] = {Exact6(i * 4), Exact6(63 - i * 3), Exact6((i * 11) % 64)};
  return c;
}
// Every channel is one of the four EGA levels. Red takes i % 4 and green i / 4, so no two colours
// are equal. For i = 6 the colour is AAh, 55h, FFh (blue: 19 % 4 = 3).
std::array<pc::Rgb, 16> EgaColours() {
  std::array<pc::Rgb, 16> c{};
  const std::uint8_t levels[4] = {0x00, 0x55, 0xAA, 0xFF};
  for (int i = 0; i < 16; ++i)
    c[std::size_t(i)] = {levels[i % 4], levels[(i / 4) % 4], levels[(i * 3 + 1) % 4]};
  return c;
}

// Counts unequal pixels. Pictures of different sizes give -1, so a caller that expects 0 fails on
// a wrong size too, and the loop never indexes two pictures of different shape.
int PixelsDiffering(const imaging::Image& a, const imaging::Image& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += !(a.pixels[i] == b.pixels[i]);
  return n;
}

// Each case goes through convert, create and render by the command line alone, in a folder of its
// own. The source has just sixteen colours that the display can show exactly, so any differing
// pixel is a loss somewhere in that chain.
TEST(PcllibRoundTrip, APngOfSixteenColoursComesBackPixelForPixel) {
  struct Case {
    std::string what;
    int w, h;
    std::array<pc::Rgb, 16> colours;
    std::vector<std::string> convertFlags;
    std::string display;
  };
  // Widths 37 and 44 both end inside a byte: 37 pixels take 5 bytes and one more to make the line
  // even, 44 take 6 and need none. The dithered cases must match exactly as well, since a colour
  // that is itself in the palette leaves no error to spread.
  const std::vector<Case> cases = {
      {"best on VGA, width 37", 37, 29, VgaColours(), {}, "7"},
      {"best on VGA, width 44", 44, 31, VgaColours(), {"--palette", "best"}, "7"},
      {"best, dithered, full screen", 640, 480, VgaColours(), {"--dither"}, "7"},
      {"ega on EGA, width 37", 37, 20, EgaColours(), {"--palette", "ega"}, "5"},
      {"ega on VGA", 200, 100, EgaColours(), {"--palette", "ega", "--dither"}, "7"},
  };
  for (const auto& c : cases) {
    dvtest::TempDir dir;
    const imaging::Image source = SixteenColours(c.w, c.h, c.colours);
    imaging::WritePng(dir / "in.png", source);
    std::vector<std::string> convert = {"convert", (dir / "in.png").string(),
                                        (dir / "pic.pcx").string()};
    convert.insert(convert.end(), c.convertFlags.begin(), c.convertFlags.end());
    ASSERT_EQ(Pcllib(convert).status, 0) << c.what;
    ASSERT_EQ(Pcllib({"create", (dir / "Lib.pcl").string(), (dir / "pic.pcx").string()}).status, 0)
        << c.what;
    // The picture was stored from pic.pcx and is asked for as PIC.pcx, so the lookup has to ignore
    // case.
    const CliRun r = Pcllib({"render", (dir / "Lib.pcl").string(), "PIC.pcx",
                             (dir / "out.png").string(), "--display", c.display});
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(PixelsDiffering(imaging::ReadPng(dir / "out.png"), source), 0) << c.what;
    // A palette PNG (colour type 3 in its header) of 4 bits a pixel, as a recording's pages.
    const std::string png = Slurp(dir / "out.png");
    // In a PNG the 8-byte signature, the chunk's length and type (4 + 4) and the width and height
    // (4 + 4) fill bytes 0 to 23. Bit depth is therefore byte 24 and colour type byte 25. The size
    // check comes first so that these reads stay inside the string.
    ASSERT_GT(png.size(), 26u) << c.what;
    EXPECT_EQ(int(png[24]), 4) << c.what;
    EXPECT_EQ(int(png[25]), 3) << c.what;
  }
}

TEST(PcllibConvert, WritesTheHeaderTheKitReads) {
  dvtest::TempDir dir;
  imaging::WritePng(dir / "in.png", SixteenColours(37, 5, VgaColours()));
  ASSERT_EQ(Pcllib({"convert", (dir / "in.png").string(), (dir / "p.pcx").string()}).status, 0);
  const std::string bytes = Slurp(dir / "p.pcx");
  const auto info = pcllib::ReadPcxHeader(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->bitsPerPixel, 1);
  EXPECT_EQ(info->planes, 4);
  EXPECT_EQ(info->width(), 37);
  EXPECT_EQ(info->height(), 5);
  EXPECT_EQ(info->bytesPerLine, 6) << "37 pixels: 5 bytes, made even";
  EXPECT_EQ(info->encoding, 1);
  // The palette runs from dark to light: index 0 the darkest.
  auto lum = [](pc::Rgb c) { return 299 * c.r + 587 * c.g + 114 * c.b; };
  // Brightness is weighted in whole numbers, so the comparison has no rounding. Neighbours may be
  // equally bright, hence LE and not LT.
  for (int i = 1; i < 16; ++i)
    EXPECT_LE(lum(info->palette[std::size_t(i - 1)]), lum(info->palette[std::size_t(i)]));
}

TEST(PcllibConvert, ManyColoursBecomeSixteenThatFitThePicture) {
  imaging::Image img;
  img.width = 96;
  img.height = 64;
  // A smooth gradient with far more than sixteen colours. The divisors are the largest x, y and x
  // + y (95, 63 and 95 + 63 = 158), so every channel runs the full 0 to 255.
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      img.pixels.push_back({std::uint8_t(x * 255 / 95), std::uint8_t(y * 255 / 63),
                            std::uint8_t((x + y) * 255 / 158)});
  for (auto choice : {pcllib::PaletteChoice::Best, pcllib::PaletteChoice::Ega}) {
    for (bool dither : {false, true}) {
      const pcllib::IndexedImage out = pcllib::Quantise(img, {choice, dither});
      double error = 0;
      for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        const pc::Rgb a = img.pixels[i], b = out.palette[out.pixels[i]];
        error += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        ASSERT_LT(out.pixels[i], 16);
      }
      // The sum covers three channels of 96 x 64 pixels, so dividing by 18432 makes it the mean
      // error per channel on the 0 to 255 scale.
      error /= 3.0 * double(img.pixels.size());
      // The fixed EGA levels can't follow the gradient as closely as a palette chosen for the
      // picture, so that choice gets the looser limit.
      EXPECT_LT(error, choice == pcllib::PaletteChoice::Best ? 24 : 40) << int(choice) << dither;
      if (choice == pcllib::PaletteChoice::Ega) {
        // The EGA levels 0, 55h, AAh and FFh are exactly the byte values divisible by 55h.
        for (pc::Rgb c : out.palette)
          for (int v : {c.r, c.g, c.b}) EXPECT_EQ(v % 0x55, 0) << "EGA levels only";
      }
      // All sixteen places are used for a picture of so many colours.
      std::set<std::uint32_t> distinct;
      // Packs each colour into one 24-bit number so that the set can order it. Repeated palette
      // entries collapse, and the size below then falls short of 16.
      for (pc::Rgb c : out.palette) distinct.insert(std::uint32_t(c.r) << 16 | c.g << 8 | c.b);
      EXPECT_EQ(distinct.size(), 16u);
    }
  }
}

TEST(PcllibConvert, LongRunsAndHighBytesSurviveTheEncoding) {
  // Whole rows of colour 15 (plane bytes FFh in runs longer than 63) and a pattern whose plane
  // bytes are C3h (a byte that must be stored as a run of one).
  pcllib::IndexedImage img;
  // A row of 640 pixels is 80 bytes in each plane. A PCX run counts at most 63, so a solid row
  // can't be stored as a single run.
  img.width = 640;
  img.height = 4;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 640; ++x) {
      // The lit pixels 0, 1, 6 and 7 of each eight make the bits 11000011, which is C3h. PCX reads
      // a byte with its top two bits set as a run count, so a bare C3h would be taken for a run of
      // three. Colour 15 has all four bits set, which puts the same bytes in every plane.
      const bool on = y < 2 || (x % 8 == 0 || x % 8 == 1 || x % 8 == 6 || x % 8 == 7);
      img.pixels.push_back(on ? 15 : 0);
    }
  for (int i = 0; i < 16; ++i)
    img.palette[std::size_t(i)] = {Exact6(i * 4), Exact6(i * 4), Exact6(i * 4)};
  dvtest::TempDir dir;
  // Writes the library directly with a ready key: the name padded with blanks to eight characters,
  // then the dot and extension. The lookup below by "wide.pcx" must arrive at the same key.
  pcllib::WriteLibrary(dir / "Lib.pcl", {{"WIDE    .PCX", pcllib::EncodePcx(img)}});
  const pc::IndexedFrame shown = pcllib::RenderPicture(dir / "Lib.pcl", "wide.pcx", {});
  // Compares colours and not indices, so the rendered frame may number its palette differently.
  // Each side steps by its own row width, because the frame's width need not be the picture's.
  int wrong = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 640; ++x)
      wrong += !(shown.palette[shown.indices[std::size_t(y * shown.width + x)]] ==
                 img.palette[img.pixels[std::size_t(y * 640 + x)]]);
  EXPECT_EQ(wrong, 0);
}

TEST(PcllibCreate, RefusesNamesThatMakeNoKeyAndFilesThatAreNoPictures) {
  dvtest::TempDir dir;
  const std::vector<std::uint8_t> pcx =
      pcllib::EncodePcx({8, 1, std::vector<std::uint8_t>(8, 1), {}});
  // Writes the bytes under a name and returns its path. The stream is a temporary that closes at
  // the end of its statement, so the file is complete before the command line reads it.
  auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return (dir / name).string();
  };
  const std::string good = write("good.pcx", pcx);
  std::vector<std::uint8_t> notPcx = pcx;
  // A PCX file begins with 0Ah. Changing that one byte leaves the rest intact, so the refusal can
  // only come from the signature check.
  notPcx[0] = 0x0B;
  // The faults in turn: a stem over eight characters, no extension, two dots, an empty stem,
  // extensions of two and four characters, and a blank. The contents are a valid picture and a
  // good file comes first, so the name alone must make the whole command fail.
  for (const std::string bad :
       {"toolongname.pcx", "noext", "a.b.pcx", ".pcx", "x.pc", "x.pcxx", "sp ace.pcx"})
    EXPECT_NE(Pcllib({"create", (dir / "L.pcl").string(), good, write(bad, pcx)}).status, 0) << bad;
  const CliRun notPicture = Pcllib({"create", (dir / "L.pcl").string(), write("bad.pcx", notPcx)});
  EXPECT_EQ(notPicture.status, 1);
  EXPECT_NE(notPicture.err.find("not a PCX picture"), std::string::npos) << notPicture.err;
  // Both names become the key GOOD, padded, with .PCX, and a lookup could not tell the two entries
  // apart.
  const CliRun twice = Pcllib({"create", (dir / "L.pcl").string(), good, write("GOOD.PCX", pcx)});
  EXPECT_EQ(twice.status, 1) << "two files with one key";
  EXPECT_FALSE(fs::exists(dir / "L.pcl"));
  const CliRun missing = Pcllib({"create", (dir / "L.pcl").string(), (dir / "none.pcx").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_FALSE(fs::exists(dir / "L.pcl"));
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".L.pcl"), std::string::npos)
        << "no temporary file left";
}

TEST(PcllibCreate, NeverReplacesALibraryUnlessToldAndThenOnlyWhole) {
  dvtest::TempDir dir;
  const std::vector<std::uint8_t> pcx =
      pcllib::EncodePcx({8, 1, std::vector<std::uint8_t>(8, 1), {}});
  std::ofstream(dir / "a.pcx", std::ios::binary)
      .write(reinterpret_cast<const char*>(pcx.data()), std::streamsize(pcx.size()));
  // Not a library at all, just text whose survival is easy to check after each refused or failed
  // create.
  std::ofstream(dir / "Lib.pcl") << "precious";
  const CliRun refused = Pcllib({"create", (dir / "Lib.pcl").string(), (dir / "a.pcx").string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--force"), std::string::npos);
  EXPECT_EQ(Slurp(dir / "Lib.pcl"), "precious");
  // A failing create with --force still leaves it alone.
  EXPECT_EQ(Pcllib({"create", "--force", (dir / "Lib.pcl").string(), (dir / "a.pcx").string(),
                    (dir / "no.pcx").string()})
                .status,
            1);
  EXPECT_EQ(Slurp(dir / "Lib.pcl"), "precious");
  ASSERT_EQ(
      Pcllib({"create", "--force", (dir / "Lib.pcl").string(), (dir / "a.pcx").string()}).status,
      0);
  // Reading the file back shows that the text was replaced by a whole library with one entry, its
  // key in capitals and padded with blanks.
  const pcllib::Listing l = pcllib::ListLibrary(dir / "Lib.pcl");
  EXPECT_TRUE(l.complete);
  ASSERT_EQ(l.entries.size(), 1u);
  EXPECT_EQ(l.entries[0].key, "A       .PCX");
}

TEST(PcllibList, ShowsEachEntryAndWhyTheWalkStops) {
  dvtest::TempDir dir;
  const auto a = pcllib::EncodePcx({37, 12, std::vector<std::uint8_t>(37 * 12, 3), {}});
  pcllib::WriteLibrary(dir / "Lib.pcl", {{"HEARTFC1.PCX", a}, {"FACE    .PCX", a}});
  const CliRun ok = Pcllib({"list", (dir / "Lib.pcl").string()});
  EXPECT_EQ(ok.status, 0);
  EXPECT_NE(ok.out.find("HEARTFC1.PCX"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("FACE    .PCX"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("37 x 12, 1 bit x 4 planes"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find(std::to_string(a.size()) + " bytes"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("the end of the file, after 2 entries"), std::string::npos) << ok.out;

  // Damage the second entry's marker.
  std::string bytes = Slurp(dir / "Lib.pcl");
  // The first picture's data starts at byte 122 + 84 = 206, so the byte right after its a.size()
  // bytes is where the second entry begins, with its marker.
  bytes[122 + 84 + a.size()] = 0x07;
  std::ofstream(dir / "Bad.pcl", std::ios::binary) << bytes;
  const CliRun bad = Pcllib({"list", (dir / "Bad.pcl").string()});
  EXPECT_EQ(bad.status, 1);
  // The entry before the damage is still listed. The reason for the stop goes to the normal output
  // with the listing, while the exit status reports the failure.
  EXPECT_NE(bad.out.find("HEARTFC1.PCX"), std::string::npos);
  EXPECT_NE(bad.out.find("marker is 07h"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("status -13"), std::string::npos) << bad.out;

  // Cut inside the first picture.
  std::ofstream(dir / "Cut.pcl", std::ios::binary) << bytes.substr(0, 122 + 84 + 50);
  // The cut falls 50 bytes into the picture, inside its 128-byte PCX header and well before the
  // damaged marker, so only the missing data can stop this walk.
  const CliRun cut = Pcllib({"list", (dir / "Cut.pcl").string()});
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.out.find("runs past the end of the file"), std::string::npos) << cut.out;

  std::ofstream(dir / "Not.pcl") << "hello";
  const CliRun notLib = Pcllib({"list", (dir / "Not.pcl").string()});
  EXPECT_EQ(notLib.status, 1);
  EXPECT_NE(notLib.out.find("not a picture library"), std::string::npos) << notLib.out;
  EXPECT_EQ(Pcllib({"list", (dir / "None.pcl").string()}).status, 1);
}

TEST(PcllibExtract, GivesBackTheStoredBytes) {
  dvtest::TempDir dir;
  const auto a = pcllib::EncodePcx({9, 3, std::vector<std::uint8_t>(27, 2), {}});
  const auto b = pcllib::EncodePcx({5, 5, std::vector<std::uint8_t>(25, 7), {}});
  pcllib::WriteLibrary(dir / "Lib.pcl", {{"ONE     .PCX", a}, {"TWO     .PCX", b}});
  // Asks for the second entry, so the walk has to step over the first by its stored length.
  ASSERT_EQ(
      Pcllib({"extract", (dir / "Lib.pcl").string(), "two.pcx", (dir / "t.pcx").string()}).status,
      0);
  EXPECT_EQ(Slurp(dir / "t.pcx"), std::string(b.begin(), b.end()));
  EXPECT_EQ(
      Pcllib({"extract", (dir / "Lib.pcl").string(), "one.pcx", (dir / "t.pcx").string()}).status,
      1)
      << "an existing file is not replaced without --force";
  EXPECT_EQ(Slurp(dir / "t.pcx"), std::string(b.begin(), b.end()));
  const CliRun missing =
      Pcllib({"extract", (dir / "Lib.pcl").string(), "three.pcx", (dir / "x.pcx").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("-14"), std::string::npos) << missing.err;
  // A failed lookup must not leave an empty output file behind.
  EXPECT_FALSE(fs::exists(dir / "x.pcx"));

  // Without an output name: the stored name, without its blanks, in the current folder.
  const fs::path was = fs::current_path();
  // The current folder belongs to the whole process. It is put back before any expectation runs,
  // so that later tests don't start in a folder that is about to be removed.
  fs::current_path(dir.path());
  const CliRun plain = Pcllib({"extract", "Lib.pcl", "one.pcx"});
  fs::current_path(was);
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(Slurp(dir / "ONE.PCX"), std::string(a.begin(), a.end()));
}

TEST(PcllibCommandLine, EverySubcommandHasHelpAndWrongUseIsRefused) {
  for (const std::string sub : {"convert", "create", "list", "extract", "render"}) {
    const CliRun help = Pcllib({sub, "--help"});
    EXPECT_EQ(help.status, 0) << sub;
    EXPECT_NE(help.out.find(sub), std::string::npos) << sub << ": " << help.out;
  }
  const CliRun top = Pcllib({"--help"});
  EXPECT_EQ(top.status, 0);
  for (const std::string sub : {"convert", "create", "list", "extract", "render"})
    EXPECT_NE(top.out.find(sub), std::string::npos) << top.out;
  // Status 2 means the command line itself is wrong, and 1 that a well-formed command failed. None
  // of the files named in the next lines are made by this test, yet the answer must still be 2:
  // the arguments are judged before the files.
  EXPECT_EQ(Pcllib({}).status, 2);
  EXPECT_EQ(Pcllib({"convert", "a.png"}).status, 2);
  EXPECT_EQ(Pcllib({"convert", "a.png", "b.pcx", "--palette", "vga"}).status, 2);
  EXPECT_EQ(Pcllib({"render", "L.pcl", "A.PCX", "o.png", "--display", "3"}).status, 2);
  EXPECT_EQ(Pcllib({"frobnicate"}).status, 2);
  // Well-formed arguments with an input that can't be read: status 1, and the message has to name
  // the file.
  const CliRun noPng = Pcllib({"convert", "/nonexistent/a.png", "/nonexistent/b.pcx"});
  EXPECT_EQ(noPng.status, 1);
  EXPECT_NE(noPng.err.find("a.png"), std::string::npos) << noPng.err;
}

TEST(PcllibRender, ShowsThePictureAsEachLayoutWould) {
  dvtest::TempDir dir;
  const imaging::Image source = SixteenColours(48, 20, EgaColours());
  imaging::WritePng(dir / "in.png", source);
  ASSERT_EQ(
      Pcllib({"convert", (dir / "in.png").string(), (dir / "p.pcx").string(), "--palette", "ega"})
          .status,
      0);
  ASSERT_EQ(Pcllib({"create", (dir / "Lib.pcl").string(), (dir / "p.pcx").string()}).status, 0);
  // With true as the second option the frame is the layout's whole screen and not the 48 x 20
  // picture: 640 x 350 for display 5 and 320 x 200 for display 0. The round-trip test renders
  // without it and gets the picture's own size.
  const pc::IndexedFrame screen = pcllib::RenderPicture(dir / "Lib.pcl", "P.PCX", {5, true});
  EXPECT_EQ(screen.width, 640);
  EXPECT_EQ(screen.height, 350);
  const pc::IndexedFrame cga = pcllib::RenderPicture(dir / "Lib.pcl", "P.PCX", {0, true});
  EXPECT_EQ(cga.width, 320);
  EXPECT_EQ(cga.height, 200);
  // Called directly, a key that isn't in the library is reported by an exception, not by an empty
  // frame.
  EXPECT_THROW(pcllib::RenderPicture(dir / "Lib.pcl", "Q.PCX", {}), pcllib::LibraryError);
}

}  // namespace
