/*
 * Turns the emulated PC screen into a grid of terminal cells, and a cell's colours into escape
 * sequences. ComposeTerminalPicture sizes the grid and fills it from the characters and attributes
 * in text mode, or from the rendered pixels in graphics modes. Each cell gets its colours twice,
 * as RGB and as PC colour numbers, so the grid does not depend on the terminal; ColourEscape picks
 * the pair that suits the depth found by DetectColourDepth.
 */
#include "host/terminal/cells.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pc/cp437.h"

namespace host {

ColourDepth DetectColourDepth(int terminfoColours, const char* colorterm) {
  // A matching COLORTERM value outranks the terminfo count, and a null pointer is allowed.
  // Otherwise the count is rounded down to a supported depth: 88 colours give Sixteen, and 0 or a
  // negative count gives Mono.
  if (colorterm &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourDepth::TrueColour;
  }
  if (terminfoColours >= 256) return ColourDepth::Palette256;
  if (terminfoColours >= 16) return ColourDepth::Sixteen;
  if (terminfoColours >= 8) return ColourDepth::Eight;
  return ColourDepth::Mono;
}

namespace {

int Distance(pc::Rgb a, pc::Rgb b) {
  const int dr = int(a.r) - int(b.r), dg = int(a.g) - int(b.g), db = int(a.b) - int(b.b);
  // Weighted towards green, as the eye sees differences.
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

bool IsBlankCharacter(std::uint8_t code) {
  return code == 0 || code == ' ' || code == 255;
}

// The colours of a block of the frame: the mean, and the one that covers the most pixels.
struct BlockColours {
  pc::Rgb mean;
  pc::Rgb most;
};

BlockColours Block(const pc::Frame& f, int x0, int x1, int y0, int y1) {
  std::array<pc::Rgb, 16> seen{};
  std::array<int, 16> counts{};
  int kinds = 0;
  long r = 0, g = 0, b = 0, n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const pc::Rgb c = f.at(x, y);
      r += c.r;
      g += c.g;
      b += c.b;
      ++n;
      int k = 0;
      while (k < kinds && !(seen[std::size_t(k)] == c)) ++k;
      // A new colour takes the next slot, and k already equals that slot, so the line below counts
      // it. Once 16 colours are known, further ones go into the mean but cannot become the most
      // frequent.
      if (k == kinds && kinds < 16) seen[std::size_t(kinds++)] = c;
      if (k < 16) ++counts[std::size_t(k)];
    }
  }
  BlockColours out;
  // A frame with fewer pixels than cells gives empty blocks; returning here avoids a division by
  // zero.
  if (n == 0) return out;
  // Adding n / 2 rounds to the nearest value: 0 and 255 average to 128, not 127.
  out.mean = {std::uint8_t((r + n / 2) / n), std::uint8_t((g + n / 2) / n),
              std::uint8_t((b + n / 2) / n)};
  int best = 0;
  for (int k = 1; k < kinds; ++k)
    if (counts[std::size_t(k)] > counts[std::size_t(best)]) best = k;
  out.most = seen[std::size_t(best)];
  return out;
}

}  // namespace

std::uint8_t NearestPcColour(pc::Rgb c) {
  // Only a strictly smaller distance replaces the best, so the lower colour number wins a tie.
  int best = 0;
  for (int i = 1; i < 16; ++i)
    if (Distance(c, pc::kPcColours[std::size_t(i)]) <
        Distance(c, pc::kPcColours[std::size_t(best)]))
      best = i;
  return std::uint8_t(best);
}

std::uint8_t NearestXterm256(pc::Rgb c) {
  static constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
  auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (std::abs(v - kLevels[std::size_t(i)]) < std::abs(v - kLevels[std::size_t(best)]))
        best = i;
    return best;
  };
  const int ri = level(c.r), gi = level(c.g), bi = level(c.b);
  const pc::Rgb cube{std::uint8_t(kLevels[std::size_t(ri)]), std::uint8_t(kLevels[std::size_t(gi)]),
                     std::uint8_t(kLevels[std::size_t(bi)])};
  // The grey ramp runs 8, 18, up to 238, and the + 5 rounds to the nearest step. For (100, 100,
  // 100) the step is (100 - 8 + 5) / 10 = 9, a grey of 98, which beats the cube's 95 and gives 232
  // + 9 = 241. Pure red is exact in the cube: 16 + 36 * 5 = 196.
  const int grey = std::clamp((int(c.r) + int(c.g) + int(c.b)) / 3, 0, 255);
  const int gi24 = std::clamp((grey - 8 + 5) / 10, 0, 23);
  const std::uint8_t gv = std::uint8_t(8 + 10 * gi24);
  const pc::Rgb greyRgb{gv, gv, gv};
  if (Distance(c, greyRgb) < Distance(c, cube)) return std::uint8_t(232 + gi24);
  return std::uint8_t(16 + 36 * ri + 6 * gi + bi);
}

int AnsiHue(int pcIndex) {
  // PC colours keep blue in the lowest bit and red in the third, ANSI the other way round, so 1
  // (blue) becomes 4. The mask drops the brightness bit, which ColourEscape handles itself.
  static constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[std::size_t(pcIndex & 7)];
}

namespace {

// Text mode: the adapter's own characters and attributes.
void ComposeTextCells(const pc::VideoAdapter& video, TermPicture& p) {
  for (int r = 0; r < p.rows; ++r) {
    for (int c = 0; c < p.columns; ++c) {
      TermCell& cell = p.cells[std::size_t(r) * std::size_t(p.columns) + std::size_t(c)];
      const std::uint8_t code = video.charAt(r, c);
      const std::uint8_t attr = video.attributeAt(r, c);
      cell.ch = pc::cp437ToUnicode(code);
      // The low four bits are the foreground, the next three the background and the top one
      // blinking: 0x9E is colour 14 on colour 1, blinking.
      cell.fgIndex = attr & 0x0F;
      cell.bgIndex = (attr >> 4) & 0x07;
      cell.blink = (attr & 0x80) != 0;
      cell.fg = video.colour(cell.fgIndex);
      cell.bg = video.colour(cell.bgIndex);
    }
  }
}

// The colour most of a block's pixels have apart from the background, or the background when
// every pixel has it.
pc::Rgb InkColour(const pc::Frame& f, int x0, int x1, int y0, int y1, pc::Rgb background) {
  pc::Rgb ink = background;
  int most = 0;
  std::array<pc::Rgb, 16> seen{};
  std::array<int, 16> counts{};
  int kinds = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const pc::Rgb px = f.at(x, y);
      if (px == background) continue;
      int k = 0;
      while (k < kinds && !(seen[std::size_t(k)] == px)) ++k;
      if (k == kinds && kinds < 16) seen[std::size_t(kinds++)] = px;
      // The leader changes only when a count passes the highest so far, so on a tie the colour
      // that got there first stays.
      if (k < 16 && ++counts[std::size_t(k)] > most) {
        most = counts[std::size_t(k)];
        ink = px;
      }
    }
  }
  return ink;
}

// Graphics modes: half blocks of the two halves' colours, or the character the console wrote.
void ComposeGraphicsCells(const pc::VideoAdapter& video, TermPicture& p) {
  const pc::Frame f = video.render();
  const pc::Rgb background = video.colour(0);
  for (int r = 0; r < p.rows; ++r) {
    const int y0 = r * f.height / p.rows, y2 = (r + 1) * f.height / p.rows;
    const int y1 = (y0 + y2) / 2;
    for (int c = 0; c < p.columns; ++c) {
      const int x0 = c * f.width / p.columns, x1 = (c + 1) * f.width / p.columns;
      TermCell& cell = p.cells[std::size_t(r) * std::size_t(p.columns) + std::size_t(c)];
      const std::uint8_t code = video.charAt(r, c);
      if (!IsBlankCharacter(code)) {
        // A character the console wrote: shown as that character, in the colour its pixels
        // have, on the background.
        pc::Rgb fg = InkColour(f, x0, x1, y0, y2, background);
        // No pixel differs from the background, so the character would be invisible; it gets
        // colour 3, the last of the four in CGA 320 mode, or 15 elsewhere.
        if (fg == background) fg = video.colour(video.mode() == pc::kModeCga320 ? 3 : 15);
        cell.ch = pc::cp437ToUnicode(code);
        cell.fg = fg;
        cell.bg = background;
        cell.fgIndex = NearestPcColour(fg);
        cell.bgIndex = NearestPcColour(background);
        continue;
      }
      const BlockColours top = Block(f, x0, x1, y0, y1);
      const BlockColours bottom = Block(f, x0, x1, y1, y2);
      // The glyph's foreground paints the upper half of the cell and its background the lower, so
      // one cell shows two blocks of pixels.
      cell.ch = kUpperHalfBlock;
      cell.fg = top.mean;
      cell.bg = bottom.mean;
      // The colour number comes from the most frequent colour, not the mean: black and white
      // pixels average to a grey that none of them has.
      cell.fgIndex = NearestPcColour(top.most);
      cell.bgIndex = NearestPcColour(bottom.most);
    }
  }
}

}  // namespace

TermPicture ComposeTerminalPicture(const pc::VideoAdapter& video) {
  TermPicture p;
  p.rows = video.textRows();
  p.columns = video.textColumns();
  // Must come before the composers, which index the cells by row * columns + column.
  p.cells.resize(std::size_t(p.rows) * std::size_t(p.columns));
  p.graphics = video.isGraphics();
  if (p.graphics) {
    ComposeGraphicsCells(video, p);
  } else {
    ComposeTextCells(video, p);
  }
  return p;
}

std::string ColourEscape(const TermCell& cell, ColourDepth depth) {
  char buf[64];
  switch (depth) {
    case ColourDepth::TrueColour:
      std::snprintf(buf, sizeof buf, "\033[38;2;%d;%d;%dm\033[48;2;%d;%d;%dm", cell.fg.r, cell.fg.g,
                    cell.fg.b, cell.bg.r, cell.bg.g, cell.bg.b);
      return buf;
    case ColourDepth::Palette256:
      std::snprintf(buf, sizeof buf, "\033[38;5;%dm\033[48;5;%dm", NearestXterm256(cell.fg),
                    NearestXterm256(cell.bg));
      return buf;
    case ColourDepth::Sixteen:
      // Bright colours use the 90 and 100 ranges: foreground 12 gives 90 + 1 = 91, background 1
      // gives 40 + 4 = 44.
      std::snprintf(buf, sizeof buf, "\033[%dm\033[%dm",
                    (cell.fgIndex & 8 ? 90 : 30) + AnsiHue(cell.fgIndex),
                    (cell.bgIndex & 8 ? 100 : 40) + AnsiHue(cell.bgIndex));
      return buf;
    case ColourDepth::Eight:
      // With eight colours a bright foreground is shown as bold, and 22 switches off the bold a
      // previous cell may have left on. A bright background loses its brightness.
      std::snprintf(buf, sizeof buf, "\033[%sm\033[%dm\033[%dm", cell.fgIndex & 8 ? "1" : "22",
                    30 + AnsiHue(cell.fgIndex), 40 + AnsiHue(cell.bgIndex));
      return buf;
    case ColourDepth::Mono:
      break;
  }
  return {};
}

}  // namespace host
