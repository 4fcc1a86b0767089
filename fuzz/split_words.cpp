// Reply lines of any bytes through SplitWords, and through ComposeReply with any companion and
// user names, in each of the three layouts: the word count stays within its bounds, the words
// are pieces of the line, and the companion's line stays on the grid and inside the dialogue
// rows without a run-time error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dialogue/dialogue.h"
#include "fuzz_support.h"
#include "state/state.h"

namespace {

void checkSplit(const std::string& line, int maxWords) {
  std::vector<std::string> words;
  const int count = dialogue::SplitWords(line, words, maxWords);
  if (maxWords >= 1) {
    dvfuzz::Check(count >= 1, "SplitWords stored no word");
    dvfuzz::Check(count <= maxWords, "SplitWords stored more than maxWords words");
  } else {
    dvfuzz::Check(count == 0, "SplitWords stored words with maxWords below 1");
  }
  dvfuzz::Check(words.size() >= std::size_t(count), "SplitWords stored fewer words than it says");
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) {
    const std::string& w = words[std::size_t(i)];
    total += w.size();
    dvfuzz::Check(line.find(w) != std::string::npos, "a word that is not part of the line");
  }
  dvfuzz::Check(total <= line.size(), "the words hold more characters than the line");
}

struct Layout {
  pc::AdapterKind adapter;
  int screenMode;
  std::int16_t code, width, height, rows;
};
constexpr Layout kLayouts[] = {
    {pc::AdapterKind::Vga, 12, 7, 640, 480, 25},
    {pc::AdapterKind::Ega, 9, 5, 640, 350, 20},
    {pc::AdapterKind::Cga, 0, 0, 320, 200, 20},
};

void checkCompose(const Layout& layout, const std::string& companion, const std::string& user,
                  const std::string& reply, double startSecondsOfDay) {
  dvfuzz::LimitedHost host(3600);
  runtime::Runtime rt(
      dvfuzz::MachineOptions(layout.adapter, dvfuzz::ScratchDir(), startSecondsOfDay), host);
  if (layout.screenMode != 0) rt.SetScreenMode(layout.screenMode);
  show::Show s(rt);
  s.CompanionName = companion;
  s.UserName = user;
  s.ReplyText = reply;
  s.DisplayCode = layout.code;
  s.ScreenWidth = layout.width;
  s.ScreenHeight = layout.height;
  s.LayoutRows = layout.rows;
  try {
    dialogue::ComposeReply(s);
  } catch (const runtime::RuntimeError& e) {
    dvfuzz::Fail(std::string("ComposeReply raised \"") + e.what() + "\"");
  }
  dvfuzz::Check(rt.cursorRow() >= 1 && rt.cursorRow() <= rt.gridRows(), "the cursor left the grid");
  dvfuzz::Check(rt.cursorColumn() >= 1 && rt.cursorColumn() <= 81, "the cursor left the grid");
  // Nothing is written below the last dialogue row.
  for (int row = layout.rows + 5; row <= rt.gridRows(); ++row) {
    const std::string text = rt.machine().video.rowText(row - 1);
    dvfuzz::Check(text.find_first_not_of(' ') == std::string::npos,
                  "the companion's line was written below the dialogue rows");
  }
  dvfuzz::Check(s.ReplyText.size() <= 4096, "the rebuilt line grew without bound");
  dvfuzz::Check(s.ReplyText.empty() || s.ReplyText.back() == ' ',
                "the rebuilt line does not end with a blank");
}

}  // namespace

// Input: a byte for maxWords and the layout, a byte for the hour, the lengths of the two
// names, the names, then the reply line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  dvfuzz::Input in(data, size);
  const std::uint8_t control = in.byte();
  const int maxWords = control & 0x3F;
  const Layout& layout = kLayouts[(control >> 6) % 3];
  const double start = double(in.byte() % 24) * 3600 + 59 * 60 + 59.5;
  const std::size_t companionLength = in.byte() % 40;
  const std::size_t userLength = in.byte() % 40;
  const std::string companion(in.take(companionLength));
  const std::string user(in.take(userLength));
  const std::string reply(in.rest());

  checkSplit(reply, maxWords);
  checkSplit(reply, 50);
  if (!reply.empty()) checkCompose(layout, companion, user, reply, start);
  return 0;
}
