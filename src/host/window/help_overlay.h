#pragma once
// The window's help: its hot keys in a box over the show's picture, drawn with the PC's own
// font so it looks at home on every screen mode.
#include <string>
#include <vector>

#include "pc/font.h"
#include "pc/video.h"

namespace host {

// The lines of the help, at most 36 characters each (they fit the 320-pixel modes).
const std::vector<std::string>& HelpLines();

// The lines of the box over a paused show (the pause key, or a --step pause).
const std::vector<std::string>& PausedLines();

// Draws `lines` in a box centred over `frame`: white text on blue inside a white border, in the
// 8x16 font on frames 400 or more rows high, else the 8x14 or the 8x8 font.
void DrawBoxOfLines(pc::Frame& frame, const pc::FontSet& fonts,
                    const std::vector<std::string>& lines);
// The help's box (HelpLines) over `frame`.
inline void DrawHelp(pc::Frame& frame, const pc::FontSet& fonts) {
  DrawBoxOfLines(frame, fonts, HelpLines());
}

}  // namespace host
