// The companion's side of the conversation: her line split into words and written word by
// word after her name, placeholders filled in, long lines continued at column 13.
#include <algorithm>

#include "dialogue/dialogue.h"

namespace dialogue {

namespace {

constexpr int kMostWords = 50;
constexpr int kLeftColumn = 5;
constexpr int kContinuationColumn = 13;
constexpr int kWrapThreshold = 70;
constexpr int kGridColumns = 80;
constexpr float kPauseAfterUnit = 0.3f;
const Text kArrow = " -> ";
const Text kBlankRow(72, ' ');

bool isMark(char c) {
  return c == ',' || c == '.' || c == '!' || c == '?';
}

// "morning", "afternoon" or "evening" by the hour the clock shows, compared as two-digit
// text.
Text timeOfDayWord(show::Show& s) {
  const Text hour = s.rt.ClockTime().substr(0, 2);
  if (hour <= "03" || hour > "17") return "evening";
  if (hour > "03" && hour < "13") return "morning";
  return "afternoon";
}

// The last row a text of `length` characters touches when written at (row, column): the
// console starts a new row first for a text longer than the rest of the row (unless in
// column 1) and wraps after the last column.
int lastRowTouched(int row, int column, int length) {
  if (length <= 0) return row;
  if (column != 1 && length > kGridColumns - column + 1) {
    ++row;
    column = 1;
  }
  return row + (column - 1 + length - 1) / kGridColumns;
}

}  // namespace

int SplitWords(const Text& line, std::vector<Text>& words, int maxWords) {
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
    if (delimiter == '\'') ++start;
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
  const int lastRow = s.LayoutRows + 4;

  // Clear the dialogue area, the user's line of the last turn included.
  for (int row = firstRow; row <= lastRow; ++row) {
    rt.MoveCursor(row, kLeftColumn);
    rt.PrintText(kBlankRow);
  }

  int row = s.LayoutRows + 2;
  const Text name = TrimText(s.CompanionName);
  rt.MoveCursor(row, kLeftColumn);
  rt.PrintText(name);
  rt.PrintText(kArrow);

  if (s.DisplayCode != 0) {
    rt.DrawBox(30, s.ScreenHeight - 81, s.ScreenWidth - 31, s.ScreenHeight - 16);
  }

  std::vector<Text> words;
  const int count = SplitWords(s.ReplyText, words, kMostWords);
  s.ReplyText.clear();

  int running = int(name.size()) + 10;
  for (int i = 0; i < count; ++i) {
    Text word = words[std::size_t(i)];
    Text mark;
    if (!word.empty() && isMark(word.back())) {
      mark = word.substr(word.size() - 1);
      word.pop_back();
    }
    Text display = word;
    if (word == "%1") {
      display = s.UserName;
    } else if (word == "%2") {
      display = timeOfDayWord(s);
    }
    const Text unit = display + mark + " ";
    const int unitLength = int(unit.size());

    running += unitLength;
    const bool wraps = running > kWrapThreshold;
    const int unitRow = wraps ? row + 1 : rt.cursorRow();
    const int unitColumn = wraps ? kContinuationColumn : rt.cursorColumn();
    // The dialogue area ends with the last cleared row: a unit that would reach below it is
    // not shown, and neither is anything after it, so the screen never scrolls and nothing
    // is left where no later line clears it.
    if (lastRowTouched(unitRow, unitColumn, unitLength) > lastRow) break;
    if (wraps) {
      ++row;
      rt.MoveCursor(row, kContinuationColumn);
      running = unitLength + kContinuationColumn;
    }

    rt.PrintText(unit);
    WaitSeconds(s, kPauseAfterUnit);
    s.ReplyText += unit;
  }
}

}  // namespace dialogue
