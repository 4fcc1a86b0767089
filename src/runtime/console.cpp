// The console: the text grid with its cursor, numbers in the BASIC format, screen modes and
// boxes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pc/cp437.h"
#include "runtime/runtime.h"
#include "runtime/runtime_internal.h"

namespace runtime {

namespace {

constexpr int kColumns = 80;
constexpr int kZoneWidth = 14;

// Puts `chars` on the grid from the 0-based `row` and `col` on. A function of its own, holding
// nothing to destroy: where exceptions are caught through the code around each call that may
// throw (the web build), a call from a loop holding a string costs a trip out and back for
// every character.
void putChars(pc::VideoAdapter& video, int row, int col, std::string_view chars,
              std::uint8_t attribute) {
  for (char c : chars) video.putChar(row, col++, std::uint8_t(c), attribute);
}

int biosModeOf(int screenMode) {
  switch (screenMode) {
    case 0:
      return pc::kModeText;
    case 9:
      return pc::kModeEga640;
    case 12:
      return pc::kModeVga640;
    default:
      return -1;
  }
}

}  // namespace

// ---- Numbers ---------------------------------------------------------------------------------

Text numberText(std::int16_t number) {
  const std::string digits = std::to_string(std::abs(int(number)));
  return (number < 0 ? "-" : " ") + digits + " ";
}

Text numberText(float number) {
  if (std::isnan(number)) return " NaN ";
  if (std::isinf(number)) return number < 0 ? "-Inf " : " Inf ";
  const char* sign = std::signbit(number) && number != 0 ? "-" : " ";
  if (number == 0) return " 0 ";
  // Seven significant digits of the single-precision value, correctly rounded.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6e", std::fabs(double(number)));
  std::string digits;
  digits += buf[0];
  digits.append(buf + 2, 6);
  const int exponent = std::atoi(buf + 9);  // after "d.dddddde"
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int count = int(digits.size());

  std::string body;
  if (exponent >= 0 && exponent <= 6) {
    // At most seven digits before the point: written out.
    const int whole = exponent + 1;
    if (count <= whole) {
      body = digits + std::string(std::size_t(whole - count), '0');
    } else {
      body = digits.substr(0, std::size_t(whole)) + "." + digits.substr(std::size_t(whole));
    }
  } else if (exponent < 0 && (-exponent - 1) + count <= 7) {
    // Every significant digit within seven places after the point: written out, no 0 before it.
    body = "." + std::string(std::size_t(-exponent - 1), '0') + digits;
  } else {
    body = digits.substr(0, 1);
    if (count > 1) body += "." + digits.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    body += e;
  }
  return sign + body + " ";
}

// ---- The grid and the cursor -----------------------------------------------------------------

int Runtime::gridRows() const {
  return screenMode_ == 12 ? 30 : 25;
}

void Runtime::scrollUp() {
  machine_->video.scrollUp(0, gridRows() - 2, textAttribute_);
  ++scrolls_;
}

void Runtime::lineEnd() {
  const int rows = gridRows();
  // The last row is outside the scrolling area: a line end on the row above it, or on it,
  // scrolls the rows above it and leaves the cursor on the second-last row.
  if (cursorRow_ >= rows - 1) {
    scrollUp();
    cursorRow_ = rows - 1;
  } else {
    ++cursorRow_;
  }
  cursorCol_ = 1;
}

void Runtime::writeText(const Text& text, bool keepWhole) {
  if (text.empty()) return;
  if (keepWhole && cursorCol_ > 1 && int(text.size()) > kColumns + 1 - cursorCol_) lineEnd();
  // A line's worth at a time: the characters that fit before the line's end go on the screen,
  // and then they are one text event.
  std::size_t at = 0;
  while (at < text.size()) {
    if (cursorCol_ > kColumns) lineEnd();
    const std::string_view piece =
        std::string_view(text).substr(at, std::size_t(kColumns + 1 - cursorCol_));
    const int row = cursorRow_, col = cursorCol_;
    putChars(machine_->video, row - 1, col - 1, piece, textAttribute_);
    cursorCol_ += int(piece.size());
    at += piece.size();
    emit(
        runtime::EventKind::Text,
        {{"row", std::int64_t(row)}, {"col", std::int64_t(col)}, {"text", pc::cp437ToUtf8(piece)}});
  }
}

void Runtime::putCharacter(std::uint8_t code) {
  writeText(Text(1, char(code)), false);
}

void Runtime::ClearScreen() {
  serviceCalled();
  host_.beforeScreenChange(*this);
  machine_->video.clear(0x07);
  cursorRow_ = 1;
  cursorCol_ = 1;
  emit(runtime::EventKind::Cls);
}

void Runtime::ClearScreen(int graphicsOnly) {
  serviceCalled();
  switch (graphicsOnly) {
    case 0:
    case 2:
      ClearScreen();
      return;
    case 1:
      if (screenMode_ != 0) ClearScreen();
      return;
    default:
      throw IllegalFunctionCall();
  }
}

void Runtime::MoveCursor(int row, int column) {
  serviceCalled();
  if (row < 1 || row > gridRows() || column < 1 || column > kColumns) throw IllegalFunctionCall();
  cursorRow_ = row;
  cursorCol_ = column;
}

void Runtime::PrintText(const Text& text) {
  serviceCalled();
  writeText(text, true);
}

void Runtime::PrintLine(const Text& text) {
  serviceCalled();
  writeText(text, true);
  lineEnd();
}

namespace {

// Blanks from column `end` (where the number stopped) to the next zone; -1 when the next zone
// lies beyond the row.
int blanksToNextZone(int end) {
  const int next = ((end - 1) / kZoneWidth + 1) * kZoneWidth + 1;
  return next > kColumns ? -1 : next - end;
}

}  // namespace

void Runtime::PrintNumber(std::int16_t number, NumberEnding ending) {
  serviceCalled();
  printNumberText(numberText(number), ending);
}

void Runtime::PrintNumber(float number, NumberEnding ending) {
  serviceCalled();
  printNumberText(numberText(number), ending);
}

void Runtime::printNumberText(const Text& formatted, NumberEnding ending) {
  Text text = formatted;
  if (cursorCol_ > 1 && int(text.size()) > kColumns + 1 - cursorCol_) lineEnd();
  if (ending == NumberEnding::NextZone) {
    const int blanks = blanksToNextZone(cursorCol_ + int(text.size()));
    if (blanks >= 0) {
      writeText(text + std::string(std::size_t(blanks), ' '), false);
      return;
    }
  }
  writeText(text, false);
  lineEnd();
}

// ---- Screen modes and boxes ------------------------------------------------------------------

void Runtime::changeMode(int biosMode) {
  host_.beforeScreenChange(*this);
  machine_->video.setMode(biosMode);
  emit(runtime::EventKind::Mode, {{"mode", std::int64_t(biosMode)}});
}

void Runtime::SetScreenMode(int mode) {
  serviceCalled();
  const int bios = biosModeOf(mode);
  if (bios < 0 || !machine_->video.supportsMode(bios)) throw IllegalFunctionCall();
  // The mode in force already: nothing changes, the screen is kept.
  if (mode == screenMode_ && machine_->video.mode() == bios) return;
  changeMode(bios);
  screenMode_ = mode;
  textAttribute_ = mode == 0 ? 0x07 : 0x0F;
  foreground_ = mode == 0 ? 7 : 15;
  cursorRow_ = 1;
  cursorCol_ = 1;
}

bool Runtime::setVideoMode(int mode) {
  if (!machine_->video.supportsMode(mode)) return false;
  changeMode(mode);
  return true;
}

void Runtime::DrawBox(int x1, int y1, int x2, int y2, std::optional<int> colour, bool filled) {
  serviceCalled();
  pc::VideoAdapter& video = machine_->video;
  if (screenMode_ == 0 || !video.isGraphics()) throw IllegalFunctionCall();
  const int c = colour.value_or(foreground_);
  if (c < 0 || c > 15) throw IllegalFunctionCall();
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  // Clipped to the screen: only the visible part is drawn.
  const int w = video.pixelWidth(), h = video.pixelHeight();
  const int cl = std::max(left, 0), cr = std::min(right, w - 1);
  const int ct = std::max(top, 0), cb = std::min(bottom, h - 1);
  if (cl <= cr && ct <= cb) {
    if (filled) {
      video.fillRect(cl, ct, cr, cb, c);
    } else {
      // Each side is drawn only where it lies on the screen.
      if (top >= 0) video.fillRect(cl, top, cr, top, c);
      if (bottom < h) video.fillRect(cl, bottom, cr, bottom, c);
      if (left >= 0) video.fillRect(left, ct, left, cb, c);
      if (right < w) video.fillRect(right, ct, right, cb, c);
    }
  }
  emit(runtime::EventKind::Box, {{"x1", std::int64_t(x1)},
                                 {"y1", std::int64_t(y1)},
                                 {"x2", std::int64_t(x2)},
                                 {"y2", std::int64_t(y2)},
                                 {"colour", std::int64_t(c)},
                                 {"filled", filled}});
}

}  // namespace runtime
