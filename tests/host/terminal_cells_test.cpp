// The emulated screen as terminal cells: text cell for cell, graphics as half blocks, and the
// colours each kind of terminal gets.
#include <gtest/gtest.h>

#include "host/terminal/cells.h"
#include "runtime/fonts.h"

namespace {

using host::ColourDepth;
using host::TermCell;

TEST(TerminalCells, TextModeIsShownCellForCellInCodePage437) {
  pc::VideoAdapter video(pc::AdapterKind::Cga, runtime::LoadPcFonts());
  video.putChar(0, 0, 201, 0x1E);    // ╔, yellow on blue
  video.putChar(0, 79, 187, 0x07);   // ╗
  video.putChar(24, 79, 188, 0x8C);  // ╝, blinking light red on black
  video.putChar(10, 30, 176, 0x70);  // ░, black on grey
  video.putChar(12, 5, 1, 0x07);     // ☺
  const host::TermPicture p = host::ComposeTerminalPicture(video);
  ASSERT_EQ(p.rows, 25);
  ASSERT_EQ(p.columns, 80);
  EXPECT_FALSE(p.graphics);
  EXPECT_EQ(p.at(0, 0).ch, U'╔');
  EXPECT_EQ(p.at(0, 0).fgIndex, 14);
  EXPECT_EQ(p.at(0, 0).bgIndex, 1);
  EXPECT_FALSE(p.at(0, 0).blink);
  EXPECT_EQ(p.at(0, 79).ch, U'╗');
  EXPECT_EQ(p.at(24, 79).ch, U'╝');
  EXPECT_EQ(p.at(24, 79).fgIndex, 12);
  EXPECT_EQ(p.at(24, 79).bgIndex, 0);
  EXPECT_TRUE(p.at(24, 79).blink);
  EXPECT_EQ(p.at(10, 30).ch, U'░');
  EXPECT_EQ(p.at(10, 30).fgIndex, 0);
  EXPECT_EQ(p.at(10, 30).bgIndex, 7);
  EXPECT_EQ(p.at(12, 5).ch, U'☺');
  EXPECT_EQ(p.at(5, 5).ch, U' ');  // never written
}

TEST(TerminalCells, GraphicsAreHalfBlocksWithTheColoursOfEachHalfAndTextStaysText) {
  pc::VideoAdapter video(pc::AdapterKind::Cga, runtime::LoadPcFonts());
  ASSERT_TRUE(video.setMode(pc::kModeCga320));
  // Cell (row 2, column 10) covers pixels x 40-43, y 16-23: its upper half colour 1, its lower
  // half colour 2.
  for (int y = 16; y < 24; ++y)
    for (int x = 40; x < 44; ++x) video.setPixel(x, y, y < 20 ? 1 : 2);
  // Cell (row 3, column 11): half of its upper half colour 3, the rest background.
  for (int y = 24; y < 28; ++y)
    for (int x = 44; x < 46; ++x) video.setPixel(x, y, 3);
  video.putChar(19, 22, 'T', 0x03);
  const host::TermPicture p = host::ComposeTerminalPicture(video);
  ASSERT_TRUE(p.graphics);
  ASSERT_EQ(p.rows, 25);
  const TermCell& block = p.at(2, 10);
  EXPECT_EQ(block.ch, host::kUpperHalfBlock);
  EXPECT_EQ(block.fg, video.colour(1));
  EXPECT_EQ(block.bg, video.colour(2));
  EXPECT_EQ(block.fgIndex, host::NearestPcColour(video.colour(1)));
  EXPECT_EQ(block.bgIndex, host::NearestPcColour(video.colour(2)));
  // Half covered: the mean colour in true colour; the colour covering most for 16 colours
  // (a tie keeps the first seen, the background at the cell's corner).
  const TermCell& half = p.at(3, 11);
  const pc::Rgb c3 = video.colour(3), c0 = video.colour(0);
  EXPECT_NEAR(half.fg.r, (c3.r + c0.r) / 2.0, 1.0);
  EXPECT_NEAR(half.fg.g, (c3.g + c0.g) / 2.0, 1.0);
  EXPECT_NEAR(half.fg.b, (c3.b + c0.b) / 2.0, 1.0);
  EXPECT_EQ(half.bg, c0);
  // A caption the console wrote is a character, in its own colour on the background.
  const TermCell& text = p.at(19, 22);
  EXPECT_EQ(text.ch, U'T');
  EXPECT_EQ(text.fg, video.colour(3));
  EXPECT_EQ(text.bg, video.colour(0));
}

TEST(TerminalColours, DepthComesFromColortermElseTerminfo) {
  struct Case {
    int colours;
    const char* colorterm;
    ColourDepth depth;
  };
  const Case cases[] = {
      {256, "truecolor", ColourDepth::TrueColour},
      {8, "24bit", ColourDepth::TrueColour},
      {256, nullptr, ColourDepth::Palette256},
      {256, "yes", ColourDepth::Palette256},
      {16, nullptr, ColourDepth::Sixteen},
      {88, nullptr, ColourDepth::Sixteen},
      {8, nullptr, ColourDepth::Eight},
      {0, nullptr, ColourDepth::Mono},
      {-1, "", ColourDepth::Mono},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::DetectColourDepth(c.colours, c.colorterm), c.depth)
        << c.colours << " " << (c.colorterm ? c.colorterm : "(none)");
  }
}

TEST(TerminalColours, NearestColoursOfThe256AndThe16) {
  struct Case {
    pc::Rgb rgb;
    int xterm;
    int pc;
  };
  const Case cases[] = {
      {{0, 0, 0}, 16, 0},       {{255, 255, 255}, 231, 15}, {{255, 0, 0}, 196, 4},
      {{170, 85, 0}, 130, 6},   {{0, 0, 170}, 19, 1},       {{120, 120, 120}, 243, 8},
      {{85, 255, 255}, 87, 11}, {{170, 170, 170}, 248, 7},  {{8, 8, 8}, 232, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::NearestXterm256(c.rgb), c.xterm)
        << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
    EXPECT_EQ(host::NearestPcColour(c.rgb), c.pc)
        << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
  }
}

TEST(TerminalColours, EscapesForEachDepth) {
  TermCell cell;
  cell.fg = {255, 85, 85};
  cell.bg = {0, 0, 170};
  cell.fgIndex = 12;  // light red
  cell.bgIndex = 1;   // blue
  EXPECT_EQ(host::ColourEscape(cell, ColourDepth::TrueColour),
            "\033[38;2;255;85;85m\033[48;2;0;0;170m");
  EXPECT_EQ(host::ColourEscape(cell, ColourDepth::Palette256), "\033[38;5;203m\033[48;5;19m");
  EXPECT_EQ(host::ColourEscape(cell, ColourDepth::Sixteen), "\033[91m\033[44m");
  EXPECT_EQ(host::ColourEscape(cell, ColourDepth::Eight), "\033[1m\033[31m\033[44m");
  EXPECT_EQ(host::ColourEscape(cell, ColourDepth::Mono), "");
  cell.fgIndex = 6;  // brown: the dark yellow of ANSI, not bold
  EXPECT_EQ(host::ColourEscape(cell, ColourDepth::Eight), "\033[22m\033[33m\033[44m");
}

}  // namespace
