#include "host/headless/screen_text.h"

#include "pc/cp437.h"

namespace host {

std::string ScreenText(const pc::VideoAdapter& video) {
  std::string text;
  for (int r = 0; r < video.textRows(); ++r) {
    const std::size_t lineStart = text.size();
    pc::appendCp437AsUtf8(text, video.rowText(r));
    std::size_t end = text.size();
    while (end > lineStart && text[end - 1] == ' ') --end;
    text.resize(end);
    text += '\n';
  }
  return text;
}

}  // namespace host
