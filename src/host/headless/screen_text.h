#pragma once
// The screen's text grid as a page of text: what a key script's "on" event looks for and what a
// recording keeps of each page.
#include <array>
#include <bitset>
#include <string>

#include "pc/video.h"

namespace host {

// A line per row of the grid, code page 437 as UTF-8, blanks at the right dropped, each line
// ended by \n (as in a recording's screens/NNNN.txt).
std::string ScreenText(const pc::VideoAdapter& video);

// Whether a text stands on the screen: the answer of searching ScreenText(video) for it, found
// by looking again only at the rows whose characters changed since the last search for the
// same text (a text event touches a row or two; a scroll or a clear more).
class ScreenSearch {
 public:
  bool shows(const pc::VideoAdapter& video, const std::string& wanted);

 private:
  static constexpr int kRows = pc::VideoAdapter::kMaxRows;
  static constexpr int kColumns = pc::VideoAdapter::kColumns;
  std::string wanted_;
  bool searched_ = false;  // rows_ and found_ hold the last search for wanted_
  int rowCount_ = 0;
  std::array<std::array<char, kColumns>, kRows> rows_{};  // each row's characters at that search
  std::bitset<kRows> found_;                              // the rows that hold wanted_
  std::string line_;                                      // one row as UTF-8, reused
};

}  // namespace host
