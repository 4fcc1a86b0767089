#pragma once
// The emulated screen as a terminal shows it: one terminal cell per character cell of the
// mode. Text mode cells are the adapter's own characters and attributes; a graphics mode cell
// is a half-block character whose upper and lower halves carry the colours of the two halves
// of the character cell, except where the console wrote a character, which stays readable as
// that character.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/video.h"

namespace host {

enum class ColourDepth { Mono, Eight, Sixteen, Palette256, TrueColour };

// What the terminal can show: true colour when COLORTERM says "truecolor" or "24bit", else
// what terminfo reports (256, 16 or 8 colours, or none).
ColourDepth DetectColourDepth(int terminfoColours, const char* colorterm);

struct TermCell {
  char32_t ch = U' ';
  pc::Rgb fg = pc::kPcColours[7];
  pc::Rgb bg = pc::kPcColours[0];
  // The PC colours (0-15) nearest to fg and bg, for terminals with 16 or 8 colours.
  std::uint8_t fgIndex = 7;
  std::uint8_t bgIndex = 0;
  bool blink = false;
  bool operator==(const TermCell&) const = default;
};

struct TermPicture {
  int rows = 0;
  int columns = 0;
  bool graphics = false;  // half-block cells (drawn with direct colour escapes)
  std::vector<TermCell> cells;
  const TermCell& at(int row, int col) const {
    return cells[std::size_t(row) * std::size_t(columns) + std::size_t(col)];
  }
  bool operator==(const TermPicture&) const = default;
};

inline constexpr char32_t kUpperHalfBlock = U'\u2580';

TermPicture ComposeTerminalPicture(const pc::VideoAdapter& video);

// The PC colour nearest to an RGB colour.
std::uint8_t NearestPcColour(pc::Rgb c);
// The xterm 256-colour entry nearest to an RGB colour (from its colour cube and grey ramp).
std::uint8_t NearestXterm256(pc::Rgb c);
// The ANSI colour number (0-7) of a PC colour's hue: the PC counts blue, green, red; ANSI
// red, green, blue.
int AnsiHue(int pcIndex);

// Escape sequences that select a cell's colours at `depth` (empty for Mono).
std::string ColourEscape(const TermCell& cell, ColourDepth depth);

}  // namespace host
