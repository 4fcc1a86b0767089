// The keyboard: taking keys, the pause that a key cuts short, and typed lines.
#include <cmath>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/runtime_internal.h"

namespace runtime {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;
// The longest line the line entry takes; further characters are ignored.
constexpr std::size_t kLongestTypedLine = 255;

// Records a key the program took: its character, and the scan code of an extended key.
void recordKey(Runtime& rt, const pc::Key& key) {
  if (key.ch == 0) {
    rt.emit(runtime::EventKind::Key, {{"code", std::int64_t(0)}, {"scan", std::int64_t(key.scan)}});
  } else {
    rt.emit(runtime::EventKind::Key, {{"code", std::int64_t(key.ch)}});
  }
}

}  // namespace

Text Runtime::takeKey() {
  const std::optional<pc::Key> key = machine_->keyboard.take();
  if (!key) return {};
  recordKey(*this, *key);
  if (key->ch == 0) return Text{char(0), char(key->scan)};
  return Text(1, char(key->ch));
}

Text Runtime::PollKey() {
  // Polling an empty keyboard again and again is a busy wait: each poll then waits until a key
  // can have come.
  ask(Question::Key);
  const Text key = takeKey();
  if (key.empty()) answered(Question::Key);
  return key;
}

void Runtime::PauseSeconds(float seconds) {
  serviceCalled();
  updateClock();
  syncSound();
  const std::uint64_t pressesBefore = machine_->keyboard.presses();
  host_.pump(*this);
  const double exact = 18.0 * double(seconds) + double(seconds) / 5.0;
  const std::uint64_t ticks = exact > 0 ? std::uint64_t(std::llround(exact)) : 0;
  const std::uint64_t end = machine_->clock.ticks() + ticks;
  while (machine_->clock.ticks() < end && machine_->keyboard.presses() == pressesBefore) {
    waitStep();
  }
}

pc::Key Runtime::waitForTypedKey() {
  for (;;) {
    updateClock();
    syncSound();
    host_.pump(*this);
    if (machine_->keyboard.empty()) host_.awaitTyping(*this);
    if (!machine_->keyboard.empty()) {
      const pc::Key key = *machine_->keyboard.take();
      recordKey(*this, key);
      return key;
    }
    waitStep();
  }
}

Text Runtime::ReadLine() {
  serviceCalled();
  struct Reading {
    bool& flag;
    explicit Reading(bool& f) : flag(f) { flag = true; }
    ~Reading() { flag = false; }
  } reading(readingTypedLine_);
  Text line;
  // Where each typed character stands, so backspace can erase it even after a wrap or a scroll.
  std::vector<EchoCell> cells;
  auto erase = [&](const EchoCell& cell) {
    const int row = cell.row - int(scrolls_ - cell.scrolls);
    if (row >= 1) {
      cursorRow_ = row;
      cursorCol_ = cell.column;
      putCharacter(' ');
      cursorCol_ = cell.column;
    }
  };
  for (;;) {
    const pc::Key key = waitForTypedKey();
    if (key.ch == kEnter) {
      lineEnd();
      return line;
    }
    if (key.ch == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        erase(cells.back());
        cells.pop_back();
      }
    } else if (key.ch == kEscape) {
      // ESC takes back the whole entry.
      while (!cells.empty()) {
        erase(cells.back());
        cells.pop_back();
      }
      line.clear();
    } else if (key.ch >= 32 && line.size() < kLongestTypedLine) {
      // Extended keys and other control keys do not type anything.
      if (cursorCol_ > 80) lineEnd();
      cells.push_back({cursorRow_, cursorCol_, scrolls_});
      line += char(key.ch);
      putCharacter(key.ch);
    }
  }
}

namespace {

// Whether a typed line holds more than one field: a comma outside quotation marks.
bool holdsSeveralFields(const Text& line) {
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) return true;
  }
  return false;
}

}  // namespace

Text Runtime::ReadLinePrompted() {
  serviceCalled();
  for (;;) {
    writeText("? ", true);
    Text line = ReadLine();
    if (!holdsSeveralFields(line)) return line;
    writeText("Redo from start", true);
    lineEnd();
  }
}

}  // namespace runtime
