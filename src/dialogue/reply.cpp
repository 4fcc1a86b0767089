// The companion's side of the conversation: her line split into words and written word by
// word after her name, placeholders filled in, long lines continued at column 13.
#include <algorithm>
#include <optional>

#include "dialogue/dialogue.h"
#include "script/rules.h"

namespace dialogue {

namespace {

using script::kDialogueColumn;
using script::kReplyContinuationColumn;

constexpr float kPauseAfterUnit = 0.3f;
const Text kBlankRow(72, ' ');

// "morning", "afternoon" or "evening" by the hour the clock shows, compared as two-digit
// text.
Text timeOfDayWord(show::Show& s) {
  const auto [morning, afternoon, evening] = script::kTimeOfDayWords;
  const Text hour = s.rt.ClockTime().substr(0, 2);
  if (hour <= "03" || hour > "17") return Text(evening);
  if (hour > "03" && hour < "13") return Text(morning);
  return Text(afternoon);
}

}  // namespace

int SplitWords(const Text& line, std::vector<Text>& words, int maxWords,
               std::vector<std::size_t>* skipped) {
  words.clear();
  // Positions count from 1, as in the line's own terms; 0 means "none".
  const std::size_t length = line.size();
  std::size_t last = 0;  // position of the last delimiter found
  char delimiter = 0;    // none yet
  int stored = 0;
  auto charAt = [&](std::size_t position) { return line[position - 1]; };
  auto store = [&](std::size_t from, std::size_t count) {
    if (stored >= maxWords) return;
    ++stored;
    words.push_back(from <= length ? line.substr(from - 1, count) : Text());
  };
  for (;;) {
    std::size_t start = last + 1;
    // The character right after a closing quote is skipped, whatever it is.
    if (delimiter == '\'') {
      if (skipped && start <= length) skipped->push_back(start);
      ++start;
    }
    if (start <= length && charAt(start) == '\'') {
      delimiter = '\'';
      ++start;
    } else {
      delimiter = ' ';
    }
    std::size_t found = 0;
    if (start <= length) {
      const std::size_t at = line.find(delimiter, start - 1);
      if (at != Text::npos) found = at + 1;
    }
    if (found != 0) {
      store(start, found - start);
      if (found == length) break;
      last = found;
    } else {
      store(start, Text::npos);
      break;
    }
  }
  return stored;
}

void ComposeReply(show::Show& s) {
  runtime::Runtime& rt = s.rt;
  const int firstRow = s.LayoutRows + 1;
  int row = s.LayoutRows + 2;
  const int lastRow = row + script::kReplyRows - 1;

  // Clear the dialogue area, the user's line of the last turn included.
  for (int clear = firstRow; clear <= lastRow; ++clear) {
    rt.MoveCursor(clear, kDialogueColumn);
    rt.PrintText(kBlankRow);
  }

  const Text name = TrimText(s.CompanionName);
  rt.MoveCursor(row, kDialogueColumn);
  rt.PrintText(name);
  rt.PrintText(Text(script::kNameArrow));

  if (s.DisplayCode != 0) {
    rt.DrawBox(30, s.ScreenHeight - 81, s.ScreenWidth - 31, s.ScreenHeight - 16);
  }

  std::vector<Text> words;
  const int count = SplitWords(s.ReplyText, words, script::kReplyMostWords);
  s.ReplyText.clear();

  script::ReplyRunning running(name.size());
  // Said from the moment its first word is shown; complete once the last has been.
  std::optional<int> said;
  for (int i = 0; i < count; ++i) {
    const script::ReplyWord word = script::splitMark(words[std::size_t(i)]);
    const Text shown =
        script::fillPlaceholder(word.word, s.UserName, [&] { return timeOfDayWord(s); });
    const Text unit = script::replyUnit(word, shown);
    const int unitLength = int(unit.size());

    const bool wraps = running.nextUnitWraps(unit.size());
    const int unitRow = wraps ? row + 1 : rt.cursorRow();
    const int unitColumn = wraps ? kReplyContinuationColumn : rt.cursorColumn();
    // The dialogue area ends with the last cleared row: a unit that would reach below it is
    // not shown, and neither is anything after it, so the screen never scrolls and nothing
    // is left where no later line clears it.
    if (script::writtenAt({unitRow, unitColumn}, unitLength).lastRow > lastRow) break;
    if (wraps) {
      ++row;
      rt.MoveCursor(row, kReplyContinuationColumn);
    }

    rt.PrintText(unit);
    if (!said) said = rt.beginUtterance(runtime::UtteranceKind::Reply, name);
    WaitSeconds(s, kPauseAfterUnit);
    s.ReplyText += unit;
  }
  if (said) rt.endUtterance(*said, TrimText(s.ReplyText));
}

}  // namespace dialogue
