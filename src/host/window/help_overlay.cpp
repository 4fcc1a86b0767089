/*
 * Draws boxes of text straight into a frame's pixels, over whatever picture is already there. The
 * line lists are built once and shared by reference. DrawBoxOfLines measures the lines, centres
 * the box, then paints border, background and glyphs in that order, each through Fill, which does
 * the clipping.
 */
#include "host/window/help_overlay.h"

#include <algorithm>

namespace host {

namespace {

constexpr pc::Rgb kBox{0, 0, 170};
constexpr pc::Rgb kInk{255, 255, 255};
constexpr int kMargin = 8;  // pixels between the border and the text

// Clamps the rectangle to the frame, so callers may pass negative or oversized coordinates; a
// rectangle wholly outside draws nothing.
void Fill(pc::Frame& frame, int x0, int y0, int w, int h, pc::Rgb colour) {
  for (int y = std::max(y0, 0); y < std::min(y0 + h, frame.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x0 + w, frame.width); ++x) {
      frame.pixels[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)] = colour;
    }
  }
}

}  // namespace

const std::vector<std::string>& HelpLines() {
  static const std::vector<std::string> lines = {
      "dvdemo: the window's keys",
      "",
      "F1         this help; the show waits",
      "F2         pause the show, go on",
      "F3 held    the show 8 times as fast",
      "F8         speech on, off (--speak)",
      "Alt+Enter  fullscreen on and off",
      "Ctrl+F5    save a screenshot",
      "Ctrl+F6    record the speaker, stop",
      "Close      end the show",
      "",
      "The show's keys",
      "Your name  type it, then Enter",
      "Esc        end after this turn",
      "Any key    next closing page",
      "",
      "F1 or Esc: back to the show",
  };
  return lines;
}

const std::vector<std::string>& PausedLines() {
  static const std::vector<std::string> lines = {"Paused", "", "F2: go on"};
  return lines;
}

void DrawBoxOfLines(pc::Frame& frame, const pc::FontSet& fonts,
                    const std::vector<std::string>& lines) {
  if (frame.width <= 0 || frame.height <= 0) return;
  const pc::Font& font = frame.height >= 400   ? fonts.font16
                         : frame.height >= 350 ? fonts.font14
                                               : fonts.font8;
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  // Every character cell is 8 pixels wide: the help's longest line, 36 characters, gives 36 * 8 +
  // 16 = 304, so on a 320-pixel frame x0 is 8.
  const int w = int(longest) * 8 + 2 * kMargin;
  const int h = int(lines.size()) * font.height + 2 * kMargin;
  const int x0 = (frame.width - w) / 2, y0 = (frame.height - h) / 2;
  // The white rectangle reaches 2 pixels further on each side and must come first: the blue one
  // then covers all but that border.
  Fill(frame, x0 - 2, y0 - 2, w + 4, h + 4, kInk);
  Fill(frame, x0, y0, w, h, kBox);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const int top = y0 + kMargin + int(n) * font.height;
    for (std::size_t i = 0; i < lines[n].size(); ++i) {
      // Unsigned, so character codes above 127 don't turn negative.
      const auto code = static_cast<std::uint8_t>(lines[n][i]);
      const int left = x0 + kMargin + int(i) * 8;
      for (int y = 0; y < font.height; ++y) {
        const std::uint8_t bits = font.row(code, y);
        for (int x = 0; x < 8; ++x) {
          // The row's highest bit is its leftmost pixel; clear bits leave the blue showing.
          if (bits & (0x80 >> x)) Fill(frame, left + x, top + y, 1, 1, kInk);
        }
      }
    }
  }
}

}  // namespace host
