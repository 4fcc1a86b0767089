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

// Draws the help box centred over `frame`: white text on blue inside a white border, in the
// 8x16 font on frames 400 or more rows high, else the 8x14 or the 8x8 font.
void DrawHelp(pc::Frame& frame, const pc::FontSet& fonts);

}  // namespace host
