// ShowLibraryPicture: where pictures land, what they leave alone, and how the streamed
// decoding copes with chunk ends, early ends and headers that claim too much.
#include <gtest/gtest.h>

#include <set>

#include "kit_stage.h"
#include "pc/cga.h"

namespace {

using kittest::Bytes;
using kittest::Entry;
using kittest::HeaderFields;
using kittest::Join;
using kittest::KitStage;
using kittest::LibraryHeader;

constexpr int kBackground = 9;

// The picture's pixels must sit at (left, y) exactly and every pixel around them must keep
// the background.
void ExpectDrawnAt(KitStage& st, int left, int y, int width, int height,
                   const std::vector<std::uint8_t>& pixels, const std::string& what) {
  int wrong = 0;
  const int screenW = st.video().pixelWidth(), screenH = st.video().pixelHeight();
  for (int sy = std::max(0, y - 2); sy < std::min(screenH, y + height + 2); ++sy) {
    for (int sx = std::max(0, left - 16); sx < std::min(screenW, left + width + 16); ++sx) {
      const bool inside = sx >= left && sx < left + width && sy >= y && sy < y + height;
      const int expected =
          inside ? pixels[std::size_t(sy - y) * std::size_t(width) + std::size_t(sx - left)]
                 : kBackground;
      if (st.video().pixel(sx, sy) != expected && ++wrong <= 5) {
        ADD_FAILURE() << what << ": pixel (" << sx << ", " << sy << ") is "
                      << st.video().pixel(sx, sy) << ", expected " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

TEST(ShowLibraryPicture, LandsAtTheLeftEdgeRoundedDownAndMasksTheLastByte) {
  struct Case {
    int x, left, width;
  };
  // The gallery's three positions, the landscape position and the portrait position, with
  // widths that end inside a byte (37, 44, 1) and on a byte boundary (64).
  const std::vector<Case> cases = {{330, 328, 37}, {190, 184, 44}, {50, 48, 37},   {150, 144, 44},
                                   {200, 200, 37}, {150, 144, 1},  {330, 328, 64}, {7, 0, 44}};
  for (const auto& c : cases) {
    for (int display : {7, 5}) {
      KitStage st(display == 7 ? pc::AdapterKind::Vga : pc::AdapterKind::Ega);
      const int height = 23;
      const auto pixels = kittest::Pattern(c.width, height, unsigned(c.x));
      st.library(
          Join({LibraryHeader(), Entry("PIC     .PCX", kittest::Pcx(c.width, height, pixels))}),
          "Lib.pcl");
      st.display(display);
      st.paint(kBackground);
      const int y = display == 7 ? 120 : 87;
      ASSERT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "pic.pcx", std::int16_t(c.x),
                                        std::int16_t(y), 0),
                0);
      ExpectDrawnAt(st, c.left, y, c.width, height, pixels,
                    "x " + std::to_string(c.x) + " width " + std::to_string(c.width) + " display " +
                        std::to_string(display));
    }
  }
}

TEST(ShowLibraryPicture, ALineLongerThanTheRestOfItsRowRunsOnIntoTheNextRow) {
  // 64 pixels (8 bytes a plane line) at x = 600: bytes 75 to 79 of each screen row take the
  // first 40 pixels, bytes 0 to 2 of the next row the last 24. Nothing is clipped at the side.
  for (int display : {7, 5}) {
    KitStage st(display == 7 ? pc::AdapterKind::Vga : pc::AdapterKind::Ega);
    const int w = 64, h = 3, y = 50;
    const auto pixels = kittest::Pattern(w, h, 5);
    st.library(Join({LibraryHeader(), Entry("WIDE    .PCX", kittest::Pcx(w, h, pixels))}),
               "Lib.pcl");
    st.display(display);
    st.paint(kBackground);
    ASSERT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "wide.pcx", 600, std::int16_t(y), 0), 0);
    int wrong = 0;
    for (int row = 0; row < h; ++row)
      for (int i = 0; i < w; ++i) {
        const int sx = i < 40 ? 600 + i : i - 40, sy = i < 40 ? y + row : y + row + 1;
        if (st.video().pixel(sx, sy) != pixels[std::size_t(row * w + i)]) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << display;
    EXPECT_EQ(st.video().pixel(0, y), kBackground) << "the first row's start stays as it was";
    EXPECT_EQ(st.video().pixel(24, y + h), kBackground) << "right of the last row's spill";
    EXPECT_EQ(st.video().pixel(599, y + 1), kBackground);
  }
}

TEST(ShowLibraryPicture, RecordsEachPictureWithItsStatus) {
  KitStage st;
  st.library(Join({LibraryHeader(), Entry("PIC     .PCX", kittest::Pcx(8, 2, Bytes(16, 3)))}),
             "Lib.pcl");
  st.display(7);
  ASSERT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "pic.pcx", 150, 48, 0), 0);
  ASSERT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "gone.pcx", 200, 28, 0), kit::kNotFound);
  const auto events = st.eventsNamed("picture");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].text("name"), "pic.pcx");
  EXPECT_EQ(events[0].integer("x"), 150);
  EXPECT_EQ(events[0].integer("y"), 48);
  EXPECT_EQ(events[0].integer("status"), 0);
  EXPECT_EQ(events[1].text("name"), "gone.pcx");
  EXPECT_EQ(events[1].integer("status"), kit::kNotFound);
}

TEST(ShowLibraryPicture, NeedsADisplayAndItsMode) {
  KitStage st;
  st.library(Join({LibraryHeader(), Entry("PIC     .PCX", kittest::Pcx(8, 2, Bytes(16, 3)))}),
             "Lib.pcl");
  EXPECT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "pic.pcx", 0, 0, 0), kit::kNoDisplay);
  ASSERT_EQ(kit::SetDisplay(st.kit, 7), 0);
  EXPECT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "pic.pcx", 0, 0, 0), kit::kWrongMode)
      << "the text screen is not the display's mode";
  st.rt.SetScreenMode(9);  // 640 x 350: mode 10h, not 12h
  EXPECT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "pic.pcx", 0, 0, 0), kit::kWrongMode);
  ASSERT_EQ(kit::SetDisplay(st.kit, 5), 0);
  EXPECT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "pic.pcx", 0, 0, 0), 0);
}

TEST(ShowLibraryPicture, CgaWritesEachPlaneLineAsOneRowFromByteXDividedByFour) {
  KitStage st(pc::AdapterKind::Cga);
  // 2 bits a pixel, one plane, 3 bytes a line: 12 pixels, 2 rows.
  HeaderFields f;
  f.bitsPerPixel = 2;
  f.planes = 1;
  f.xMax = 11;
  f.yMax = 1;
  f.bytesPerLine = 3;
  const Bytes raw = {0x1B, 0xE4, 0xFF, 0x00, 0xC6, 0x39};
  Bytes data = kittest::PcxHeader(f);
  for (std::uint8_t b : raw) data.insert(data.end(), {0xC1, b});
  st.library(Join({LibraryHeader(), Entry("CGA     .PCX", data)}), "Lib.pcl");
  st.display(0);
  ASSERT_EQ(st.video().mode(), pc::kModeCga320);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) st.video().setPixel(x, y, 2);
  ASSERT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "cga.pcx", 61, 51, 0), 0);
  // x = 61: byte 15, pixel 60. Rows 51 (odd, from 2000h) and 52 (even).
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 12; ++i) {
      const std::uint8_t byte = raw[std::size_t(row * 3 + i / 4)];
      const int expected = (byte >> (6 - 2 * (i % 4))) & 3;
      EXPECT_EQ(st.video().pixel(60 + i, 51 + row), expected) << row << "," << i;
    }
    EXPECT_EQ(st.video().pixel(59, 51 + row), 2);
    EXPECT_EQ(st.video().pixel(72, 51 + row), 2);
  }
  EXPECT_EQ(st.video().cgaByte(pc::cgaRowOffset(51) + 15), 0x1B);
  EXPECT_EQ(st.video().cgaByte(pc::cgaRowOffset(52) + 15), 0x00);
}

// A picture as pcllib convert --cga writes it: shown in mode 04h in the colours it asks for,
// each pixel the value it was given; its line's padding pixels are written too, since the
// four-colour display writes whole plane lines.
TEST(ShowLibraryPicture, ACgaPictureShowsAsDrawnInTheColoursItAsksFor) {
  KitStage st(pc::AdapterKind::Cga);
  pcllib::IndexedImage image;
  image.width = 6;  // 12 bits: 2 bytes a line, the last 2 pixels of each line padding
  image.height = 3;
  image.pixels = {0, 1, 2, 3, 3, 2,  //
                  1, 1, 0, 0, 2, 2,  //
                  3, 0, 3, 0, 3, 1};
  const kit::CgaPaletteChoice asked{0, true, 1};  // light green, light red, yellow on blue
  const Bytes data = pcllib::EncodeCgaPcx(image, asked);
  st.library(Join({LibraryHeader(), Entry("HEARTFC1.PCX", data)}), "Lib.pcl");
  st.display(0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) st.video().setPixel(x, y, 2);

  kit::PaletteWords palette{};
  ASSERT_EQ(kit::ReadLibraryPalette(st.kit, 0, "Lib.pcl", "heartfc1.pcx", palette), 0);
  ASSERT_EQ(kit::ApplyPalette(st.kit, palette), 0);
  ASSERT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "heartfc1.pcx", 50, 50, 0), 0);

  EXPECT_EQ(st.video().cgaPalette(), 0);
  EXPECT_EQ(st.video().cgaBackground(), 0x11);
  const std::array<pc::Rgb, 4> shows = {pc::kPcColours[1], pc::kPcColours[10], pc::kPcColours[12],
                                        pc::kPcColours[14]};
  // x = 50: byte 12, pixel 48; rows 50, 51 and 52 lie in both banks.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int want = x < 6 ? image.pixels[std::size_t(y * 6 + x)] : 0;
      EXPECT_EQ(st.video().pixel(48 + x, 50 + y), want) << x << "," << y;
      EXPECT_EQ(st.video().colour(st.video().pixel(48 + x, 50 + y)), shows[std::size_t(want)])
          << x << "," << y;
    }
    EXPECT_EQ(st.video().pixel(47, 50 + y), 2);
    EXPECT_EQ(st.video().pixel(56, 50 + y), 2);
  }
  EXPECT_EQ(st.video().pixel(48, 53), 2);
}

TEST(ShowLibraryPicture, DrawsOverWhatIsThereWithoutClearing) {
  KitStage st;
  st.library(Join({LibraryHeader(), Entry("A       .PCX", kittest::Pcx(16, 4, Bytes(64, 1))),
                   Entry("B       .PCX", kittest::Pcx(16, 4, Bytes(64, 2)))}),
             "Lib.pcl");
  st.display(7);
  ASSERT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "a.pcx", 0, 0, 0), 0);
  ASSERT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "b.pcx", 8, 2, 0), 0);
  EXPECT_EQ(st.video().pixel(0, 0), 1);
  EXPECT_EQ(st.video().pixel(7, 3), 1);
  EXPECT_EQ(st.video().pixel(8, 2), 2);
  EXPECT_EQ(st.video().pixel(23, 5), 2);
  EXPECT_EQ(st.video().pixel(24, 5), 0);
}

// Image data built by hand so that the two bytes of a run fall at a chosen place: literal
// bytes up to `at`, a run of 0xFF there (its value byte would read as a count on its own),
// then literals to the end. Returns the data and the plane bytes it stands for.
std::pair<Bytes, Bytes> RunAt(std::size_t at, std::size_t decodedTotal) {
  Bytes data, decoded;
  while (data.size() < at) {
    const auto v = std::uint8_t(data.size() % 0xBF);
    data.push_back(v);
    decoded.push_back(v);
  }
  data.insert(data.end(), {0xC5, 0xFF});
  decoded.insert(decoded.end(), 5, 0xFF);
  while (decoded.size() < decodedTotal) {
    const auto v = std::uint8_t((decoded.size() * 7) % 0xBF);
    data.push_back(v);
    decoded.push_back(v);
  }
  return {data, decoded};
}

TEST(ShowLibraryPicture, ARunAcrossAChunkEndStaysWhole) {
  // 640 pixels: 80 bytes a plane line, 320 a row; 10 rows. The image data starts after the
  // 128-byte header; chunks of 1000 bytes follow from there.
  HeaderFields f;
  f.xMax = 639;
  f.yMax = 9;
  f.bytesPerLine = 80;
  for (std::size_t at : {997u, 998u, 999u, 1000u, 1998u, 1999u}) {
    KitStage st;
    auto [data, decoded] = RunAt(at, 3200);
    st.library(Join({LibraryHeader(), Entry("RUN     .PCX", Join({kittest::PcxHeader(f), data}))}),
               "Lib.pcl");
    st.display(7);
    ASSERT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "run.pcx", 0, 0, 0), 0) << at;
    int wrong = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      const int row = int(i / 320), plane = int(i % 320 / 80), col = int(i % 80);
      if (st.video().planeByte(plane, std::size_t(row * 80 + col)) != decoded[i]) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "run at " << at;
  }
}

TEST(ShowLibraryPicture, DataEndingEarlyKeepsTheRowsSoFar) {
  KitStage st;
  const int w = 40, h = 10;
  const auto pixels = kittest::Pattern(w, h);
  // Whole rows of 4 plane lines of 6 bytes, each byte stored as a run of one: cut after 4 rows
  // and a half.
  HeaderFields f;
  f.xMax = w - 1;
  f.yMax = h - 1;
  f.bytesPerLine = 6;
  Bytes data = kittest::PcxHeader(f);
  for (int y = 0; y < h; ++y)
    for (int plane = 0; plane < 4; ++plane)
      for (int b = 0; b < 6; ++b) {
        std::uint8_t v = 0;
        for (int bit = 0; bit < 8; ++bit) {
          const int x = b * 8 + bit;
          if (x < w && (pixels[std::size_t(y * w + x)] >> plane & 1))
            v |= std::uint8_t(0x80 >> bit);
        }
        data.insert(data.end(), {0xC1, v});
      }
  const std::size_t rowBytes = 4 * 6 * 2;
  data.resize(128 + 4 * rowBytes + 1);  // ends inside a run: a count without its value
  st.library(Join({LibraryHeader(), Entry("CUT     .PCX", data)}), "Lib.pcl");
  st.display(7);
  st.paint(kBackground);
  EXPECT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "cut.pcx", 16, 100, 0), kit::kReadFailed);
  ExpectDrawnAt(st, 16, 100, w, 4,
                std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 4 * w),
                "the four whole rows");
}

// The data ends inside a plane line: every line before it stays drawn, in the order drawn
// (long lines run on over the next row's start), and the line it ends in is not drawn at all,
// whether the data ends among its bytes, at a run without its value or after runs of none,
// and whether bytes of C0h (the code of a run of none) stand as the values of runs among them.
// A line whose data ends in its padding, past the picture's width, is drawn. Where the width
// ends inside a byte, that byte of every line drawn keeps the pixels right of the picture.
TEST(ShowLibraryPicture, DataEndingInsideAPlaneLineLeavesThatLineAsItWas) {
  struct Case {
    std::string what;
    int width;  // pixels
    int plane;  // the plane line the data ends in, of row `row`
    int have;   // bytes of that line there are
    bool runWithoutValue;
    int emptyRuns = 0;  // runs of none (C0h) after those bytes, before the data ends
    // Every byte of row r is C0h + r, stored as a run of one (C1h, the byte), not 10h + r
    // stored as itself; the runs of none then have the value C5h.
    bool asRuns = false;
    int row = 4;
    int lineBytes = 0;  // the header's bytes a line; 0: the bytes the width takes
  };
  const std::vector<Case> cases = {
      {"first plane line, a few bytes in", 48, 0, 3, false},
      {"third plane line, its last byte missing", 48, 2, 5, false},
      {"second plane line, a count without its value", 48, 1, 2, true},
      {"a line longer than its row, a few bytes in", 1104, 1, 7, false},
      {"a line longer than its row, its last byte missing", 1104, 3, 137, true},
      {"runs of none, then the end", 48, 2, 1, false, 40},
      {"runs of C0h and up, its last byte missing", 48, 2, 5, false, 0, true},
      {"runs of C0h and up, a count without its value", 48, 3, 1, true, 0, true},
      {"runs of C0h and up, runs of none, then the end", 48, 1, 4, false, 40, true},
      {"runs of C0h and up, runs of none, a count without its value", 48, 0, 0, true, 3, true},
      {"a width inside a byte, a few bytes in", 45, 1, 3, false},
      {"a width inside a byte, the masked byte missing", 45, 3, 5, false},
      {"a width inside a byte, far down the picture", 45, 2, 4, false, 0, false, 43},
      {"a width inside a byte, runs of C0h and up", 45, 1, 2, true, 0, true, 37},
      {"padding past the width, the data ending in it", 45, 2, 7, false, 0, false, 4, 8},
      {"padding past the width, far down, at a count", 45, 3, 6, true, 0, false, 40, 8},
      {"a masked line longer than its row, a few bytes in", 700, 2, 30, false},
      {"a masked line longer than its row, its masked byte missing", 700, 0, 87, false, 0, false,
       38},
  };
  for (const auto& c : cases) {
    const int needed = (c.width + 7) / 8;
    const int lineBytes = c.lineBytes ? c.lineBytes : needed;
    const int rows = 50;
    HeaderFields f;
    f.xMax = c.width - 1;
    f.yMax = rows - 1;
    f.bytesPerLine = lineBytes;
    const int base = c.asRuns ? 0xC0 : 0x10;
    const std::size_t stored = c.asRuns ? 2 : 1;  // bytes of data a byte of a line takes
    Bytes data = kittest::PcxHeader(f);
    for (int row = 0; row < rows; ++row)
      for (int b = 0; b < 4 * lineBytes; ++b) {
        if (c.asRuns) data.push_back(0xC1);
        data.push_back(std::uint8_t(base + row % 32));
      }
    const int before = 4 * c.row + c.plane;  // whole lines before the cut
    data.resize(128 + stored * std::size_t(before * lineBytes + c.have));
    for (int n = 0; n < c.emptyRuns; ++n)
      data.insert(data.end(), {0xC0, std::uint8_t(c.asRuns ? 0xC5 : 0x2A)});
    if (c.runWithoutValue) data.push_back(0xC3);

    KitStage st;
    st.library(Join({LibraryHeader(), Entry("CUT     .PCX", data)}), "Lib.pcl");
    st.display(7);
    st.paint(kBackground);
    // The planes as they were, then every line drawn over them in turn: the whole lines before
    // the cut, and the line cut in its padding.
    std::array<std::vector<std::uint8_t>, 4> expected;
    for (int plane = 0; plane < 4; ++plane)
      for (std::size_t at = 0; at < 480 * 80; ++at)
        expected[std::size_t(plane)].push_back(st.video().planeByte(plane, at));
    const std::uint8_t mask = c.width % 8 ? std::uint8_t(0xFF << (8 - c.width % 8)) : 0xFF;
    const int drawn = before + (c.have >= needed ? 1 : 0);
    for (int line = 0; line < drawn; ++line)
      for (int b = 0; b < needed; ++b) {
        std::uint8_t& byte = expected[std::size_t(line % 4)][std::size_t(line / 4 * 80 + b)];
        const std::uint8_t value = std::uint8_t(base + line / 4 % 32);
        byte = b == needed - 1 ? std::uint8_t((byte & ~mask) | (value & mask)) : value;
      }

    EXPECT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "cut.pcx", 0, 0, 0), kit::kReadFailed)
        << c.what;
    int wrong = 0;
    for (int plane = 0; plane < 4; ++plane)
      for (std::size_t at = 0; at < 480 * 80; ++at)
        if (st.video().planeByte(plane, at) != expected[std::size_t(plane)][at] && ++wrong <= 3)
          ADD_FAILURE() << c.what << ": plane " << plane << " byte " << at << " is "
                        << int(st.video().planeByte(plane, at)) << ", expected "
                        << int(expected[std::size_t(plane)][at]);
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

TEST(ShowLibraryPicture, RowsBelowTheScreenAreNeitherShownNorDecoded) {
  KitStage st;
  const int w = 16, h = 20;
  const auto pixels = kittest::Pattern(w, h);
  Bytes data = kittest::Pcx(w, h, pixels);
  st.library(Join({LibraryHeader(), Entry("LOW     .PCX", data)}), "Lib.pcl");
  // The same picture with its data cut after its first 10 rows: still done at y = 470.
  data.resize(128 + 10 * 4 * 2 * 2);  // 2 bytes a plane line, at most 2 bytes each encoded
  st.library(Join({LibraryHeader(), Entry("LOW     .PCX", data)}), "Cut.pcl");
  st.display(7);
  st.paint(kBackground);
  ASSERT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "low.pcx", 0, 470, 0), 0);
  ExpectDrawnAt(st, 0, 470, w, 10, pixels, "the visible rows");
  for (int y = 0; y < 12; ++y)
    EXPECT_EQ(st.video().pixel(3, y), kBackground) << "no wrap to the top";
  EXPECT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "low.pcx", 0, 480, 0), 0);
  EXPECT_EQ(kit::ShowLibraryPicture(st.kit, "Cut.pcl", "low.pcx", 0, 470, 0), 0);
}

// Headers that claim too much or too little: each gives a status, writes nothing outside
// the rows and bytes it may touch, and ends.
TEST(ShowLibraryPicture, BadHeadersStayInsideTheirRowsAndEnd) {
  struct Case {
    std::string what;
    HeaderFields header;
    Bytes data;
    int x, y;
    std::int16_t status;
  };
  auto runs = [](std::size_t n, std::uint8_t v) {
    Bytes b;
    for (std::size_t i = 0; i < n; i += 63)
      b.insert(b.end(), {std::uint8_t(0xC0 | std::min<std::size_t>(63, n - i)), v});
    return b;
  };
  const std::vector<Case> cases = {
      {"zero width", {1, 10, 0, 9, 3, 4, 2}, runs(32, 0xFF), 100, 100, 0},
      {"huge width", {1, 0, 0, 65535, 1, 4, 100}, runs(800, 0xFF), 320, 100, 0},
      {"huge height, little data",
       {1, 0, 0, 15, 65535, 4, 2},
       runs(80, 0xFF),
       0,
       100,
       kit::kReadFailed},
      {"huge height, data for the screen",
       {1, 0, 0, 15, 65535, 4, 2},
       runs(480 * 8, 0xFF),
       0,
       0,
       0},
      {"no bytes per line", {1, 0, 0, 639, 65535, 4, 0}, {}, 0, 0, 0},
      {"huge bytes per line",
       {1, 0, 0, 15, 3, 4, 65535},
       runs(5000, 0xFF),
       0,
       100,
       kit::kReadFailed},
      {"no bits per pixel", {0, 0, 0, 15, 3, 4, 2}, runs(32, 0xFF), 0, 100, 0},
      {"huge bits per pixel", {255, 0, 0, 15, 3, 4, 2}, runs(32, 0xFF), 0, 100, 0},
      {"no image data", {1, 0, 0, 15, 3, 4, 2}, {}, 0, 100, kit::kReadFailed},
      {"a run without its value", {1, 0, 0, 15, 3, 4, 2}, {0xC5}, 0, 100, kit::kReadFailed},
      {"xMax below xMin, yMax below yMin", {1, 5, 5, 0, 0, 4, 2}, runs(32, 0xFF), 0, 100, 0},
      {"above and left of the screen", {1, 0, 0, 31, 9, 4, 4}, runs(160, 0xFF), -20, -5, 0},
      {"far right of the screen", {1, 0, 0, 31, 9, 4, 4}, runs(160, 0xFF), 32000, 100, 0},
      {"run counts of zero",
       {1, 0, 0, 15, 0, 4, 2},
       Join({Bytes(50, 0xC0), runs(8, 0xFF)}),
       0,
       100,
       0},
  };
  for (const auto& c : cases) {
    KitStage st;
    st.library(Join({LibraryHeader(),
                     Entry("BAD     .PCX", Join({kittest::PcxHeader(c.header), c.data}))}),
               "Lib.pcl");
    st.display(7);
    st.paint(kBackground);
    EXPECT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "bad.pcx", std::int16_t(c.x),
                                      std::int16_t(c.y), 0),
              c.status)
        << c.what;
    // Only the memory each visible row's plane lines write may have changed: from x's byte of
    // the row on, as many bytes as the width needs (at most the line's length), running on
    // into the rows below where the line is longer than the rest of its screen row.
    const int height = c.header.yMax - c.header.yMin + 1;
    const long long width = c.header.xMax - c.header.xMin + 1;
    const long long written = std::min<long long>(
        (std::max(width, 0LL) * c.header.bitsPerPixel + 7) / 8, c.header.bytesPerLine);
    const long long firstByte = c.x >= 0 ? c.x / 8 : (c.x - 7) / 8;
    auto mayChange = [&](long long offset) {
      for (int row = std::max(c.y, 0); row < std::min(c.y + height, 480); ++row) {
        const long long from = row * 80LL + firstByte;
        if (offset >= from && offset < from + written) return true;
      }
      return false;
    };
    int outside = 0;
    for (int sy = 0; sy < 480; ++sy)
      for (int sx = 0; sx < 640; ++sx)
        if (st.video().pixel(sx, sy) != kBackground && !mayChange(sy * 80LL + sx / 8)) ++outside;
    EXPECT_EQ(outside, 0) << c.what;
  }
}

TEST(ShowLibraryPicture, PagesBeyondTheFirstDoNotTouchTheShownPage) {
  KitStage st(pc::AdapterKind::Ega);
  st.library(Join({LibraryHeader(), Entry("P       .PCX", kittest::Pcx(16, 4, Bytes(64, 15)))}),
             "Lib.pcl");
  st.display(5);
  ASSERT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "p.pcx", 0, 0, 1), 0);
  EXPECT_EQ(st.video().pixel(0, 0), 0);
  EXPECT_EQ(st.video().planeByte(0, 0x8000), 0xFF) << "page 1 starts at 8000h";
  EXPECT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "p.pcx", 0, 0, -1), 0);
  EXPECT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", "p.pcx", 0, 0, 32767), 0);
  EXPECT_EQ(st.video().pixel(0, 0), 0);
}

}  // namespace
