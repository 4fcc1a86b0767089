#include "host/headless/screen_text.h"

#include <algorithm>

#include "pc/cp437.h"

namespace host {

namespace {

// Row `r` of the grid as its line of ScreenText, without the line end, appended to `text`.
void AppendLine(std::string& text, const pc::VideoAdapter& video, int r) {
  const std::size_t lineStart = text.size();
  pc::appendCp437AsUtf8(text, video.rowChars(r));
  std::size_t end = text.size();
  while (end > lineStart && text[end - 1] == ' ') --end;
  text.resize(end);
}

}  // namespace

std::string ScreenText(const pc::VideoAdapter& video) {
  std::string text;
  for (int r = 0; r < video.textRows(); ++r) {
    AppendLine(text, video, r);
    text += '\n';
  }
  return text;
}

bool ScreenSearch::shows(const pc::VideoAdapter& video, const std::string& wanted) {
  // A text across a line end can only be found in the page as a whole.
  if (wanted.find('\n') != std::string::npos) {
    return ScreenText(video).find(wanted) != std::string::npos;
  }
  const int rows = std::min(video.textRows(), kRows);
  if (!searched_ || wanted != wanted_ || rows != rowCount_) {
    wanted_ = wanted;
    rowCount_ = rows;
    searched_ = false;
    found_.reset();
  }
  for (int r = 0; r < rows; ++r) {
    const std::string_view chars = video.rowChars(r);
    std::array<char, kColumns>& seen = rows_[std::size_t(r)];
    if (searched_ && chars.compare(0, kColumns, seen.data(), kColumns) == 0) continue;
    chars.copy(seen.data(), kColumns);
    line_.clear();
    AppendLine(line_, video, r);
    found_[std::size_t(r)] = line_.find(wanted_) != std::string::npos;
  }
  searched_ = true;
  return found_.any();
}

}  // namespace host
