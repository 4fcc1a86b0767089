#pragma once
// The screen's text grid as a page of text: what a key script's "on" event looks for and what a
// recording keeps of each page.
#include <string>

#include "pc/video.h"

namespace host {

// A line per row of the grid, code page 437 as UTF-8, blanks at the right dropped, each line
// ended by \n (as in a recording's screens/NNNN.txt).
std::string ScreenText(const pc::VideoAdapter& video);

}  // namespace host
