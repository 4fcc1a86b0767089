/*
 * Keeps the memory and colour registers of an emulated CGA, EGA or VGA and turns them into
 * pictures. A mode set blanks the memory, loads the default colours and fixes the cell size and
 * row count that drawing, scrolling and rendering measure by. The text grid is kept in graphics
 * modes too: putChar and scrollUp change it together with the pixels, while pixel and byte writes
 * touch pixel memory alone. Rendering reads cells through the fonts, CGA bytes or four bit planes
 * and yields palette indices, which the resolved palette turns into colours.
 */
#include "pc/video.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "pc/cga.h"

namespace pc {

namespace {

constexpr std::size_t kBytesPerRow = 80;  // the planar modes
constexpr std::uint8_t kBlank = 0x20;

// The attribute palette registers after a mode set: the 16 colours of the PC, with brown
// (14h) in place of dark yellow.
constexpr std::array<std::uint8_t, 16> kDefaultPaletteRegisters = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
};

// Widens a 6-bit level to 8 bits, rounding to the nearest: 63 gives 255, and the EGA's steps 21
// and 42 give 55h and AAh, the very values in kPcColours.
std::uint8_t scale6(std::uint8_t level) {
  return std::uint8_t((int(level) * 255 + 31) / 63);
}

Rgb fromLevels(const std::array<std::uint8_t, 3>& levels) {
  return {scale6(levels[0]), scale6(levels[1]), scale6(levels[2])};
}

// Half-width glyph rows for the 4-pixel cells of mode 04h: each pair of pixel columns of the
// 8-pixel glyph row becomes one pixel (set if either was), bit 3 the leftmost.
constexpr std::array<std::uint8_t, 256> kHalfWidth = [] {
  std::array<std::uint8_t, 256> t{};
  for (int bits = 0; bits < 256; ++bits) {
    int half = 0;
    for (int i = 0; i < 4; ++i) {
      // The mask covers two columns and moves right by two each turn: 81h, the two outer pixels,
      // gives 9h. Joining the columns instead of picking one keeps strokes a single pixel wide
      // visible.
      if (bits & (0xC0 >> (2 * i))) half |= 0x8 >> i;
    }
    t[std::size_t(bits)] = std::uint8_t(half);
  }
  return t;
}();

// Four 1-bit pixels (bit 3 leftmost) widened to four 2-bit pixels of one CGA byte, each 11b.
constexpr std::array<std::uint8_t, 16> kCgaSpread = [] {
  std::array<std::uint8_t, 16> t{};
  for (int m = 0; m < 16; ++m) {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      // Bit 3 lands in bits 7-6 and bit 0 in bits 1-0, so 9h becomes C3h. With 11b in each set
      // pixel, an AND with a byte of four equal pixels colours the glyph.
      if (m & (0x8 >> i)) v |= 0x3 << (6 - 2 * i);
    }
    t[std::size_t(m)] = std::uint8_t(v);
  }
  return t;
}();

// The VGA's power-on colour table: the 64 EGA colours first, then the hue wheels of the
// standard 256-colour table (three brightnesses, three saturations, 24 hues each), then black.
std::array<std::array<std::uint8_t, 3>, 256> makeDefaultDac() {
  std::array<std::array<std::uint8_t, 3>, 256> dac{};
  constexpr std::uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  };
  // Level index of red, green and blue around the wheel, from blue through magenta, red,
  // yellow, green and cyan back towards blue.
  constexpr std::uint8_t kWheel[3][24] = {
      {0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1},
      {4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4},
  };
  // The wheels are counted from entry 32, so the first 32 wheel places are skipped: entry 64 is
  // group 1, hue 8, which gives red 63 and green and blue 31. Entry 247 is the last hue of group
  // 8, and the rest stay zero, which is black. Entries 0 to 63 are left to loadDefaults.
  for (int i = 64; i < 248; ++i) {
    int group = (i - 32) / 24;
    int hue = (i - 32) % 24;
    for (int c = 0; c < 3; ++c)
      dac[std::size_t(i)][std::size_t(c)] = kLevels[group][kWheel[c][hue]];
  }
  return dac;
}

}  // namespace

std::array<std::uint8_t, 3> VideoAdapter::egaLevels(std::uint8_t value) {
  // rgbRGB: the upper three bits add one third, the lower three two thirds.
  auto level = [&](int twoThirdsBit, int oneThirdBit) {
    // For 14h bits 2 and 4 are set: red gets 42 from its two-thirds bit, green 21 from its
    // one-third bit, blue nothing. Scaled to 8 bits that is AA5500h, the brown of the PC.
    return std::uint8_t(((value >> twoThirdsBit) & 1) * 42 + ((value >> oneThirdBit) & 1) * 21);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

VideoAdapter::VideoAdapter(AdapterKind kind, std::shared_ptr<const FontSet> fonts)
    : VideoAdapter(kind, FontSource(std::move(fonts))) {}

VideoAdapter::VideoAdapter(AdapterKind kind, FontSource fonts)
    : kind_(kind), fonts_(std::move(fonts)), cga_(kCgaSize, 0) {
  // Text mode is supported on every kind of adapter, so this mode set cannot be refused. It
  // fetches no glyph, so a source that makes its fonts on demand is not asked here.
  setMode(kModeText);
}

bool VideoAdapter::supportsMode(int mode) const {
  switch (mode) {
    case kModeText:
    case kModeCga320:
      return true;
    case kModeEga640:
      return kind_ != AdapterKind::Cga;
    case kModeVga640:
      return kind_ == AdapterKind::Vga;
    default:
      return false;
  }
}

// An unsupported mode is refused before anything changes, so the old mode and picture stay.
// Setting the current mode again is not a shortcut: it blanks the memory and resets the colours
// like any other mode set.
bool VideoAdapter::setMode(int mode) {
  if (!supportsMode(mode)) return false;
  mode_ = mode;
  clear(0x07);
  // From here on the planar modes can count on four planes: setPixel, drawGlyph and the renderers
  // index them without a check. Text and CGA modes do without that memory. Planes made here start
  // as zeros, so it does no harm that clear ran first.
  if (mode_ == kModeEga640 || mode_ == kModeVga640) needPlanes();
  loadDefaults();
  setCellGeometry();
  return true;
}

void VideoAdapter::loadDefaults() {
  palette_ = kDefaultPaletteRegisters;
  border_ = 0;
  static const auto kDefaultDac = makeDefaultDac();
  // The first 64 DAC entries repeat the EGA's colours, so a palette register value shows the same
  // colour on both adapters until the DAC is changed: register 14h picks entry 20, which holds the
  // levels 42, 21, 0.
  for (int i = 0; i < 64; ++i) dac_[std::size_t(i)] = egaLevels(std::uint8_t(i));
  for (int i = 64; i < 256; ++i) dac_[std::size_t(i)] = kDefaultDac[std::size_t(i)];
  cgaPalette_ = 1;
  cgaBackground_ = 0;
}

void VideoAdapter::setCellGeometry() {
  switch (mode_) {
    case kModeVga640:
      cellHeight_ = 16;
      break;
    case kModeEga640:
      cellHeight_ = 14;
      break;
    case kModeCga320:
      cellHeight_ = 8;
      break;
    default:
      // With 25 rows this makes the text picture 400 lines high on a VGA, 350 on an EGA and 200 on
      // a CGA.
      cellHeight_ = kind_ == AdapterKind::Vga ? 16 : kind_ == AdapterKind::Ega ? 14 : 8;
      break;
  }
  // Half-width cells let 320 pixels hold as many columns as 640 do. The rows fill the graphics
  // heights exactly: 30 of 16 lines make 480, 25 of 14 make 350 and 25 of 8 make 200.
  cellWidth_ = mode_ == kModeCga320 ? 4 : 8;
  rows_ = mode_ == kModeVga640 ? 30 : 25;
  // The cached pointer belongs to the font of the old cell height; dropping it makes the next
  // glyphs() call pick the font anew.
  glyphs_ = nullptr;
}

const std::uint8_t* VideoAdapter::glyphs() const {
  // When the fonts cannot be made, the exception passes to the caller and glyphs_ stays null, so a
  // later call asks again. The pointer leads into the font set that fonts_ keeps alive.
  if (!glyphs_) glyphs_ = fonts_.fonts().forHeight(cellHeight_).rows.data();
  return glyphs_;
}

int VideoAdapter::pixelWidth() const {
  return mode_ == kModeCga320 ? 320 : 640;
}

int VideoAdapter::pixelHeight() const {
  switch (mode_) {
    case kModeVga640:
      return 480;
    case kModeEga640:
      return 350;
    case kModeCga320:
      return 200;
    default:
      return rows_ * cellHeight_;  // text: 25 rows of the adapter's character cells
  }
}

int VideoAdapter::textRows() const {
  return rows_;
}
int VideoAdapter::cellWidth() const {
  return cellWidth_;
}
int VideoAdapter::cellHeight() const {
  return cellHeight_;
}

// Positions off the grid are ignored. In graphics modes only the low bits of the attribute reach
// the pixels: 1Eh draws in colour 2 in mode 04h and in colour 14 in the planar modes. The grid
// still stores the whole byte, so attributeAt gives back 1Eh.
void VideoAdapter::putChar(int row, int col, std::uint8_t code, std::uint8_t attribute) {
  if (row < 0 || row >= rows_ || col < 0 || col >= kColumns) return;
  // The glyph first: when the fonts cannot be made, the cell is left as it was.
  if (isGraphics())
    drawGlyph(row, col, code, mode_ == kModeCga320 ? attribute & 0x3 : attribute & 0xF);
  chars_[cellIndex(row, col)] = code;
  attrs_[cellIndex(row, col)] = attribute;
}

// Draws the whole cell, not just the strokes: pixels the glyph leaves out become colour 0, so
// whatever was there before is overwritten.
void VideoAdapter::drawGlyph(int row, int col, std::uint8_t code, int colour) {
  const std::uint8_t* glyph = glyphs() + std::size_t(code) * std::size_t(cellHeight_);
  const std::size_t firstLine = std::size_t(row) * std::size_t(cellHeight_);
  if (mode_ == kModeCga320) {
    const std::uint8_t colourBits = std::uint8_t(colour * 0x55);  // the colour in all 4 pixels
    for (int y = 0; y < cellHeight_; ++y) {
      const std::size_t line = firstLine + std::size_t(y);
      // A cell of four 2-bit pixels is exactly one byte, so the column is the byte offset within
      // the line.
      const std::size_t offset = cgaRowOffset(line) + std::size_t(col);
      if (offset >= cga_.size()) return;
      // A glyph row 81h halves to 9h and spreads to C3h; for colour 2 the colour byte is AAh, and
      // the AND leaves 82h: colour 2 in the outer pixels, 0 between them.
      cga_[offset] = std::uint8_t(kCgaSpread[kHalfWidth[glyph[y]]] & colourBits);
    }
    return;
  }
  for (int y = 0; y < cellHeight_; ++y) {
    const std::size_t offset = (firstLine + std::size_t(y)) * kBytesPerRow + std::size_t(col);
    if (offset >= kPlaneSize) return;
    // A plane whose bit is set in the colour gets the glyph row, the others get 0: colour 5 puts
    // the shape in planes 0 and 2.
    for (int p = 0; p < 4; ++p) planes_[std::size_t(p)][offset] = (colour >> p) & 1 ? glyph[y] : 0;
  }
}

// Off the grid the answer is 0, which differs from a cleared cell: that holds 20h.
std::uint8_t VideoAdapter::charAt(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= kColumns) return 0;
  return chars_[cellIndex(row, col)];
}

std::uint8_t VideoAdapter::attributeAt(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= kColumns) return 0;
  return attrs_[cellIndex(row, col)];
}

std::string VideoAdapter::rowText(int row) const {
  return std::string(rowChars(row));
}

// The view points into the character memory: it shows later writes and must not outlive the
// adapter. rowText makes a copy for callers that keep the text. A row off the grid gives an empty
// view.
std::string_view VideoAdapter::rowChars(int row) const {
  if (row < 0 || row >= rows_) return {};
  const auto* first = chars_.data() + cellIndex(row, 0);
  return std::string_view(reinterpret_cast<const char*>(first), std::size_t(kColumns));
}

// Rows top to bottom move up by one, row `top` is lost and row `bottom` becomes blank. The range
// is clipped to the grid, and an empty range changes nothing. The attribute goes into the blank
// cells of the grid only; in graphics modes the freed pixel lines become colour 0.
void VideoAdapter::scrollUp(int top, int bottom, std::uint8_t attribute) {
  top = std::max(top, 0);
  bottom = std::min(bottom, rows_ - 1);
  if (top > bottom) return;
  const std::size_t moved = std::size_t(bottom - top);  // rows that move up by one
  // Source and target overlap whenever more than one row moves, hence memmove here and for the
  // pixels below.
  std::memmove(&chars_[cellIndex(top, 0)], &chars_[cellIndex(top + 1, 0)], moved * kColumns);
  std::memmove(&attrs_[cellIndex(top, 0)], &attrs_[cellIndex(top + 1, 0)], moved * kColumns);
  std::fill_n(&chars_[cellIndex(bottom, 0)], kColumns, kBlank);
  std::fill_n(&attrs_[cellIndex(bottom, 0)], kColumns, attribute);
  if (mode_ == kModeCga320) {
    // A cell row is 8 pixel rows: 4 in the even bank and 4 in the odd one.
    const std::size_t rowBytes = 4 * kCgaBytesPerRow;
    // Lines of one bank lie one after another, so each bank scrolls as a block of its own, 320
    // bytes a cell row.
    for (std::size_t bank : {std::size_t(0), kCgaOddBank}) {
      std::uint8_t* base = cga_.data() + bank;
      std::memmove(base + std::size_t(top) * rowBytes, base + std::size_t(top + 1) * rowBytes,
                   moved * rowBytes);
      std::memset(base + std::size_t(bottom) * rowBytes, 0, rowBytes);
    }
  } else if (isGraphics()) {
    // In one plane a cell row takes 14 * 80 = 1120 bytes at 14 lines and 1280 at 16; all four
    // planes must move alike or the colours would come apart.
    const std::size_t rowBytes = std::size_t(cellHeight_) * kBytesPerRow;
    for (auto& plane : planes_) {
      std::memmove(plane.data() + std::size_t(top) * rowBytes,
                   plane.data() + std::size_t(top + 1) * rowBytes, moved * rowBytes);
      std::memset(plane.data() + std::size_t(bottom) * rowBytes, 0, rowBytes);
    }
  }
}

// Blanks the grid and all pixel memory whatever the mode, and leaves the palette, the border and
// the mode as they are. The attribute does not colour any pixels: graphics memory becomes 0.
void VideoAdapter::clear(std::uint8_t attribute) {
  chars_.fill(kBlank);
  attrs_.fill(attribute);
  for (auto& plane : planes_) plane.fill(0);
  std::fill(cga_.begin(), cga_.end(), std::uint8_t(0));
}

void VideoAdapter::setPixel(int x, int y, int colour) {
  if (!isGraphics() || x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return;
  if (mode_ == kModeCga320) {
    const std::size_t offset = cgaRowOffset(std::size_t(y)) + std::size_t(x >> 2);
    // Four pixels a byte, the leftmost in the top bits: x = 5 is byte 1, shift 4, so only bits 5-4
    // change. Higher bits of the colour are dropped.
    const int shift = 6 - 2 * (x & 3);
    cga_[offset] = std::uint8_t((cga_[offset] & ~(0x3 << shift)) | ((colour & 0x3) << shift));
    return;
  }
  const std::size_t offset = std::size_t(y) * kBytesPerRow + std::size_t(x >> 3);
  // Eight pixels a byte: x = 10 is byte 1, bit 20h. The bit is set or cleared in every plane,
  // since a plane left alone would mix the old colour into the new one.
  const std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
  for (int p = 0; p < 4; ++p) {
    auto& b = planes_[std::size_t(p)][offset];
    b = (colour >> p) & 1 ? std::uint8_t(b | bit) : std::uint8_t(b & ~bit);
  }
}

// The reverse of setPixel. Text mode and points outside the picture give 0, which a caller cannot
// tell from a pixel of colour 0.
int VideoAdapter::pixel(int x, int y) const {
  if (!isGraphics() || x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return 0;
  if (mode_ == kModeCga320) {
    const std::size_t offset = cgaRowOffset(std::size_t(y)) + std::size_t(x >> 2);
    return (cga_[offset] >> (6 - 2 * (x & 3))) & 0x3;
  }
  const std::size_t offset = std::size_t(y) * kBytesPerRow + std::size_t(x >> 3);
  const int shift = 7 - (x & 7);
  int colour = 0;
  // Plane p supplies bit p of the colour: ones in planes 1 and 3 make colour 10.
  for (int p = 0; p < 4; ++p) colour |= ((planes_[std::size_t(p)][offset] >> shift) & 1) << p;
  return colour;
}

void VideoAdapter::fillRect(int x1, int y1, int x2, int y2, int colour) {
  if (!isGraphics()) return;
  // The corners may come in any order and both belong to the rectangle. Sorting comes before
  // clipping, so one wholly outside ends up with its edges crossed: x from 700 to 800 in a
  // 640-pixel mode gives left 700 and right 639, and nothing is drawn.
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), pixelWidth() - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), pixelHeight() - 1);
  if (left > right || top > bottom) return;

  // Each row is a first and a last byte, masked to the pixels inside, and whole bytes
  // between them; a rectangle inside one byte masks it on both sides.
  auto fillRow = [](std::uint8_t* row, int firstByte, int lastByte, std::uint8_t firstMask,
                    std::uint8_t lastMask, std::uint8_t value) {
    if (firstByte == lastByte) firstMask &= lastMask;
    row[firstByte] = std::uint8_t((row[firstByte] & ~firstMask) | (value & firstMask));
    if (firstByte == lastByte) return;
    if (lastByte - firstByte > 1) {
      std::memset(row + firstByte + 1, value, std::size_t(lastByte - firstByte - 1));
    }
    row[lastByte] = std::uint8_t((row[lastByte] & ~lastMask) | (value & lastMask));
  };

  if (mode_ == kModeCga320) {
    const std::uint8_t value = std::uint8_t((colour & 0x3) * 0x55);  // the colour in 4 pixels
    const std::uint8_t firstMask = std::uint8_t(0xFF >> (2 * (left & 3)));
    // For x from 5 to 10 the first mask is 3Fh in byte 1, pixels 5 to 7, and the last FCh in byte
    // 2, pixels 8 to 10.
    const std::uint8_t lastMask = std::uint8_t(0xFF << (2 * (3 - (right & 3))));
    for (int y = top; y <= bottom; ++y) {
      fillRow(cga_.data() + cgaRowOffset(std::size_t(y)), left >> 2, right >> 2, firstMask,
              lastMask, value);
    }
    return;
  }
  const std::uint8_t firstMask = std::uint8_t(0xFF >> (left & 7));
  // For x from 2 to 5 the masks are 3Fh and FCh; both edges lie in byte 0, so fillRow joins them
  // to 3Ch, the four pixels wanted.
  const std::uint8_t lastMask = std::uint8_t(0xFF << (7 - (right & 7)));
  for (int p = 0; p < 4; ++p) {
    // A plane takes part even when its bit of the colour is 0, because the old bits there have to
    // be cleared.
    const std::uint8_t value = (colour >> p) & 1 ? 0xFF : 0x00;
    std::uint8_t* plane = planes_[std::size_t(p)].data();
    for (int y = top; y <= bottom; ++y) {
      fillRow(plane + std::size_t(y) * kBytesPerRow, left >> 3, right >> 3, firstMask, lastMask,
              value);
    }
  }
}

void VideoAdapter::needPlanes() {
  if (planes_.empty()) planes_.resize(4);  // all zeros, as the memory was until now
}

// Memory that was never needed reads as 0, just as it would once made, so reading does not make
// the planes. Offsets and planes out of range read as 0 too.
std::uint8_t VideoAdapter::planeByte(int plane, std::size_t offset) const {
  if (plane < 0 || plane >= 4 || offset >= kPlaneSize || planes_.empty()) return 0;
  return planes_[std::size_t(plane)][offset];
}

// Works in every mode and makes the planes if need be. Value FFh with plane mask 5 and bit mask
// F0h sets the left four pixels in planes 0 and 2; the other bits and planes keep what they hold.
void VideoAdapter::writePlanes(std::size_t offset, std::uint8_t value, std::uint8_t planeMask,
                               std::uint8_t bitMask) {
  if (offset >= kPlaneSize) return;
  needPlanes();
  for (int p = 0; p < 4; ++p) {
    if (!((planeMask >> p) & 1)) continue;
    auto& b = planes_[std::size_t(p)][offset];
    b = std::uint8_t((b & ~bitMask) | (value & bitMask));
  }
}

void VideoAdapter::writePlaneSpan(int plane, std::size_t offset, const std::uint8_t* bytes,
                                  std::size_t n) {
  if (plane < 0 || plane >= 4 || offset >= kPlaneSize) return;
  // A span running past the end of the plane is cut there, not wrapped round to the start.
  n = std::min(n, kPlaneSize - offset);
  if (n == 0) return;
  needPlanes();
  std::memcpy(planes_[std::size_t(plane)].data() + offset, bytes, n);
}

std::span<std::uint8_t> VideoAdapter::planeMemory(int plane) {
  if (plane < 0 || plane >= 4) return {};
  return planes_[std::size_t(plane)];
}

std::uint8_t VideoAdapter::cgaByte(std::size_t offset) const {
  return offset < cga_.size() ? cga_[offset] : 0;
}

void VideoAdapter::writeCga(std::size_t offset, std::uint8_t value, std::uint8_t bitMask) {
  if (offset >= cga_.size()) return;
  // Bits set in the mask come from the value, the others stay: mask 30h replaces only the second
  // of the byte's four pixels.
  cga_[offset] = std::uint8_t((cga_[offset] & ~bitMask) | (value & bitMask));
}

void VideoAdapter::setPaletteRegister(int index, std::uint8_t value) {
  if (index < 0 || index >= 16) return;
  // Six bits are what egaLevels reads, and they keep the register within the first 64 DAC entries
  // when resolvedPalette uses it as an index.
  palette_[std::size_t(index)] = value & 0x3F;
}

std::uint8_t VideoAdapter::paletteRegister(int index) const {
  return index >= 0 && index < 16 ? palette_[std::size_t(index)] : 0;
}

void VideoAdapter::setBorder(std::uint8_t value) {
  border_ = value & 0x3F;
}

void VideoAdapter::setDac(int index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (index < 0 || index >= 256) return;
  // Levels are 6-bit: a caller with 8-bit values must scale them down first, since the mask drops
  // the top bits and turns 64 into 0.
  dac_[std::size_t(index)] = {std::uint8_t(r & 0x3F), std::uint8_t(g & 0x3F),
                              std::uint8_t(b & 0x3F)};
}

std::array<std::uint8_t, 3> VideoAdapter::dac(int index) const {
  if (index < 0 || index >= 256) return {0, 0, 0};
  return dac_[std::size_t(index)];
}

void VideoAdapter::setCgaPalette(int palette, int background) {
  cgaPalette_ = palette & 1;
  cgaBackground_ = background & 0x1F;
}

std::array<Rgb, 16> VideoAdapter::resolvedPalette() const {
  std::array<Rgb, 16> out{};
  if (mode_ == kModeCga320) {
    // Pixel value 0 shows the background colour, 1 to 3 the chosen palette's colours, made
    // intense by bit 4 of the background value.
    const std::array<Rgb, 4> four = cgaColours(cgaPalette_, cgaBackground_);
    // The four colours repeat to fill all 16 places, so the palette has the same size in each
    // mode.
    for (int i = 0; i < 16; ++i) out[std::size_t(i)] = four[std::size_t(i & 3)];
    return out;
  }
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t reg = palette_[std::size_t(i)];
    switch (kind_) {
      case AdapterKind::Cga:  // no palette registers: the fixed 16 colours
        out[std::size_t(i)] = kPcColours[std::size_t(i)];
        break;
      case AdapterKind::Ega:  // the register is the colour
        out[std::size_t(i)] = fromLevels(egaLevels(reg));
        break;
      case AdapterKind::Vga:  // the register picks a DAC entry
        out[std::size_t(i)] = fromLevels(dac_[reg]);
        break;
    }
  }
  return out;
}

Rgb VideoAdapter::colour(int index) const {
  // Higher bits of the index are dropped: in mode 04h index 5 means 1. The whole palette is worked
  // out on each call, so a loop over many pixels does better to take resolvedPalette once.
  return resolvedPalette()[std::size_t(index & (mode_ == kModeCga320 ? 0x3 : 0xF))];
}

Frame VideoAdapter::render() const {
  Frame frame;
  IndexedFrame indexed;
  render(frame, indexed);
  return frame;
}

// Both frames belong to the caller, so passing the same ones again reuses their buffers. `indexed`
// is left holding the same picture as indices.
void VideoAdapter::render(Frame& frame, IndexedFrame& indexed) const {
  renderIndexed(indexed);
  frame.width = indexed.width;
  frame.height = indexed.height;
  frame.pixels.resize(indexed.indices.size());
  for (std::size_t i = 0; i < indexed.indices.size(); ++i) {
    frame.pixels[i] = indexed.palette[indexed.indices[i]];
  }
}

IndexedFrame VideoAdapter::renderIndexed() const {
  IndexedFrame frame;
  renderIndexed(frame);
  return frame;
}

// Every mode below writes every pixel, so the buffer is only resized, never cleared.
void VideoAdapter::renderIndexed(IndexedFrame& frame) const {
  frame.width = pixelWidth();
  frame.height = pixelHeight();
  frame.indices.resize(std::size_t(frame.width) * std::size_t(frame.height));
  renderIndexedRows(frame, 0, frame.height - 1);
}

// Redraws the lines top to bottom of a frame that already holds an earlier picture; the other
// lines keep their old indices. The size test cannot tell apart two modes of equal size, such as
// text and graphics at 640 by 350 on an EGA, so after a mode change the caller must ask for all
// lines, as differingRows then reports.
void VideoAdapter::renderIndexedRows(IndexedFrame& frame, int top, int bottom) const {
  if (frame.width != pixelWidth() || frame.height != pixelHeight() ||
      frame.indices.size() != std::size_t(frame.width) * std::size_t(frame.height)) {
    // This comes back here with the sizes set right, so it does not recurse a second time.
    renderIndexed(frame);
    return;
  }
  top = std::max(top, 0);
  bottom = std::min(bottom, frame.height - 1);
  frame.colours = mode_ == kModeCga320 ? 4 : 16;
  // Renewed even for a few lines or none, so a palette change reaches the whole frame without
  // redrawing its indices.
  frame.palette = resolvedPalette();
  std::uint8_t* out = frame.indices.data();

  if (mode_ == kModeText) {
    // Foreground in the low nibble, background in bits 4-6; the blink bit is shown steady.
    const std::uint8_t* glyphs = this->glyphs();
    for (int y = top; y <= bottom; ++y) {
      const int row = y / cellHeight_, glyphRow = y % cellHeight_;
      std::uint8_t* line = out + std::size_t(y) * std::size_t(frame.width);
      for (int col = 0; col < kColumns; ++col) {
        const std::uint8_t attr = attrs_[cellIndex(row, col)];
        const std::uint8_t fg = attr & 0xF;
        const std::uint8_t bg = (attr >> 4) & 0x7;
        const std::uint8_t bits =
            glyphs[std::size_t(chars_[cellIndex(row, col)]) * std::size_t(cellHeight_) +
                   std::size_t(glyphRow)];
        std::uint8_t* cell = line + std::size_t(col) * 8;
        for (int x = 0; x < 8; ++x) cell[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
    return;
  }

  if (mode_ == kModeCga320) {
    for (int y = top; y <= bottom; ++y) {
      const std::uint8_t* src = cga_.data() + cgaRowOffset(std::size_t(y));
      std::uint8_t* line = out + std::size_t(y) * std::size_t(frame.width);
      for (int xb = 0; xb < frame.width / 4; ++xb) {
        const std::uint8_t b = src[xb];
        // A byte of 1Bh gives the indices 0, 1, 2, 3 from left to right.
        line[4 * xb] = b >> 6;
        line[4 * xb + 1] = (b >> 4) & 3;
        line[4 * xb + 2] = (b >> 2) & 3;
        line[4 * xb + 3] = b & 3;
      }
    }
    return;
  }

  // Planar modes: page 0, 80 bytes a row, bit 7 the leftmost pixel. Eight pixels at a time:
  // each plane byte spread to one bit in each of eight bytes, leftmost pixel first.
  static constexpr std::array<std::uint64_t, 256> kSpread = [] {
    std::array<std::uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
      std::uint64_t v = 0;
      for (int bit = 0; bit < 8; ++bit) {
        // The leftmost pixel goes to the lowest byte: 81h sets byte 0 and byte 7 to 1.
        if (b & (0x80 >> bit)) v |= std::uint64_t(1) << (8 * bit);
      }
      t[std::size_t(b)] = v;
    }
    return t;
  }();
  // Needed before the unsigned arithmetic below, where a negative bottom would become a huge end.
  if (top > bottom) return;
  const std::size_t end = std::size_t(bottom + 1) * kBytesPerRow;
  for (std::size_t at = std::size_t(top) * kBytesPerRow; at < end; ++at) {
    // Each byte holds 0 or 1 before the shifts, so plane p fills bit p of every byte without
    // spilling into its neighbour.
    const std::uint64_t v = kSpread[planes_[0][at]] | kSpread[planes_[1][at]] << 1 |
                            kSpread[planes_[2][at]] << 2 | kSpread[planes_[3][at]] << 3;
    // Byte i of v is pixel i: on a little-endian machine v is stored as it is.
    if constexpr (std::endian::native == std::endian::little) {
      // A line is 80 plane bytes and 640 indices, so eight times the source offset is the target
      // offset for the whole picture.
      std::memcpy(out + at * 8, &v, 8);
    } else {
      std::uint8_t lanes[8];
      for (int i = 0; i < 8; ++i) lanes[i] = std::uint8_t(v >> (8 * i));
      std::memcpy(out + at * 8, lanes, 8);
    }
  }
}

// Gives the first and last pixel line whose indices may differ, as renderIndexedRows takes them;
// equal lines in between are included. With no difference the result is {height, -1}, an empty
// range. Colours are not compared, since a change of palette alone leaves the indices as they are.
std::pair<int, int> VideoAdapter::differingRows(const VideoAdapter& other) const {
  const int height = pixelHeight();
  if (mode_ != other.mode_ || kind_ != other.kind_) return {0, height - 1};
  int first = height, last = -1;
  const auto mark = [&](int from, int to) {
    first = std::min(first, from);
    last = std::max(last, to);
  };
  if (mode_ == kModeText) {
    // Other fonts can alter any cell even where the characters are equal, so all lines count as
    // different.
    if (!fonts_.sameAs(other.fonts_)) return {0, height - 1};
    for (int row = 0; row < rows_; ++row) {
      const std::size_t at = cellIndex(row, 0);
      if (!std::equal(chars_.begin() + std::ptrdiff_t(at),
                      chars_.begin() + std::ptrdiff_t(at + kColumns),
                      other.chars_.begin() + std::ptrdiff_t(at)) ||
          !std::equal(attrs_.begin() + std::ptrdiff_t(at),
                      attrs_.begin() + std::ptrdiff_t(at + kColumns),
                      other.attrs_.begin() + std::ptrdiff_t(at))) {
        mark(row * cellHeight_, (row + 1) * cellHeight_ - 1);
      }
    }
  } else if (mode_ == kModeCga320) {
    for (int y = 0; y < height; ++y) {
      const std::size_t at = cgaRowOffset(std::size_t(y));
      if (std::memcmp(cga_.data() + at, other.cga_.data() + at, 80) != 0) mark(y, y);
    }
  } else {
    for (int y = 0; y < height; ++y) {
      const std::size_t at = std::size_t(y) * kBytesPerRow;
      for (std::size_t p = 0; p < 4; ++p) {
        if (std::memcmp(planes_[p].data() + at, other.planes_[p].data() + at, kBytesPerRow) != 0) {
          mark(y, y);
          break;
        }
      }
    }
  }
  return {first, last};
}

// As renderIndexed, straight into packed rows: planes and CGA memory hold their pixels in
// that order already, so whole bytes go over at a time.
void VideoAdapter::renderPacked(PackedFrame& frame) const {
  frame.width = pixelWidth();
  frame.height = pixelHeight();
  frame.bitsPerPixel = mode_ == kModeCga320 ? 2 : 4;
  frame.colours = 1 << frame.bitsPerPixel;
  // Rounded up to whole bytes: 80 for 320 pixels at 2 bits, 320 for 640 pixels at 4 bits.
  frame.stride = (std::size_t(frame.width) * std::size_t(frame.bitsPerPixel) + 7) / 8;
  frame.rows.resize(frame.stride * std::size_t(frame.height));
  frame.palette = resolvedPalette();
  std::uint8_t* out = frame.rows.data();

  if (mode_ == kModeText) {
    // Two pixels a byte: for each cell the four pairs of background and foreground.
    const std::uint8_t* glyphs = this->glyphs();
    for (int row = 0; row < rows_; ++row) {
      for (int col = 0; col < kColumns; ++col) {
        const std::uint8_t attr = attrs_[cellIndex(row, col)];
        const std::uint8_t fg = attr & 0xF;
        const std::uint8_t bg = (attr >> 4) & 0x7;
        const std::uint8_t pairs[4] = {std::uint8_t(bg << 4 | bg), std::uint8_t(bg << 4 | fg),
                                       std::uint8_t(fg << 4 | bg), std::uint8_t(fg << 4 | fg)};
        const std::uint8_t* glyph =
            glyphs + std::size_t(chars_[cellIndex(row, col)]) * std::size_t(cellHeight_);
        for (int y = 0; y < cellHeight_; ++y) {
          std::uint8_t* cell =
              out + (std::size_t(row) * std::size_t(cellHeight_) + std::size_t(y)) * frame.stride +
              std::size_t(col) * 4;
          const std::uint8_t bits = glyph[y];
          // Two glyph bits at a time pick the byte: 1Bh, the pairs 00, 01, 10 and 11, takes the
          // four entries in order.
          for (int pair = 0; pair < 4; ++pair) cell[pair] = pairs[(bits >> (6 - 2 * pair)) & 3];
        }
      }
    }
    return;
  }

  if (mode_ == kModeCga320) {
    for (int y = 0; y < frame.height; ++y) {
      std::memcpy(out + std::size_t(y) * frame.stride, cga_.data() + cgaRowOffset(std::size_t(y)),
                  frame.stride);
    }
    return;
  }

  // Planar modes: each plane byte (eight pixels) spread to one bit of each of eight nibbles,
  // the leftmost pixel in the high nibble of the first byte.
  static constexpr std::array<std::uint32_t, 256> kNibbles = [] {
    std::array<std::uint32_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
      std::uint32_t v = 0;
      for (int bit = 0; bit < 8; ++bit) {
        // Even bits go to a high nibble and odd ones to a low nibble: 80h gives 10h in the first
        // byte and 40h gives 01h. A leftmost pixel set in all four planes adds up to F0h.
        if (b & (0x80 >> bit)) v |= std::uint32_t(1) << (8 * (bit / 2) + (bit % 2 ? 0 : 4));
      }
      t[std::size_t(b)] = v;
    }
    return t;
  }();
  const std::size_t bytes = std::size_t(frame.height) * kBytesPerRow;
  for (std::size_t at = 0; at < bytes; ++at) {
    const std::uint32_t v = kNibbles[planes_[0][at]] | kNibbles[planes_[1][at]] << 1 |
                            kNibbles[planes_[2][at]] << 2 | kNibbles[planes_[3][at]] << 3;
    // Taking the bytes out by shifts gives the same order on every machine.
    for (int i = 0; i < 4; ++i) out[at * 4 + std::size_t(i)] = std::uint8_t(v >> (8 * i));
  }
}

// Tries the cheap comparisons first and renders both pictures only when these cannot decide.
// Adapters of different kinds or modes count as different even if their pictures would match.
bool VideoAdapter::showsSameAs(const VideoAdapter& other) const {
  if (mode_ != other.mode_ || kind_ != other.kind_) return false;
  const auto colours = resolvedPalette();
  const bool samePalette = colours == other.resolvedPalette();
  bool sameMemory = false;
  if (mode_ == kModeText) {
    const std::size_t cells = std::size_t(rows_) * kColumns;
    // The same mode on the same kind of adapter: the same cell height, so the same glyphs
    // when the fonts are the same.
    sameMemory = fonts_.sameAs(other.fonts_) &&
                 std::equal(chars_.begin(), chars_.begin() + cells, other.chars_.begin()) &&
                 std::equal(attrs_.begin(), attrs_.begin() + cells, other.attrs_.begin());
  } else if (mode_ == kModeCga320) {
    sameMemory = cga_ == other.cga_;
  } else {
    // Only the bytes on the screen count, 28000 a plane at 350 lines and 38400 at 480; writes
    // beyond them leave the pictures equal.
    const std::size_t bytes = std::size_t(pixelHeight()) * kBytesPerRow;
    sameMemory = true;
    for (std::size_t p = 0; p < 4 && sameMemory; ++p) {
      sameMemory = std::memcmp(planes_[p].data(), other.planes_[p].data(), bytes) == 0;
    }
  }
  if (sameMemory && samePalette) return true;
  // Different memory under the same palette shows a different picture when no two indices
  // the mode can show share a colour.
  if (!sameMemory && samePalette && mode_ != kModeText) {
    const int shown = mode_ == kModeCga320 ? 4 : 16;
    bool distinct = true;
    for (int i = 0; i < shown && distinct; ++i) {
      for (int j = i + 1; j < shown && distinct; ++j) {
        distinct = !(colours[std::size_t(i)] == colours[std::size_t(j)]);
      }
    }
    if (distinct) return false;
  }
  // Otherwise the pixels themselves decide.
  const Frame mine = render(), theirs = other.render();
  return mine.pixels == theirs.pixels;
}

}  // namespace pc
