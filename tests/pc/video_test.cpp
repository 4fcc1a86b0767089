/*
 * Drives an emulated PC video adapter through its public calls and checks what it stores, draws
 * and shows as a VGA, EGA or CGA in text mode 03h and graphics modes 04h, 10h and 12h. Most tests
 * build an adapter in a given mode, write characters, pixels or raw bytes, then read back memory,
 * grid, registers or a rendered picture. Whole-memory snapshots are the main tool: one taken
 * before a call and one after show both the intended change and any stray write. Registers lie
 * outside the snapshot and are read on their own. Glyph checks compare against the drawn font set
 * the adapters are given.
 */
#include "pc/video.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "support/fonts.h"

namespace {

using pc::AdapterKind;
using pc::Rgb;
using pc::VideoAdapter;

// The sixteen PC colours as eight-bit RGB, built from the levels 0, 85, 170 and 255. Brown is the
// odd one: its green is 85, half of its red, where the pattern of the other dark colours would
// give 170.
constexpr Rgb kBlack{0, 0, 0}, kBlue{0, 0, 170}, kGreen{0, 170, 0}, kCyan{0, 170, 170},
    kRed{170, 0, 0}, kMagenta{170, 0, 170}, kBrown{170, 85, 0}, kGrey{170, 170, 170},
    kDarkGrey{85, 85, 85}, kLightGreen{85, 255, 85}, kLightCyan{85, 255, 255},
    kLightRed{255, 85, 85}, kLightMagenta{255, 85, 255}, kYellow{255, 255, 85},
    kWhite{255, 255, 255};

// Used for trace messages only. Whatever is neither Vga nor Ega is named "cga", so a new kind
// would need its own branch here to be reported properly.
const char* kindName(AdapterKind kind) {
  return kind == AdapterKind::Vga ? "vga" : kind == AdapterKind::Ega ? "ega" : "cga";
}

// Builds an adapter and puts it in the mode in one step. The check is an EXPECT because a fatal
// ASSERT needs a function returning void; if the mode is refused, the test goes on with an adapter
// still in text mode and reports this failure first.
VideoAdapter adapter(AdapterKind kind, int mode) {
  VideoAdapter v(kind, dvtest::DrawnFonts());
  EXPECT_TRUE(v.setMode(mode));
  return v;
}

// Everything a write could reach: the four planes, CGA memory and the character grid.
std::vector<std::uint8_t> memoryOf(const VideoAdapter& v) {
  // The order matters, since tests work out indices into the result: byte i of plane p is at p *
  // kPlaneSize + i, CGA memory starts at 4 * kPlaneSize, and the character and attribute pairs
  // come last. Palette registers, DAC, border and CGA palette are not included.
  std::vector<std::uint8_t> out;
  for (int p = 0; p < 4; ++p) {
    for (std::size_t i = 0; i < VideoAdapter::kPlaneSize; ++i) out.push_back(v.planeByte(p, i));
  }
  for (std::size_t i = 0; i < VideoAdapter::kCgaSize; ++i) out.push_back(v.cgaByte(i));
  // Runs to kMaxRows rather than to the mode's own row count, so snapshots have the same length in
  // every mode. Rows the mode does not have read as 0.
  for (int r = 0; r < VideoAdapter::kMaxRows; ++r) {
    for (int c = 0; c < VideoAdapter::kColumns; ++c) {
      out.push_back(v.charAt(r, c));
      out.push_back(v.attributeAt(r, c));
    }
  }
  return out;
}

// Returns a reference into the shared set and keeps nothing alive itself, so it relies on the set
// behind DrawnFonts() outliving the use. The height must be one the set has: the callers pass cell
// heights of 8, 14 and 16.
const pc::Font& fontFor(int height) {
  return dvtest::DrawnFonts()->forHeight(height);
}

// ---------------------------------------------------------------------------------------------
// Modes

TEST(VideoModes, EachKindOffersItsModes) {
  struct Case {
    AdapterKind kind;
    int mode;
    bool offered;
  };
  // The refused numbers are chosen to catch loose checks. 112h has 12h in its low eight bits, so a
  // mode number cut down to a byte would be accepted, and -1 covers the negative side.
  const Case cases[] = {
      {AdapterKind::Vga, 0x12, true},  {AdapterKind::Vga, 0x10, true},
      {AdapterKind::Vga, 0x04, true},  {AdapterKind::Vga, 0x03, true},
      {AdapterKind::Ega, 0x12, false}, {AdapterKind::Ega, 0x10, true},
      {AdapterKind::Ega, 0x04, true},  {AdapterKind::Ega, 0x03, true},
      {AdapterKind::Cga, 0x12, false}, {AdapterKind::Cga, 0x10, false},
      {AdapterKind::Cga, 0x04, true},  {AdapterKind::Cga, 0x03, true},
      {AdapterKind::Vga, 0x13, false}, {AdapterKind::Vga, 0x09, false},
      {AdapterKind::Vga, -1, false},   {AdapterKind::Vga, 0x112, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kindName(c.kind)) + " mode " + std::to_string(c.mode));
    VideoAdapter v(c.kind, dvtest::DrawnFonts());
    EXPECT_EQ(v.mode(), pc::kModeText) << "starts in text mode";
    // Leaves a mark in the grid before the mode set. An accepted mode would clear it, so finding
    // it again after a refusal shows that the refusal came before any clearing.
    v.putChar(3, 4, 'Q', 0x1E);
    EXPECT_EQ(v.supportsMode(c.mode), c.offered);
    EXPECT_EQ(v.setMode(c.mode), c.offered);
    if (c.offered) {
      EXPECT_EQ(v.mode(), c.mode);
    } else {
      // A refused mode changes nothing.
      EXPECT_EQ(v.mode(), pc::kModeText);
      EXPECT_EQ(v.charAt(3, 4), 'Q');
      EXPECT_EQ(v.attributeAt(3, 4), 0x1E);
    }
  }
}

TEST(VideoModes, GeometryOfEachMode) {
  struct Case {
    AdapterKind kind;
    int mode;
    int width, height, rows, cellWidth, cellHeight;
  };
  // The numbers of each row hang together: rows are height / cellHeight (480 / 16 = 30, 350 / 14 =
  // 25, 200 / 8 = 25), and width is 80 * cellWidth. Mode 04h therefore keeps 80 columns across 320
  // pixels by halving the cell to 4 pixels.
  const Case cases[] = {
      {AdapterKind::Vga, 0x12, 640, 480, 30, 8, 16}, {AdapterKind::Vga, 0x10, 640, 350, 25, 8, 14},
      {AdapterKind::Ega, 0x10, 640, 350, 25, 8, 14}, {AdapterKind::Vga, 0x04, 320, 200, 25, 4, 8},
      {AdapterKind::Cga, 0x04, 320, 200, 25, 4, 8},  {AdapterKind::Vga, 0x03, 640, 400, 25, 8, 16},
      {AdapterKind::Ega, 0x03, 640, 350, 25, 8, 14}, {AdapterKind::Cga, 0x03, 640, 200, 25, 8, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kindName(c.kind)) + " mode " + std::to_string(c.mode));
    VideoAdapter v = adapter(c.kind, c.mode);
    EXPECT_EQ(v.pixelWidth(), c.width);
    EXPECT_EQ(v.pixelHeight(), c.height);
    EXPECT_EQ(v.textRows(), c.rows);
    EXPECT_EQ(v.textColumns(), 80);
    EXPECT_EQ(v.cellWidth(), c.cellWidth);
    EXPECT_EQ(v.cellHeight(), c.cellHeight);
    // The getters and the rendered frame must agree, as callers may size their buffers from either
    // one.
    pc::Frame frame = v.render();
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
    EXPECT_EQ(frame.pixels.size(), std::size_t(c.width) * std::size_t(c.height));
  }
}

TEST(VideoModes, SettingAModeClearsMemoryAndLoadsDefaultRegisters) {
  // Indexed by colour number; each value is the DAC entry the colour shows. Colour 6 holds 14h,
  // which has full dark red and only the weak green bit (42, 21, 0), giving brown; 06h would give
  // (42, 42, 0). Colours 8 to 15 start at 38h, where all three weak bits are set, which makes them
  // the bright half.
  const std::uint8_t defaults[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  for (int mode : {0x12, 0x10, 0x04, 0x03}) {
    SCOPED_TRACE(mode);
    // Starts in 12h so that the character, pixel and plane writes below all land. Since 12h is
    // also one of the modes set, the loop covers setting the mode that is already active, which
    // has to clear everything just the same.
    VideoAdapter v = adapter(AdapterKind::Vga, 0x12);
    v.putChar(2, 2, 0xDB, 0x0F);
    v.setPixel(600, 470, 9);
    v.writePlanes(0xFFFF, 0xFF, 0x0F);
    v.writeCga(0x3FFF, 0xFF);
    // Every register gets a value that differs from most defaults, so a mode set that reloaded
    // only part of them would leave a trace.
    for (int i = 0; i < 16; ++i) v.setPaletteRegister(i, 0x3F);
    for (int i = 0; i < 256; ++i) v.setDac(i, 1, 2, 3);
    v.setBorder(0x15);
    v.setCgaPalette(0, 0x1F);

    ASSERT_TRUE(v.setMode(mode));
    const auto memory = memoryOf(v);
    // Stops short of the grid at the end of the snapshot, because cleared cells are judged by how
    // they read, as blanks, in the loop that follows. ASSERT ends the test at the first wrong byte
    // instead of reporting a whole plane of them.
    for (std::size_t i = 0; i < 4 * VideoAdapter::kPlaneSize + VideoAdapter::kCgaSize; ++i) {
      ASSERT_EQ(memory[i], 0) << "memory byte " << i;
    }
    for (int r = 0; r < v.textRows(); ++r) EXPECT_EQ(v.rowText(r), std::string(80, ' '));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(v.paletteRegister(i), defaults[i]) << "register " << i;
    EXPECT_EQ(v.border(), 0);
    // The first 64 DAC entries are the 64 EGA colours: rgbRGB, each component at 0, 21, 42, 63.
    for (int i = 0; i < 64; ++i) {
      // The low three bits of the entry number add 42 to blue, green and red, the high three add
      // 21. Entry 14h has bits 2 and 4 set, so red is 42, green is 21 and blue is 0; entry 3Fh has
      // all six and reaches 63 everywhere.
      std::uint8_t r = std::uint8_t(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21);
      std::uint8_t g = std::uint8_t(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21);
      std::uint8_t b = std::uint8_t((i & 1) * 42 + ((i >> 3) & 1) * 21);
      EXPECT_EQ(v.dac(i), (std::array<std::uint8_t, 3>{r, g, b})) << "DAC " << i;
    }
    EXPECT_EQ(v.dac(255), (std::array<std::uint8_t, 3>{0, 0, 0}));
    // Asks only that the entry no longer holds the 1, 2, 3 written above. Which colour the default
    // table puts there is left open.
    EXPECT_NE(v.dac(64), (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(v.cgaPalette(), 1);
    EXPECT_EQ(v.cgaBackground(), 0);
  }
}

TEST(VideoModes, ConstructionNeedsFullFonts) {
  EXPECT_THROW(VideoAdapter(AdapterKind::Vga, nullptr), std::invalid_argument);
  // A deep copy of the set, because shrinking a font in the shared one would spoil it for the
  // other tests.
  auto shortFont = std::make_shared<pc::FontSet>(*dvtest::DrawnFonts());
  shortFont->font14.rows.resize(100);
  EXPECT_THROW(VideoAdapter(AdapterKind::Ega, shortFont), std::invalid_argument);
  auto wrongHeight = std::make_shared<pc::FontSet>(*dvtest::DrawnFonts());
  // The font put in the 16-row slot is complete in itself but 8 rows high, so a check that merely
  // looks for a font with data would let it through. The height has to match the slot.
  wrongHeight->font16 = wrongHeight->font8;
  EXPECT_THROW(VideoAdapter(AdapterKind::Vga, wrongHeight), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------------
// Fonts made on first use

// A source of the drawn fonts that counts how often it was asked to make them.
struct CountedFonts {
  // The count lives on the heap and is shared, so the maker, every copy of the source and the test
  // see the same number.
  std::shared_ptr<int> made = std::make_shared<int>(0);
  // The lambda captures the shared pointer by value, so a source stays usable after this object is
  // gone. Each call gives a new source with fonts of its own to make, though all of them add to
  // one count.
  pc::FontSource source() const {
    return pc::FontSource([made = made] {
      ++*made;
      return dvtest::DrawnFonts();
    });
  }
};

// Only a glyph drawn into a graphics mode or a text screen rendered needs the fonts: mode
// sets, the grid, pixels, rectangles, graphics pictures and comparing a page with a copy of
// itself make none. What is drawn is what fonts given at the start draw.
TEST(VideoFonts, TheFontsAreMadeWhenTheFirstGlyphIsNeeded) {
  struct Case {
    const char* name;
    AdapterKind kind;
    int mode;
    std::function<void(VideoAdapter&)> use;
    bool needsFonts;
  };
  // One lambda for all modes. Row 29 exists only in the 30-row mode 12h; in the 25-row modes that
  // second write falls off the grid and is dropped, and the first one alone decides whether a
  // glyph is needed.
  const auto text = [](VideoAdapter& v) {
    v.putChar(3, 7, 'A', 0x1E);
    v.putChar(29, 79, 0xDB, 0x0C);
  };
  const std::vector<Case> cases = {
      {"every mode set", AdapterKind::Vga, pc::kModeText,
       [](VideoAdapter& v) {
         for (int m : {pc::kModeVga640, pc::kModeEga640, pc::kModeCga320, pc::kModeText})
           v.setMode(m);
       },
       false},
      {"text mode: the grid", AdapterKind::Vga, pc::kModeText,
       [&](VideoAdapter& v) {
         text(v);
         v.scrollUp(0, 24, 0x07);
         (void)v.rowText(2);
         v.clear();
       },
       false},
      {"12h: pixels, boxes, picture", AdapterKind::Vga, pc::kModeVga640,
       [](VideoAdapter& v) {
         v.setPixel(5, 5, 9);
         v.fillRect(10, 10, 200, 100, 4);
         v.scrollUp(0, 29, 0);
         (void)v.renderIndexed();
       },
       false},
      {"04h: pixels and picture", AdapterKind::Cga, pc::kModeCga320,
       [](VideoAdapter& v) {
         v.fillRect(0, 0, 50, 50, 2);
         (void)v.render();
       },
       false},
      {"text mode: the same page as a copy of itself", AdapterKind::Ega, pc::kModeText,
       [&](VideoAdapter& v) {
         // Compared against a copy made afterwards, which shares the font source. That lets the
         // pages be compared cell by cell, with no glyph looked at.
         text(v);
         const VideoAdapter copy = v;
         EXPECT_TRUE(v.showsSameAs(copy));
       },
       false},
      {"12h: a character", AdapterKind::Vga, pc::kModeVga640, text, true},
      {"10h: a character", AdapterKind::Ega, pc::kModeEga640, text, true},
      {"04h: a character", AdapterKind::Cga, pc::kModeCga320, text, true},
      {"text mode rendered", AdapterKind::Vga, pc::kModeText,
       [&](VideoAdapter& v) {
         text(v);
         (void)v.render();
       },
       true},
  };
  for (const Case& c : cases) {
    CountedFonts counted;
    VideoAdapter lazy(c.kind, counted.source());
    // The reference for the lazy adapter: it gets finished fonts at construction and runs the same
    // steps, so any difference in memory or picture comes from making the fonts late.
    VideoAdapter given(c.kind, dvtest::DrawnFonts());
    for (VideoAdapter* v : {&lazy, &given}) {
      v->setMode(c.mode);
      c.use(*v);
    }
    // Must be checked before the render calls below, since rendering a text screen needs the fonts
    // itself and would raise a count of 0 to 1. The last check then asks only for at most 1.
    EXPECT_EQ(*counted.made, c.needsFonts ? 1 : 0) << c.name;
    EXPECT_EQ(memoryOf(lazy), memoryOf(given)) << c.name;
    EXPECT_EQ(lazy.render().pixels, given.render().pixels) << c.name;
    EXPECT_LE(*counted.made, 1) << c.name << ": made once, however often needed";
  }
}

// An adapter copied before its first glyph shares the fonts with the original: made once.
TEST(VideoFonts, AnAdapterAndItsCopiesMakeTheFontsOnce) {
  CountedFonts counted;
  VideoAdapter original(AdapterKind::Vga, counted.source());
  original.setMode(pc::kModeVga640);
  // Copied while no fonts exist yet, so what the copy has to share is the making of them, not a
  // finished set. Sharing only finished fonts would leave each adapter to make its own.
  VideoAdapter copy = original;
  VideoAdapter assigned(AdapterKind::Vga, dvtest::DrawnFonts());
  assigned = original;
  // The first of the three to draw makes the fonts and the other two find them ready. With
  // separate makings the count would be 3.
  for (VideoAdapter* v : {&copy, &original, &assigned}) v->putChar(0, 0, 'x', 15);
  EXPECT_EQ(*counted.made, 1);
  // Text pages under the same fonts compare by their cells; under two separate sources by
  // their pixels, which makes the other's fonts.
  CountedFonts other;
  // Both adapters get fresh sources, so their fonts cannot be known to be equal and the comparison
  // has to go to the pixels. Only other.made is checked afterwards, because counted.made may rise
  // again through the new source given to a.
  VideoAdapter a(AdapterKind::Vga, counted.source()), b(AdapterKind::Vga, other.source());
  a.putChar(1, 1, 'q', 7);
  b.putChar(1, 1, 'q', 7);
  EXPECT_TRUE(a.showsSameAs(b));
  // The same comparison a second time, now with a character more. Its pixels come from the fonts
  // already made, so other.made stays at 1 over both calls.
  b.putChar(1, 2, 'r', 7);
  EXPECT_FALSE(a.showsSameAs(b));
  EXPECT_EQ(*other.made, 1);
}

// Fonts that cannot be made: the error reaches the caller that needed a glyph, the cell is
// left as it was, and the next glyph tries again. A set that is not full is refused then.
TEST(VideoFonts, FontsThatCannotBeMadeFailTheCallThatNeedsThem) {
  // Counts the attempts. The maker fails on the first and succeeds from the second on, which
  // stands for a font that turns up later.
  int calls = 0;
  VideoAdapter v(AdapterKind::Vga, pc::FontSource([&calls]() -> std::shared_ptr<const pc::FontSet> {
                   if (++calls == 1) throw std::runtime_error("font file missing");
                   return dvtest::DrawnFonts();
                 }));
  v.setMode(pc::kModeVga640);
  // The snapshot holds the grid as well as the planes, so it catches a putChar that stores the
  // character first and only then fails to draw it. The glyph has to be fetched before anything is
  // written.
  const std::vector<std::uint8_t> before = memoryOf(v);
  EXPECT_THROW(v.putChar(2, 3, 'K', 14), std::runtime_error);
  EXPECT_EQ(memoryOf(v), before);
  // The same call again, now succeeding. A source that remembered its failure would throw here
  // too.
  v.putChar(2, 3, 'K', 14);
  EXPECT_EQ(v.charAt(2, 3), 'K');
  VideoAdapter given = adapter(AdapterKind::Vga, pc::kModeVga640);
  given.putChar(2, 3, 'K', 14);
  EXPECT_EQ(memoryOf(v), memoryOf(given));
  // One failed attempt and one good one. The adapter given its fonts at the start has no part in
  // the count.
  EXPECT_EQ(calls, 2);

  // With a lazy source the fullness check cannot happen at construction, so building the adapter
  // succeeds and the error comes with the first render. The font cut short is the 8-row one, which
  // is what the CGA's text mode draws with.
  auto shortFont = std::make_shared<pc::FontSet>(*dvtest::DrawnFonts());
  shortFont->font8.rows.resize(10);
  VideoAdapter refused(AdapterKind::Cga, pc::FontSource([&] { return shortFont; }));
  EXPECT_THROW((void)refused.render(), std::invalid_argument);
  // An empty maker is the exception to the late check: there is nothing to call later, so the
  // source itself refuses it.
  EXPECT_THROW(pc::FontSource(pc::FontSource::Maker{}), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------------
// Bounds: every write outside the memory is dropped, every read outside it gives 0

TEST(VideoBounds, WritesOutsideTheMemoryAreDropped) {
  // The largest offset there is. Adding even 1 to it wraps to 0, so a bounds check that adds to
  // the offset before comparing would let it in.
  const std::size_t kHuge = std::numeric_limits<std::size_t>::max();
  struct Mode {
    AdapterKind kind;
    int mode;
  };
  for (const auto& m : {Mode{AdapterKind::Vga, 0x12}, Mode{AdapterKind::Ega, 0x10},
                        Mode{AdapterKind::Cga, 0x04}, Mode{AdapterKind::Vga, 0x03}}) {
    SCOPED_TRACE(m.mode);
    VideoAdapter v = adapter(m.kind, m.mode);
    const auto before = memoryOf(v);
    const int w = v.pixelWidth(), h = v.pixelHeight(), rows = v.textRows();
    // Pixels off every side (and nowhere at all in text mode, which has no pixels).
    for (auto [x, y] : {std::pair{-1, 0},
                        {0, -1},
                        {w, 0},
                        {0, h},
                        {w, h},
                        {INT_MIN, INT_MIN},
                        {INT_MAX, INT_MAX},
                        {0, INT_MAX / 80},
                        {INT_MAX, 0}}) {
      // Coordinates have to be checked one by one before an offset is formed. In mode 12h, x = 640
      // on row 0 would otherwise land in byte 80, the first byte of row 1. INT_MAX / 80 is the
      // largest row whose product with 80 still fits an int, and it lies far past the memory;
      // INT_MAX itself would overflow.
      v.setPixel(x, y, 15);
      EXPECT_EQ(v.pixel(x, y), 0);
    }
    if (!v.isGraphics()) v.setPixel(0, 0, 15);
    // Cells off the grid.
    for (auto [r, c] : {std::pair{-1, 0},
                        {0, -1},
                        {rows, 0},
                        {0, 80},
                        {INT_MAX, INT_MAX},
                        {INT_MIN, 0},
                        {VideoAdapter::kMaxRows, 0}}) {
      // Column 80 of row 0 is the same flat index as column 0 of row 1, so row and column each
      // need their own check. In the 25-row modes, row 25 is off the grid too, although mode 12h
      // has such a row.
      v.putChar(r, c, 0xDB, 0x0F);
      EXPECT_EQ(v.charAt(r, c), 0);
      EXPECT_EQ(v.attributeAt(r, c), 0);
    }
    // An empty string, not 80 spaces, so a caller can tell a row that does not exist from a blank
    // one.
    for (int r : {-1, rows, VideoAdapter::kMaxRows, INT_MAX}) EXPECT_EQ(v.rowText(r), "");
    // Raw memory past its end.
    for (std::size_t offset : {VideoAdapter::kPlaneSize, VideoAdapter::kPlaneSize + 1, kHuge}) {
      v.writePlanes(offset, 0xFF, 0xFF);
    }
    for (std::size_t offset : {VideoAdapter::kCgaSize, kHuge}) v.writeCga(offset, 0xFF);
    // Registers past their ends.
    v.setPaletteRegister(16, 0x3F);
    v.setPaletteRegister(-1, 0x3F);
    v.setDac(256, 63, 63, 63);
    v.setDac(-1, 63, 63, 63);
    // Scroll regions wholly outside the grid.
    v.scrollUp(rows, rows + 5, 0x70);
    // The attribute 70h works as a marker: a row blanked by a region that should have been ignored
    // would show it in the snapshot compared next.
    v.scrollUp(-10, -1, 0x70);

    EXPECT_EQ(memoryOf(v), before);
    EXPECT_EQ(v.planeByte(4, 0), 0);
    EXPECT_EQ(v.planeByte(-1, 0), 0);
    EXPECT_EQ(v.planeByte(0, kHuge), 0);
    EXPECT_EQ(v.cgaByte(kHuge), 0);
    EXPECT_EQ(v.paletteRegister(16), 0);
    // Register 3 still holds its default, so the writes of 3Fh to the indices 16 and -1 did not
    // reach it.
    EXPECT_EQ(v.paletteRegister(3), 3);
    EXPECT_EQ(v.dac(256), (std::array<std::uint8_t, 3>{0, 0, 0}));
  }
}

TEST(VideoBounds, LastCellAndPixelAreWritable) {
  VideoAdapter v = adapter(AdapterKind::Vga, 0x12);
  v.setPixel(639, 479, 7);
  EXPECT_EQ(v.pixel(639, 479), 7);
  // The grid and the pixels end at the same place: 30 rows of 16 make 480 and 80 columns of 8 make
  // 640. The last cell therefore covers columns 632 to 639 and rows 464 to 479, and a limit one
  // too strict would lose it.
  v.putChar(29, 79, 'Z', 0x0F);
  EXPECT_EQ(v.rowText(29).back(), 'Z');
  // The last glyph row of the last cell is the last pixel row.
  v.putChar(29, 79, 0xDB, 0x0F);
  EXPECT_EQ(v.pixel(639, 479), 15);
}

TEST(VideoBounds, RegisterValuesKeepSixBits) {
  VideoAdapter v = adapter(AdapterKind::Vga, 0x12);
  v.setPaletteRegister(2, 0xFF);
  v.setBorder(0xC1);
  // The upper bits are cut off, not clamped: 40h is 64, one above the largest level, and becomes 0
  // rather than 63, while 7Fh becomes 63.
  v.setDac(9, 0xFF, 0x40, 0x7F);
  EXPECT_EQ(v.paletteRegister(2), 0x3F);
  EXPECT_EQ(v.border(), 0x01);
  EXPECT_EQ(v.dac(9), (std::array<std::uint8_t, 3>{63, 0, 63}));
}

// ---------------------------------------------------------------------------------------------
// Memory layouts

TEST(VideoMemory, CgaPixelsFollowTheInterleavedLayout) {
  struct Case {
    int x, y;
    std::size_t offset;
    int shift;
  };
  // A pixel is two bits, four to a byte, the leftmost in the top bits. Even rows start at 0000h
  // and odd rows at 2000h, each bank with 80 bytes a row: the offset is (y % 2) * 2000h + (y / 2)
  // * 80 + x / 4 and the shift is 6 - 2 * (x % 4). For (5, 3) that is 2000h + 80 + 1 = 2051h,
  // shift 4.
  const Case cases[] = {
      {0, 0, 0x0000, 6}, {1, 0, 0x0000, 4},           {3, 0, 0x0000, 0},
      {4, 0, 0x0001, 6}, {0, 1, 0x2000, 6},           {0, 2, 0x0050, 6},
      {5, 3, 0x2051, 4}, {319, 198, 99 * 80 + 79, 0}, {319, 199, 0x2000 + 99 * 80 + 79, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    // A new adapter for each case, so exactly one byte may differ from 0 and the loop can check
    // the whole memory.
    VideoAdapter v = adapter(AdapterKind::Cga, 0x04);
    v.setPixel(c.x, c.y, 2);
    for (std::size_t i = 0; i < VideoAdapter::kCgaSize; ++i) {
      ASSERT_EQ(v.cgaByte(i), i == c.offset ? 2 << c.shift : 0) << "byte " << i;
    }
    EXPECT_EQ(v.pixel(c.x, c.y), 2);
    // And the other way round: a byte written straight into memory reads back as pixels.
    v.writeCga(c.offset, std::uint8_t(3 << c.shift), std::uint8_t(3 << c.shift));
    EXPECT_EQ(v.pixel(c.x, c.y), 3);
    EXPECT_EQ(v.render().at(c.x, c.y), kGrey);  // palette 1, colour 3
  }
}

TEST(VideoMemory, PlanarPixelsSpreadTheirColourOverThePlanes) {
  struct Case {
    int mode, x, y, colour;
  };
  // The first three cases set one plane each and sit on a byte's edges: x = 7 is the last bit of
  // byte 0, x = 8 the first bit of byte 1. The later ones mix planes and reach the last pixel of
  // 12h and the last row of 10h.
  const Case cases[] = {{0x12, 0, 0, 1},  {0x12, 7, 0, 2},      {0x12, 8, 0, 4},
                        {0x12, 13, 5, 9}, {0x12, 639, 479, 15}, {0x10, 100, 349, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    VideoAdapter v = adapter(AdapterKind::Vga, c.mode);
    v.setPixel(c.x, c.y, c.colour);
    // Eight pixels to a byte, 80 bytes to a row, the leftmost pixel in the top bit. For (13, 5)
    // the offset is 5 * 80 + 1 = 401 and the bit is 80h >> 5 = 04h; colour 9 sets that bit in
    // planes 0 and 3 and leaves planes 1 and 2 at 0.
    const std::size_t offset = std::size_t(c.y) * 80 + std::size_t(c.x / 8);
    const std::uint8_t bit = std::uint8_t(0x80 >> (c.x % 8));
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(v.planeByte(p, offset), (c.colour >> p) & 1 ? bit : 0) << "plane " << p;
    }
    EXPECT_EQ(v.pixel(c.x, c.y), c.colour);
    EXPECT_EQ(v.render().at(c.x, c.y), v.colour(c.colour));
    // Overwriting with 0 clears every plane's bit again.
    v.setPixel(c.x, c.y, 0);
    // A pixel write has to clear bits as well as set them. One that only set bits would leave the
    // old colour mixed into the new one.
    for (int p = 0; p < 4; ++p) EXPECT_EQ(v.planeByte(p, offset), 0);
  }
}

TEST(VideoMemory, WritePlanesHonoursPlaneAndBitMasks) {
  VideoAdapter v = adapter(AdapterKind::Vga, 0x12);
  // Fills all four planes, so the eight pixels 80 to 87 have colour 15. The narrower write that
  // follows must then leave planes 1 and 3, and the upper half of planes 0 and 2, as they are.
  v.writePlanes(10, 0xFF, 0x0F);
  v.writePlanes(10, 0x00, 0x05, 0x0F);  // planes 0 and 2, low four pixels cleared
  EXPECT_EQ(v.planeByte(0, 10), 0xF0);
  EXPECT_EQ(v.planeByte(1, 10), 0xFF);
  EXPECT_EQ(v.planeByte(2, 10), 0xF0);
  EXPECT_EQ(v.planeByte(3, 10), 0xFF);
  EXPECT_EQ(v.pixel(80, 0), 15);
  // Pixel 87 is bit 0 of byte 10. It lost planes 0 and 2 and keeps planes 1 and 3, which gives 2 +
  // 8 = 10; pixel 80, in the top bit outside the mask, is still 15.
  EXPECT_EQ(v.pixel(87, 0), 10);
}

TEST(VideoMemory, PlaneSpansLandWholeAndStopAtThePlanesEnd) {
  VideoAdapter v = adapter(AdapterKind::Vga, 0x12);
  const std::uint8_t bytes[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
  std::vector<std::uint8_t> expected = memoryOf(v);
  v.writePlaneSpan(1, 100, bytes, 5);
  // The expected memory is edited by hand using the snapshot's order, in which plane 1 begins at
  // kPlaneSize.
  for (std::size_t i = 0; i < 5; ++i) expected[VideoAdapter::kPlaneSize + 100 + i] = bytes[i];
  // A span running past the plane's end keeps its first bytes and spills into no other plane.
  v.writePlaneSpan(2, VideoAdapter::kPlaneSize - 3, bytes, 5);
  // Only three of the five bytes fit. The other two would fall on the first bytes of plane 3,
  // which come next in the snapshot, so spilling over would show in the comparison.
  for (std::size_t i = 0; i < 3; ++i)
    expected[2 * VideoAdapter::kPlaneSize + VideoAdapter::kPlaneSize - 3 + i] = bytes[i];
  EXPECT_EQ(memoryOf(v), expected);
  // Wholly outside: past the end, a huge offset, planes that do not exist, nothing at all.
  const std::size_t huge = std::numeric_limits<std::size_t>::max() - 2;
  v.writePlaneSpan(0, VideoAdapter::kPlaneSize, bytes, 5);
  // This offset is chosen so that offset + 5 wraps round to 2. A check of the form offset + count
  // <= size would pass and write far outside the plane; the room left has to be compared instead.
  v.writePlaneSpan(0, huge, bytes, 5);
  v.writePlaneSpan(4, 0, bytes, 5);
  v.writePlaneSpan(-1, 0, bytes, 5);
  v.writePlaneSpan(3, 0, bytes, 0);
  EXPECT_EQ(memoryOf(v), expected);
}

// The planes written while another mode is shown hold their bytes, in the adapter and its
// copies, until a mode set clears them; a 16-colour mode set after that finds them blank.
TEST(VideoMemory, PlanesWrittenInAnotherModeHoldTheirBytesUntilTheNextModeSet) {
  const std::uint8_t span[2] = {0x3C, 0xC3};
  for (auto [kind, mode, planar] : {std::tuple{AdapterKind::Vga, pc::kModeText, pc::kModeVga640},
                                    {AdapterKind::Ega, pc::kModeCga320, pc::kModeEga640}}) {
    VideoAdapter v = adapter(kind, mode);
    // A copy taken before any plane is written, used below beside the written one.
    const VideoAdapter untouched = v;
    std::vector<std::uint8_t> expected = memoryOf(v);
    // The plane mask 0101b picks planes 0 and 2, hence the two entries set to A5h in the expected
    // memory.
    v.writePlanes(7, 0xA5, 0b0101);
    v.writePlaneSpan(3, 200, span, 2);
    expected[7] = expected[2 * VideoAdapter::kPlaneSize + 7] = 0xA5;
    expected[3 * VideoAdapter::kPlaneSize + 200] = 0x3C;
    expected[3 * VideoAdapter::kPlaneSize + 201] = 0xC3;
    EXPECT_EQ(memoryOf(v), expected) << kindName(kind);
    // Copying has to carry these bytes along even though the mode shown makes no use of them.
    EXPECT_EQ(memoryOf(VideoAdapter(v)), expected) << kindName(kind);
    // Takes copies, so the mode set below does not touch v. One adapter enters the planar mode
    // with bytes in its planes, the other without having had any written; both must come out blank
    // and ready for pixels.
    for (VideoAdapter w : {v, untouched}) {
      ASSERT_TRUE(w.setMode(planar));
      EXPECT_EQ(w.planeByte(0, 7), 0) << kindName(kind);
      w.setPixel(9, 1, 15);
      EXPECT_EQ(w.pixel(9, 1), 15) << kindName(kind);
    }
  }
}

TEST(VideoMemory, OnlyPageZeroOfModeTenIsShown) {
  VideoAdapter v = adapter(AdapterKind::Ega, 0x10);
  // The 350 visible rows take 350 * 80 = 28000 bytes, so offset 8000h, which is 32768, is past the
  // picture though still inside the plane.
  v.writePlanes(0x8000, 0xFF, 0x0F);  // page 1, first byte
  EXPECT_EQ(v.render().at(0, 0), kBlack);
  v.writePlanes(0, 0xFF, 0x0F);
  EXPECT_EQ(v.render().at(0, 0), kWhite);
}

// ---------------------------------------------------------------------------------------------
// Colours

TEST(VideoColours, VgaPaletteRegistersPointIntoTheDac) {
  VideoAdapter v = adapter(AdapterKind::Vga, 0x12);
  EXPECT_EQ(v.colour(6), kBrown);
  EXPECT_EQ(v.colour(8), kDarkGrey);
  EXPECT_EQ(v.colour(15), kWhite);
  v.setDac(0x14, 63, 0, 0);  // the entry colour 6 points at
  EXPECT_EQ(v.colour(6), (Rgb{255, 0, 0}));
  v.setPaletteRegister(1, 0x3F);  // colour 1 now shows DAC entry 3Fh
  // The register decides which DAC entry is read, so pointing colour 1 at 3Fh makes it white with
  // no change to the DAC.
  EXPECT_EQ(v.colour(1), kWhite);
  // Six-bit levels scale to eight bits rounded.
  v.setDac(0x3F, 1, 32, 62);
  // Each level is scaled by 255 / 63. Level 32 gives 129.5 and becomes 130, level 62 gives 250.95
  // and becomes 251; cutting off the fraction would give 129 and 250.
  EXPECT_EQ(v.colour(1), (Rgb{4, 130, 251}));
  // The change shows on what is already on the screen.
  v.setPixel(5, 5, 1);
  // The pixel stores the colour number 1, not an RGB value, and the registers are looked up when
  // the picture is rendered.
  EXPECT_EQ(v.render().at(5, 5), (Rgb{4, 130, 251}));
}

TEST(VideoColours, EgaPaletteRegistersAreTheColours) {
  struct Case {
    std::uint8_t value;
    Rgb rgb;
  };
  // The six bits are read directly as a colour: bits 2, 1 and 0 add 170 to red, green and blue,
  // bits 5, 4 and 3 add 85. So 20h is weak red alone (85, 0, 0), 24h is both red bits (255, 0, 0),
  // and 2Dh has both red and both blue bits (255, 0, 255).
  const Case cases[] = {
      {0x00, kBlack},      {0x14, kBrown},      {0x07, kGrey},       {0x38, kDarkGrey},
      {0x3F, kWhite},      {0x04, kRed},        {0x20, {85, 0, 0}},  {0x24, {255, 0, 0}},
      {0x12, {0, 255, 0}}, {0x09, {0, 0, 255}}, {0x3A, kLightGreen}, {0x2D, {255, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.value));
    VideoAdapter v = adapter(AdapterKind::Ega, 0x10);
    v.setPaletteRegister(3, c.value);
    EXPECT_EQ(v.colour(3), c.rgb);
    v.setDac(c.value, 1, 2, 3);  // the EGA has no DAC to go through
    EXPECT_EQ(v.colour(3), c.rgb);
  }
}

TEST(VideoColours, VgaInModeTenShowsTheEgaColours) {
  VideoAdapter vga = adapter(AdapterKind::Vga, 0x10);
  VideoAdapter ega = adapter(AdapterKind::Ega, 0x10);
  for (int value = 0; value < 64; ++value) {
    SCOPED_TRACE(value);
    // Spreads the 64 values over the 16 registers, so each is rewritten four times. The comparison
    // must follow at once, before a later value takes the same register.
    vga.setPaletteRegister(value & 15, std::uint8_t(value));
    ega.setPaletteRegister(value & 15, std::uint8_t(value));
    EXPECT_EQ(vga.colour(value & 15), ega.colour(value & 15));
  }
  // On the VGA they still go through the DAC.
  vga.setPaletteRegister(2, 0x02);
  vga.setDac(0x02, 63, 63, 0);
  // Shows that the match above comes from the default DAC contents, not from the VGA reading the
  // register as a colour: once entry 02h changes, colour 2 follows it.
  EXPECT_EQ(vga.colour(2), (Rgb{255, 255, 0}));
}

TEST(VideoColours, CgaPalettesBackgroundAndIntensity) {
  struct Case {
    int palette, background;
    Rgb colours[4];
  };
  // The low four bits of the background value are the colour shown for pixel value 0, and bit 10h
  // turns on the bright versions of colours 1 to 3. So 11h with palette 0 means blue behind light
  // green, light red and yellow, while 0Eh gives a yellow background and leaves the others dark.
  const Case cases[] = {
      {0, 0x00, {kBlack, kGreen, kRed, kBrown}},
      {1, 0x00, {kBlack, kCyan, kMagenta, kGrey}},
      {1, 0x10, {kBlack, kLightCyan, kLightMagenta, kWhite}},
      {0, 0x11, {kBlue, kLightGreen, kLightRed, kYellow}},
      {1, 0x0E, {kYellow, kCyan, kMagenta, kGrey}},
  };
  // The same table holds for all three kinds: in mode 04h the VGA and the EGA show what the CGA
  // shows.
  for (AdapterKind kind : {AdapterKind::Vga, AdapterKind::Ega, AdapterKind::Cga}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kindName(kind)) + " palette " + std::to_string(c.palette) +
                   " background " + std::to_string(c.background));
      VideoAdapter v = adapter(kind, 0x04);
      v.setCgaPalette(c.palette, c.background);
      EXPECT_EQ(v.cgaPalette(), c.palette);
      EXPECT_EQ(v.cgaBackground(), c.background);
      for (int i = 0; i < 4; ++i) {
        v.setPixel(i, 0, i);
        EXPECT_EQ(v.colour(i), c.colours[i]) << "colour " << i;
      }
      const pc::Frame frame = v.render();
      for (int i = 0; i < 4; ++i) EXPECT_EQ(frame.at(i, 0), c.colours[i]) << "pixel " << i;
      // A pixel nobody wrote holds 0, so it takes the background colour, not plain black.
      EXPECT_EQ(frame.at(200, 100), c.colours[0]);
    }
  }
}

TEST(VideoColours, DefaultsAreTheSixteenPcColoursEverywhere) {
  // Bits 0, 1 and 2 of the number are blue, green and red, and bit 3 makes the colour bright.
  // Colour 6 breaks the pattern with brown.
  const Rgb pcColours[16] = {kBlack,    kBlue,         kGreen,      {0, 170, 170},
                             kRed,      kMagenta,      kBrown,      kGrey,
                             kDarkGrey, {85, 85, 255}, kLightGreen, kLightCyan,
                             kLightRed, kLightMagenta, kYellow,     kWhite};
  struct Mode {
    AdapterKind kind;
    int mode;
  };
  // Mode 04h is left out, as it has only four colours and takes them from the CGA palette.
  for (const auto& m :
       {Mode{AdapterKind::Vga, 0x12}, Mode{AdapterKind::Vga, 0x10}, Mode{AdapterKind::Ega, 0x10},
        Mode{AdapterKind::Vga, 0x03}, Mode{AdapterKind::Ega, 0x03}, Mode{AdapterKind::Cga, 0x03}}) {
    SCOPED_TRACE(std::string(kindName(m.kind)) + " mode " + std::to_string(m.mode));
    VideoAdapter v = adapter(m.kind, m.mode);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(v.colour(i), pcColours[i]) << "colour " << i;
  }
}

// ---------------------------------------------------------------------------------------------
// Text

// The cell's pixels as the glyph should draw them: each glyph row's bits in the foreground
// colour on 0, in 04h with each pair of columns ORed into one pixel.
void expectGlyphAt(const VideoAdapter& v, int row, int col, std::uint8_t code, int colour) {
  // Picks the font by the cell height, so one helper serves every graphics mode. A failed ASSERT
  // here returns from the helper only, and the calling test carries on.
  const pc::Font& font = fontFor(v.cellHeight());
  for (int y = 0; y < v.cellHeight(); ++y) {
    const std::uint8_t bits = font.row(code, y);
    for (int x = 0; x < v.cellWidth(); ++x) {
      // In the 4-pixel cells of 04h a pixel stands for two glyph columns and is set if either is:
      // for x = 1 the mask is C0h >> 2 = 30h. Taking every second column instead would lose thin
      // vertical strokes.
      const bool ink =
          v.cellWidth() == 8 ? (bits & (0x80 >> x)) != 0 : (bits & (0xC0 >> (2 * x))) != 0;
      ASSERT_EQ(v.pixel(col * v.cellWidth() + x, row * v.cellHeight() + y), ink ? colour : 0)
          << "code " << int(code) << " glyph row " << y << " column " << x;
    }
  }
}

TEST(VideoText, PutCharDrawsTheGlyphInEveryGraphicsMode) {
  struct Case {
    AdapterKind kind;
    int mode;
    std::uint8_t attribute;
    int colour;
  };
  // Graphics modes draw in the attribute's low four bits and ignore the background half: 1Eh gives
  // colour 14. Mode 04h has two bits a pixel and keeps the low two, so 0Fh gives 3 and 0Eh gives
  // 2.
  const Case cases[] = {
      {AdapterKind::Vga, 0x12, 0x0F, 15}, {AdapterKind::Vga, 0x12, 0x1E, 14},
      {AdapterKind::Ega, 0x10, 0x0F, 15}, {AdapterKind::Vga, 0x10, 0x09, 9},
      {AdapterKind::Cga, 0x04, 0x0F, 3},  {AdapterKind::Vga, 0x04, 0x0E, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kindName(c.kind)) + " mode " + std::to_string(c.mode) + " attribute " +
                 std::to_string(c.attribute));
    VideoAdapter v = adapter(c.kind, c.mode);
    const int last = v.textRows() - 1;
    struct Cell {
      int row, col;
      std::uint8_t code;
    };
    // Odd and even rows (the two CGA banks), the corners of the grid.
    for (const Cell& cell : {Cell{0, 0, 'A'}, Cell{1, 13, 'g'}, Cell{7, 26, 0xC9},
                             Cell{12, 39, 0xB0}, Cell{last - 1, 52, 0xDB}, Cell{last, 79, 0x01}}) {
      const int row = cell.row, col = cell.col;
      const std::uint8_t code = cell.code;
      v.putChar(row, col, code, c.attribute);
      expectGlyphAt(v, row, col, code, c.colour);
      EXPECT_EQ(v.charAt(row, col), code);
      EXPECT_EQ(v.attributeAt(row, col), c.attribute);
      // Codes above 7Fh, such as C9h, may be negative as a char, so the value is cast back before
      // it is compared.
      EXPECT_EQ(std::uint8_t(v.rowText(row)[std::size_t(col)]), code);
    }
  }
}

TEST(VideoText, ACharacterReplacesTheWholeCellAndNothingBeyond) {
  for (int mode : {0x12, 0x10, 0x04}) {
    SCOPED_TRACE(mode);
    VideoAdapter v = adapter(AdapterKind::Vga, mode);
    // Fill the screen, then write a letter over a full block in the middle.
    for (int y = 0; y < v.pixelHeight(); ++y) {
      for (int x = 0; x < v.pixelWidth(); ++x) v.setPixel(x, y, 1);
    }
    // A full block first, so that every pixel of the cell is set. The letter drawn over it has to
    // clear the pixels outside its strokes; ORing the glyph in would leave the block standing.
    v.putChar(5, 10, 0xDB, 0x0F);
    v.putChar(5, 10, 'x', 0x0F);
    const int colour = mode == 0x04 ? 3 : 15;
    expectGlyphAt(v, 5, 10, 'x', colour);
    // The pixels around the cell keep their colour.
    const int left = 10 * v.cellWidth(), top = 5 * v.cellHeight();
    // One pixel just outside each of the four sides. Colour 1 differs from both the letter's
    // colour and 0, so either kind of overdraw would show.
    EXPECT_EQ(v.pixel(left - 1, top), 1);
    EXPECT_EQ(v.pixel(left + v.cellWidth(), top), 1);
    EXPECT_EQ(v.pixel(left, top - 1), 1);
    EXPECT_EQ(v.pixel(left, top + v.cellHeight()), 1);
  }
}

TEST(VideoText, RowTextReadsTheGrid) {
  VideoAdapter v = adapter(AdapterKind::Vga, 0x12);
  EXPECT_EQ(v.rowText(0), std::string(80, ' '));  // never written
  const std::string title = " D A R L I V E T T E (tm) ";
  // The title has 26 characters, so starting at column 27 centres it in 80 columns.
  for (std::size_t i = 0; i < title.size(); ++i)
    v.putChar(0, 27 + int(i), std::uint8_t(title[i]), 15);
  v.putChar(0, 0, 0xC9, 15);
  v.putChar(29, 0, 'e', 15);
  std::string expected = std::string(80, ' ');
  expected.replace(27, title.size(), title);
  // rowText gives back code page 437 bytes as they are, without turning them into UTF-8 or
  // replacing the line-drawing codes.
  expected[0] = char(0xC9);
  EXPECT_EQ(v.rowText(0), expected);
  // Row 29 is the last of mode 12h's 30 rows, so the next one is already off the grid.
  EXPECT_EQ(v.rowText(29), "e" + std::string(79, ' '));
  EXPECT_EQ(v.rowText(30), "");
}

TEST(VideoText, TextModeRendersCellsWithAttributes) {
  struct Case {
    AdapterKind kind;
    int cellHeight;
  };
  for (const auto& c :
       {Case{AdapterKind::Vga, 16}, Case{AdapterKind::Ega, 14}, Case{AdapterKind::Cga, 8}}) {
    SCOPED_TRACE(kindName(c.kind));
    VideoAdapter v(c.kind, dvtest::DrawnFonts());
    v.putChar(0, 0, 0xDB, 0x1E);    // full block: all yellow
    v.putChar(0, 1, ' ', 0x40);     // blank: all red background
    v.putChar(24, 79, 0xDC, 0x9C);  // ▄, blinking: drawn steady, light red on blue
    const pc::Frame f = v.render();
    for (int y = 0; y < c.cellHeight; ++y) {
      for (int x = 0; x < 8; ++x) {
        ASSERT_EQ(f.at(x, y), kYellow);
        ASSERT_EQ(f.at(8 + x, y), kRed);
        // The last cell starts at pixel column 79 * 8 = 632 and at row 24 * cellHeight, which is
        // 384 on the VGA, 336 on the EGA and 192 on the CGA. It shows that the cell height used
        // for placing rows matches the font drawn.
        const int py = 24 * c.cellHeight + y;
        const bool ink = fontFor(c.cellHeight).row(0xDC, y) & (0x80 >> x);
        // In attribute 9Ch the low half, Ch, is light red. The high half is 9, but its top bit
        // means blinking, so the background is 1, blue, and not colour 9.
        ASSERT_EQ(f.at(632 + x, py), ink ? kLightRed : kBlue);
      }
    }
    EXPECT_EQ(f.at(16, 0), kBlack);  // never written: blank, grey on black
    // Text mode keeps no pixels of its own.
    EXPECT_EQ(v.pixel(0, 0), 0);
    EXPECT_EQ(v.planeByte(0, 0), 0);
  }
}

TEST(VideoText, GraphicsTextRendersThroughThePalette) {
  VideoAdapter v = adapter(AdapterKind::Vga, 0x12);
  v.putChar(0, 0, 0xDB, 0x0F);
  // Register 15 holds 3Fh by default, so changing that DAC entry recolours a glyph already drawn.
  v.setDac(0x3F, 0, 63, 0);  // colour 15 now shows green
  const pc::Frame f = v.render();
  EXPECT_EQ(f.at(0, 0), (Rgb{0, 255, 0}));
  // The opposite corner of the 8 by 16 cell, while (8, 0) below belongs to the next cell and has
  // to stay black.
  EXPECT_EQ(f.at(7, 15), (Rgb{0, 255, 0}));
  EXPECT_EQ(f.at(8, 0), kBlack);
}

// ---------------------------------------------------------------------------------------------
// Scrolling and clearing

TEST(VideoScroll, MovesTheGridAndBlanksTheFreedRow) {
  VideoAdapter v(AdapterKind::Vga, dvtest::DrawnFonts());
  // Gives each row its own letter, A to Y, so the letter found later tells which row it came from.
  for (int r = 0; r < 25; ++r) v.putChar(r, 0, std::uint8_t('A' + r), 0x07);
  // Both ends of the region are included: rows 0 to 23 move and row 24 does not. The third
  // argument is the attribute given to the freed row.
  v.scrollUp(0, 23, 0x1F);  // the rows above the last
  for (int r = 0; r < 23; ++r) EXPECT_EQ(v.charAt(r, 0), 'A' + r + 1) << "row " << r;
  EXPECT_EQ(v.rowText(23), std::string(80, ' '));
  // Column 5 was not written by the test, so the attribute there can only come from the blanking,
  // which covers the whole row.
  EXPECT_EQ(v.attributeAt(23, 5), 0x1F);
  EXPECT_EQ(v.charAt(24, 0), 'Y') << "the last row stays";
}

TEST(VideoScroll, OnlyTheRegionMoves) {
  VideoAdapter v(AdapterKind::Vga, dvtest::DrawnFonts());
  for (int r = 0; r < 25; ++r) v.putChar(r, 3, std::uint8_t('a' + r), 0x07);
  v.scrollUp(2, 5, 0x07);
  // Rows 2 to 5 held c, d, e and f. The c is scrolled out and lost, d, e and f move up one, row 5
  // becomes blank, and the rows above and below keep their letters.
  const std::string expected = "abdef gh";  // rows 0..7, column 3; row 5 freed
  for (int r = 0; r < 8; ++r) EXPECT_EQ(char(v.charAt(r, 3)), expected[std::size_t(r)]) << r;
  // A region reaching past the grid is cut to it; an empty one does nothing.
  v.scrollUp(20, 99, 0x07);
  // The region 20 to 99 is cut to 20 to 24: row 20 takes the v from row 21, and the last row is
  // the one freed.
  EXPECT_EQ(v.charAt(20, 3), 'v');
  EXPECT_EQ(v.charAt(24, 3), ' ');
  v.scrollUp(10, 9, 0x07);
  EXPECT_EQ(v.charAt(10, 3), 'k');
}

TEST(VideoScroll, MovesThePixelsInGraphicsModes) {
  struct Case {
    AdapterKind kind;
    int mode;
    int colour;
  };
  for (const auto& c : {Case{AdapterKind::Vga, 0x12, 14}, Case{AdapterKind::Ega, 0x10, 14},
                        Case{AdapterKind::Cga, 0x04, 2}}) {
    SCOPED_TRACE(c.mode);
    VideoAdapter v = adapter(c.kind, c.mode);
    const int last = v.textRows() - 1;
    v.putChar(3, 7, 'g', 0x0E);
    v.putChar(4, 7, 0xDB, 0x0E);
    v.putChar(last, 7, 'Q', 0x0E);
    // A lone pixel in column 0, away from the glyphs. It shows that pixels are moved as they are,
    // not redrawn from the characters in the grid, which know nothing of it.
    v.setPixel(0, (last - 1) * v.cellHeight() + 2, 1);  // in the bottom row of the region
    v.scrollUp(1, last - 1, 0x00);
    expectGlyphAt(v, 2, 7, 'g', c.colour);
    expectGlyphAt(v, 3, 7, 0xDB, c.colour);
    // Row 4 takes over the empty row 5, so the full block that stood there has to vanish
    // completely.
    expectGlyphAt(v, 4, 7, ' ', c.colour);
    expectGlyphAt(v, last, 7, 'Q', c.colour);  // outside the region
    // Exactly one cell height higher: in mode 12h the pixel goes from row 28 * 16 + 2 = 450 to row
    // 434.
    EXPECT_EQ(v.pixel(0, (last - 2) * v.cellHeight() + 2), 1);
    EXPECT_EQ(v.pixel(0, (last - 1) * v.cellHeight() + 2), 0);  // freed row is colour 0
    EXPECT_EQ(v.charAt(2, 7), 'g');
    EXPECT_EQ(v.charAt(last, 7), 'Q');
  }
}

TEST(VideoClear, BlanksGridAndMemory) {
  for (int mode : {0x12, 0x04, 0x03}) {
    SCOPED_TRACE(mode);
    VideoAdapter v = adapter(AdapterKind::Vga, mode);
    v.putChar(1, 1, 'X', 0x4F);
    // Lands in the graphics modes only. In text mode it is dropped, and the check for 0 below
    // holds without it.
    v.setPixel(3, 3, 3);
    v.setPaletteRegister(5, 0x11);
    // The attribute goes into the grid cells alone. Its background half is 1, yet pixels and
    // planes must become 0, not colour 1.
    v.clear(0x17);
    EXPECT_EQ(v.rowText(1), std::string(80, ' '));
    EXPECT_EQ(v.attributeAt(1, 1), 0x17);
    EXPECT_EQ(v.pixel(3, 3), 0);
    const auto memory = memoryOf(v);
    for (std::size_t i = 0; i < 4 * VideoAdapter::kPlaneSize + VideoAdapter::kCgaSize; ++i) {
      ASSERT_EQ(memory[i], 0) << "memory byte " << i;
    }
    EXPECT_EQ(v.paletteRegister(5), 0x11) << "clearing keeps the registers";
    EXPECT_EQ(v.mode(), mode);
  }
}

// ---------------------------------------------------------------------------------------------
// Rectangles, indexed pictures and comparing what two adapters show

TEST(VideoFill, RectanglesSetTheSamePixelsAsPixelByPixel) {
  struct Case {
    int x1, y1, x2, y2;
  };
  // Byte-aligned and not, inside one byte, one pixel, corners given either way round, and
  // rectangles reaching past every side of the screen.
  const Case cases[] = {{0, 0, 7, 0},       {3, 2, 4, 2},         {5, 1, 5, 9},
                        {1, 1, 14, 3},      {9, 4, 2, 0},         {30, 10, 596, 445},
                        {-5, -5, 10, 3},    {630, 470, 700, 900}, {-20, 5, 900, 5},
                        {17, -3, 17, 2000}, {319, 0, 319, 199}};
  for (int mode : {pc::kModeVga640, pc::kModeEga640, pc::kModeCga320}) {
    // 5 and 10 are 0101b and 1010b, so between them each plane is both set and cleared, while 0
    // and 15 clear or set all four. In 04h they exceed the four colours, and both ways of drawing
    // must reduce them alike.
    for (int colour : {0, 5, 10, 15}) {
      for (const Case& c : cases) {
        VideoAdapter filled = adapter(AdapterKind::Vga, mode);
        // A background of mixed colours, so kept pixels and masked bytes show.
        for (int y = 0; y < filled.pixelHeight(); y += 3)
          for (int x = 0; x < filled.pixelWidth(); ++x) filled.setPixel(x, y, (x + y) % 16);
        // Copied after the background is drawn, so the two adapters differ only in how the
        // rectangle is filled.
        VideoAdapter byPixel = filled;
        filled.fillRect(c.x1, c.y1, c.x2, c.y2, colour);
        // Walks the whole rectangle, including the part off the screen, and leaves it to setPixel
        // to drop those pixels. That makes the slow way a simple reference with no clipping of its
        // own.
        for (int y = std::min(c.y1, c.y2); y <= std::max(c.y1, c.y2); ++y)
          for (int x = std::min(c.x1, c.x2); x <= std::max(c.x1, c.x2); ++x)
            byPixel.setPixel(x, y, colour);
        EXPECT_EQ(memoryOf(filled), memoryOf(byPixel))
            << "mode " << mode << " colour " << colour << " rect " << c.x1 << "," << c.y1 << " "
            << c.x2 << "," << c.y2;
      }
    }
  }
}

TEST(VideoFill, TextModeHasNoPixelsToFill) {
  VideoAdapter v = adapter(AdapterKind::Vga, pc::kModeText);
  const auto before = memoryOf(v);
  v.fillRect(0, 0, 639, 399, 15);
  EXPECT_EQ(memoryOf(v), before);
}

TEST(VideoRender, IndexedPictureResolvesToTheRenderedColours) {
  // All modes get the same writes. In text mode the pixel and the box are dropped, and in 04h the
  // palette register does not matter, so the CGA palette is changed as well to give each mode
  // colours other than its defaults.
  for (int mode : {pc::kModeText, pc::kModeVga640, pc::kModeEga640, pc::kModeCga320}) {
    VideoAdapter v = adapter(AdapterKind::Vga, mode);
    v.putChar(2, 3, 'A', 0x1E);
    v.setPixel(101, 50, 9);
    v.fillRect(40, 60, 77, 61, 6);
    v.setPaletteRegister(6, 0x3F);
    v.setCgaPalette(0, 0x11);
    const pc::IndexedFrame indexed = v.renderIndexed();
    const pc::Frame frame = v.render();
    ASSERT_EQ(indexed.width, frame.width);
    ASSERT_EQ(indexed.height, frame.height);
    EXPECT_EQ(indexed.colours, mode == pc::kModeCga320 ? 4 : 16);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
      // Has to come before the lookup in the palette, which is valid only for indices below the
      // number of colours.
      ASSERT_LT(int(indexed.indices[i]), indexed.colours);
      ASSERT_EQ(indexed.palette[indexed.indices[i]], frame.pixels[i])
          << "mode " << mode << " at " << i;
    }
    if (mode != pc::kModeText) {
      // Reads the pixel set at (101, 50). Colour 9 is 1001b, and in 04h only the low two bits are
      // kept, which leaves 1.
      EXPECT_EQ(int(indexed.indices[50 * std::size_t(frame.width) + 101]),
                mode == pc::kModeCga320 ? 1 : 9);
    }
  }
}

// A frame brought up to date by drawing again only the rows whose memory changed is the
// frame drawn whole; the rows found are those the change touched, in every mode.
TEST(VideoRender, RowsDrawnAgainWhereMemoryChangedMakeTheWholeFrame) {
  struct Case {
    const char* what;
    int mode;
    std::function<void(VideoAdapter&)> change;
    int top, bottom;  // the rows that differ (top > bottom: none)
  };
  const std::vector<Case> cases = {
      {"a pixel", pc::kModeVga640, [](VideoAdapter& v) { v.setPixel(101, 50, 9); }, 50, 50},
      {"the last row", pc::kModeVga640, [](VideoAdapter& v) { v.setPixel(639, 479, 1); }, 479, 479},
      {"a character", pc::kModeVga640, [](VideoAdapter& v) { v.putChar(2, 79, 'A', 0x0E); }, 32,
       47},
      {"a box", pc::kModeEga640, [](VideoAdapter& v) { v.fillRect(3, 10, 600, 20, 5); }, 10, 20},
      {"a pixel of the CGA", pc::kModeCga320, [](VideoAdapter& v) { v.setPixel(7, 101, 2); }, 101,
       101},
      {"a character in text mode", pc::kModeText,
       [](VideoAdapter& v) { v.putChar(24, 0, 'x', 0x1F); }, 384, 399},
      {"an attribute alone", pc::kModeText, [](VideoAdapter& v) { v.putChar(0, 5, ' ', 0x70); }, 0,
       15},
      {"memory below the screen", pc::kModeVga640,
       [](VideoAdapter& v) { v.writePlanes(480 * 80 + 5, 0xFF, 0xF); }, 480, -1},
      {"a colour alone", pc::kModeVga640, [](VideoAdapter& v) { v.setPaletteRegister(0, 0x3F); },
       480, -1},
  };
  for (const Case& c : cases) {
    VideoAdapter before = adapter(AdapterKind::Vga, c.mode);
    // Gives both adapters some content outside most of the changes. With blank screens, a row
    // wrongly left out or wrongly redrawn could look right by chance.
    before.putChar(1, 1, 'B', 0x0C);
    before.setPixel(20, 200, 3);
    VideoAdapter after = before;
    c.change(after);
    // Asks the changed adapter about the earlier one. An answer with top above bottom means no row
    // needs drawing.
    const auto [top, bottom] = after.differingRows(before);
    if (c.top > c.bottom) {
      EXPECT_GT(top, bottom) << c.what;
    } else {
      EXPECT_EQ(top, c.top) << c.what;
      EXPECT_EQ(bottom, c.bottom) << c.what;
    }
    pc::IndexedFrame frame = before.renderIndexed();
    // Starts from the old picture and redraws only the rows named. When no row differs the call
    // must still bring the palette up to date, which the case with a colour alone depends on.
    after.renderIndexedRows(frame, top, bottom);
    const pc::IndexedFrame whole = after.renderIndexed();
    EXPECT_EQ(frame.indices, whole.indices) << c.what;
    EXPECT_EQ(frame.palette, whole.palette) << c.what;
  }
  // Another mode: every row, and a frame of another size is drawn whole.
  VideoAdapter text = adapter(AdapterKind::Vga, pc::kModeText);
  const VideoAdapter graphics = adapter(AdapterKind::Vga, pc::kModeVga640);
  // The range covers the 480 rows of the adapter that is asked, not the 400 of the text page it is
  // compared with.
  EXPECT_EQ(graphics.differingRows(text), (std::pair<int, int>{0, 479}));
  pc::IndexedFrame frame = text.renderIndexed();
  // Only row 0 is asked for, but the frame still has the text page's 640 by 400. Old rows cannot
  // be kept in a picture of another size, so it has to be drawn in full.
  graphics.renderIndexedRows(frame, 0, 0);
  EXPECT_EQ(frame.indices, graphics.renderIndexed().indices);
}

TEST(VideoRender, PackedRowsHoldTheIndexedPicturesPixelsInOrder) {
  // Glyphs in neighbouring cells of every colour pair, pixels at odd and even columns and a
  // box with ragged edges: any pixel swapped within a byte, or any byte of a row misplaced,
  // shows.
  for (auto [kind, mode] : {std::pair{AdapterKind::Vga, pc::kModeText},
                            {AdapterKind::Vga, pc::kModeVga640},
                            {AdapterKind::Ega, pc::kModeEga640},
                            {AdapterKind::Cga, pc::kModeCga320}}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    VideoAdapter v = adapter(kind, mode);
    for (int col = 0; col < 20; ++col) {
      // The attribute steps by 13, which is odd, so its low half runs through all 16 values in the
      // first 16 columns. The last one is 19 * 13 + 7 = 254, which still fits a byte.
      v.putChar(1, col, std::uint8_t("Packed rows, 0123456"[col]), std::uint8_t(col * 13 + 7));
    }
    for (int x = 0; x < 16; ++x) v.setPixel(300 + x, 100 + x % 3, x);
    // Both side edges, 33 and 141, are odd, so the box begins and ends in the middle of a packed
    // byte at either pixel size.
    v.fillRect(33, 150, 141, 170, 5);
    const pc::IndexedFrame indexed = v.renderIndexed();
    pc::PackedFrame packed;
    packed.rows.assign(7, 0xAB);  // rows kept from before are overwritten whole
    v.renderPacked(packed);
    ASSERT_EQ(packed.width, indexed.width);
    ASSERT_EQ(packed.height, indexed.height);
    EXPECT_EQ(packed.colours, indexed.colours);
    EXPECT_EQ(packed.palette, indexed.palette);
    const int bits = mode == pc::kModeCga320 ? 2 : 4;
    ASSERT_EQ(packed.bitsPerPixel, bits);
    // Rows follow each other with no padding: 640 pixels of 4 bits take 320 bytes and 320 pixels
    // of 2 bits take 80.
    ASSERT_EQ(packed.stride, std::size_t(packed.width * bits / 8));
    ASSERT_EQ(packed.rows.size(), packed.stride * std::size_t(packed.height));
    for (int y = 0; y < packed.height; ++y) {
      for (int x = 0; x < packed.width; ++x) {
        const std::size_t bit = std::size_t(x) * std::size_t(bits);
        // The leftmost pixel of a byte sits in its highest bits. With 4 bits, pixel 0 has shift 4
        // and pixel 1 shift 0; with 2 bits, pixel 1 starts at bit 2 and has shift 8 - 2 - 2 = 4.
        const int shift = 8 - bits - int(bit % 8);
        const int got =
            (packed.rows[std::size_t(y) * packed.stride + bit / 8] >> shift) & ((1 << bits) - 1);
        ASSERT_EQ(got,
                  int(indexed.indices[std::size_t(y) * std::size_t(packed.width) + std::size_t(x)]))
            << "at " << x << ", " << y;
      }
    }
  }
}

TEST(VideoCompare, TheSamePictureIsTheSameWhateverMemoryHoldsIt) {
  VideoAdapter a = adapter(AdapterKind::Vga, pc::kModeVga640);
  a.fillRect(10, 10, 300, 200, 4);
  // The same adapter is reset from a before each new change, so every comparison sees one
  // difference at a time.
  VideoAdapter b = a;
  EXPECT_TRUE(a.showsSameAs(b));

  // One pixel more.
  b.setPixel(400, 300, 1);
  EXPECT_FALSE(a.showsSameAs(b));
  // A colour changed where a pixel shows it, and where none does.
  b = a;
  b.setPaletteRegister(4, 0x3F);
  EXPECT_FALSE(a.showsSameAs(b));
  b = a;
  // No pixel on the page uses colour 12, so comparing the registers alone would wrongly call the
  // pages different.
  b.setPaletteRegister(12, 0x00);
  EXPECT_TRUE(a.showsSameAs(b));
  // Other indices of the same colour: the pixels look the same.
  b = a;
  b.setPaletteRegister(9, a.paletteRegister(4));
  // Repaints the same box with colour 9, whose register now equals that of colour 4. Every index
  // in the box differs while every colour shown is the same.
  b.fillRect(10, 10, 300, 200, 9);
  EXPECT_TRUE(a.showsSameAs(b));
  // Memory below the screen is not shown.
  b = a;
  // The 480 rows take 480 * 80 = 38400 bytes, so this byte is the sixth one past the picture.
  b.writePlanes(480 * 80 + 5, 0xFF, 0xF);
  EXPECT_TRUE(a.showsSameAs(b));
  // Another mode is another page, even when both are black.
  EXPECT_FALSE(adapter(AdapterKind::Vga, pc::kModeEga640)
                   .showsSameAs(adapter(AdapterKind::Vga, pc::kModeVga640)));

  // Text mode: a blank in another foreground colour looks the same; a character does not.
  VideoAdapter t = adapter(AdapterKind::Vga, pc::kModeText);
  VideoAdapter u = t;
  // Attribute 04h changes only the foreground to red, and a blank draws no foreground; the
  // background stays black. Comparing cells byte for byte is therefore not enough to call two text
  // pages different.
  u.putChar(0, 0, ' ', 0x04);
  EXPECT_TRUE(t.showsSameAs(u));
  u.putChar(0, 0, 'x', 0x07);
  EXPECT_FALSE(t.showsSameAs(u));
}

}  // namespace
