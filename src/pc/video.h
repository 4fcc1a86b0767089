#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/colours.h"
#include "pc/font.h"

namespace pc {

enum class AdapterKind { Vga, Ega, Cga };

// What the monitor shows: width x height pixels, row by row.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const {
    return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
  }
};

// The same picture as colour indices into the mode's 16 colours (4 used in mode 04h), so it
// can be stored as a 16-colour picture: each pixel is an index 0-15 into `palette`.
struct IndexedFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;
  std::array<Rgb, 16> palette{};
  // How many palette entries the mode can show: 16, or 4 in mode 04h.
  int colours = 16;
};

// The same colour indices packed as a palette picture file keeps them: 4 bits a pixel (2 in
// mode 04h, with its 4 colours), the leftmost pixel in the highest bits, `stride` bytes a row.
struct PackedFrame {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 4;
  std::size_t stride = 0;
  std::vector<std::uint8_t> rows;
  std::array<Rgb, 16> palette{};
  // How many palette entries it uses, at most 1 << bitsPerPixel: 16, or 4 in mode 04h.
  int colours = 16;
};

// BIOS video modes the adapters offer.
inline constexpr int kModeText = 0x03;    // 80 x 25 characters, 16 colours
inline constexpr int kModeCga320 = 0x04;  // 320 x 200, 4 colours, CGA memory
inline constexpr int kModeEga640 = 0x10;  // 640 x 350, 16 colours, 4 planes, 2 pages
inline constexpr int kModeVga640 = 0x12;  // 640 x 480, 16 colours, 4 planes

// A video adapter of one kind, shaped like the hardware: four 64 KiB bit planes for the
// 16-colour modes, CGA memory (B800h) for mode 04h, character/attribute cells for text mode,
// 16 attribute palette registers (6-bit EGA colours on EGA, indices into a 256-entry DAC of
// 6-bit red, green and blue on VGA) and a border register. `vga` offers 12h, 10h, 04h and 03h;
// `ega` 10h, 04h and 03h; `cga` 04h and 03h. It starts in mode 03h.
//
// Every write is bounds-checked: a write outside the memory of the mode is dropped.
//
// Text: in mode 03h characters live in the cells themselves. In the graphics modes a character
// is drawn into video memory with the mode's font (8x16 in 12h, 8x14 in 10h, 8x8 in 04h) in the
// attribute's foreground colour on background 0, and a shadow grid keeps the code of each
// cell so the screen can still be read as text. Mode 04h keeps a grid of 80 columns, drawn as
// cells 4 pixels wide (the 8x8 glyph squeezed to half width), because the show's console stays
// 80 columns wide when the picture kit switches to that mode behind its back.
class VideoAdapter {
 public:
  static constexpr std::size_t kPlaneSize = 0x10000;
  static constexpr std::size_t kCgaSize = 0x4000;
  static constexpr int kMaxRows = 30;
  static constexpr int kColumns = 80;

  // Throws std::invalid_argument when fonts is null or a font is not a full 256-glyph font of
  // its height.
  VideoAdapter(AdapterKind kind, std::shared_ptr<const FontSet> fonts);
  // Fonts from a source that may make them only when the first glyph is drawn or a text
  // screen is rendered; what making them throws passes to that call (see FontSource).
  VideoAdapter(AdapterKind kind, FontSource fonts);

  AdapterKind kind() const { return kind_; }
  bool supportsMode(int mode) const;
  // Sets a BIOS video mode: clears its memory and loads its default registers (palette
  // registers, DAC, CGA palette). Returns false, changing nothing, when the adapter lacks it.
  bool setMode(int mode);
  int mode() const { return mode_; }
  bool isGraphics() const { return mode_ != kModeText; }

  // The mode's picture size in pixels; text mode renders at 640 x 400 (VGA), 640 x 350 (EGA)
  // or 640 x 200 (CGA).
  int pixelWidth() const;
  int pixelHeight() const;
  // The mode's character grid: 80 x 25, or 80 x 30 in mode 12h.
  int textRows() const;
  int textColumns() const { return kColumns; }
  // The size of one character cell in pixels: 8 x 16 (12h, and text mode on VGA), 8 x 14 (10h,
  // and text mode on EGA), 4 x 8 (04h) or 8 x 8 (text mode on CGA).
  int cellWidth() const;
  int cellHeight() const;

  // Character cells, 0-based. Outside the grid: dropped (put) or 0 (read).
  void putChar(int row, int col, std::uint8_t code, std::uint8_t attribute);
  std::uint8_t charAt(int row, int col) const;
  std::uint8_t attributeAt(int row, int col) const;
  // One row of the grid as code page 437 bytes (80 characters; never-written cells are blanks;
  // empty for a row outside the grid).
  std::string rowText(int row) const;
  // The same without a copy, valid until the adapter changes.
  std::string_view rowChars(int row) const;
  // Scrolls rows top..bottom (0-based, inclusive) up by one line, pixels included in the
  // graphics modes; the freed row is blanked (attribute in text mode, colour 0 in graphics).
  void scrollUp(int top, int bottom, std::uint8_t attribute);
  // Blanks the whole screen of the current mode: all cells blank, all pixels colour 0.
  void clear(std::uint8_t attribute = 0x07);

  // Pixels of the graphics modes: colour indices 0-15 (0-3 in 04h). Outside: dropped / 0.
  void setPixel(int x, int y, int colour);
  int pixel(int x, int y) const;
  // Sets every pixel of the rectangle with corners (x1, y1) and (x2, y2), both included, to
  // `colour`, whole bytes of memory at a time; the part outside the screen is dropped.
  void fillRect(int x1, int y1, int x2, int y2, int colour);

  // Raw planar memory (modes 10h and 12h). writePlanes: for every plane whose bit is set in
  // planeMask, the bits selected by bitMask take the bits of value. Offsets past a plane are
  // dropped.
  std::uint8_t planeByte(int plane, std::size_t offset) const;
  void writePlanes(std::size_t offset, std::uint8_t value, std::uint8_t planeMask,
                   std::uint8_t bitMask = 0xFF);
  // A run of whole bytes into one plane: bytes[i] becomes the byte at offset + i. The part of
  // the run past the plane's end is dropped, as is the whole run for a plane outside 0-3.
  void writePlaneSpan(int plane, std::size_t offset, const std::uint8_t* bytes, std::size_t n);
  // All of one plane's memory, for a writer that keeps inside it by itself (the picture
  // decoder, which decodes plane lines in place). Empty for a plane outside 0-3.
  std::span<std::uint8_t> planeMemory(int plane);
  // Raw CGA memory of mode 04h, laid out as pc/cga.h says: 2 bits a pixel.
  std::uint8_t cgaByte(std::size_t offset) const;
  void writeCga(std::size_t offset, std::uint8_t value, std::uint8_t bitMask = 0xFF);

  // Registers.
  void setPaletteRegister(int index, std::uint8_t value);  // index 0-15, 6 bits kept
  std::uint8_t paletteRegister(int index) const;
  void setBorder(std::uint8_t value);
  std::uint8_t border() const { return border_; }
  void setDac(int index, std::uint8_t r, std::uint8_t g, std::uint8_t b);  // VGA; 6 bits each
  std::array<std::uint8_t, 3> dac(int index) const;
  // Mode 04h: colour palette 0 (green, red, brown) or 1 (cyan, magenta, white) and the
  // background colour 0-15; bit 4 (10h) of background selects the intense foreground colours.
  void setCgaPalette(int palette, int background);
  int cgaPalette() const { return cgaPalette_; }
  int cgaBackground() const { return cgaBackground_; }

  // A colour index of the current mode resolved to RGB through the registers.
  Rgb colour(int index) const;
  // What the monitor shows now.
  Frame render() const;
  // The same into buffers kept from an earlier frame (no allocation when the size is the same);
  // `indexed` is left holding the frame as colour indices.
  void render(Frame& frame, IndexedFrame& indexed) const;
  // The same as colour indices and the colours they stand for.
  IndexedFrame renderIndexed() const;
  void renderIndexed(IndexedFrame& frame) const;
  // Only the rows of pixels top..bottom of a frame that already holds a picture of this
  // mode's size (the rest stays as it is), and the colours; a frame of another size is
  // rendered whole.
  void renderIndexedRows(IndexedFrame& frame, int top, int bottom) const;
  // The first and last rows of pixels whose memory differs from `other`'s (the first after
  // the last when none does); every row when the mode, the adapter or the fonts differ. The
  // registers are not compared.
  std::pair<int, int> differingRows(const VideoAdapter& other) const;
  // The same packed (no allocation when the size is the same).
  void renderPacked(PackedFrame& frame) const;
  // Whether the monitor shows the very same picture as it did for `other`: the same mode and
  // the same colour at every pixel (memory and registers that differ without changing a
  // pixel's colour do not count).
  bool showsSameAs(const VideoAdapter& other) const;

 private:
  // The registers after a mode set.
  void loadDefaults();
  // The four planes, made when a 16-colour mode is set or a plane is written: until then they
  // hold only zeros, and an adapter that stays in text mode or mode 04h (and every copy of it
  // kept as a page) carries none.
  void needPlanes();
  // Cell size and grid rows of the current mode.
  void setCellGeometry();
  // The current mode's glyph table: 256 glyphs of cellHeight_ rows, the fonts made if need be.
  const std::uint8_t* glyphs() const;
  // Draws a glyph into video memory at a cell (graphics modes only).
  void drawGlyph(int row, int col, std::uint8_t code, int colour);
  // A 6-bit EGA colour (rgbRGB) as 6-bit levels of red, green and blue.
  static std::array<std::uint8_t, 3> egaLevels(std::uint8_t value);
  // The colours of the current mode's indices, resolved once per render.
  std::array<Rgb, 16> resolvedPalette() const;
  static std::size_t cellIndex(int row, int col) {
    return std::size_t(row) * std::size_t(kColumns) + std::size_t(col);
  }

  AdapterKind kind_;
  FontSource fonts_;
  int mode_ = kModeText;
  std::vector<std::array<std::uint8_t, kPlaneSize>> planes_;  // 4 planes, or none yet
  std::vector<std::uint8_t> cga_;                             // kCgaSize bytes
  std::array<std::uint8_t, kMaxRows * kColumns> chars_{};
  std::array<std::uint8_t, kMaxRows * kColumns> attrs_{};
  std::array<std::uint8_t, 16> palette_{};
  std::uint8_t border_ = 0;
  std::array<std::array<std::uint8_t, 3>, 256> dac_{};
  int cgaPalette_ = 1;
  int cgaBackground_ = 0;
  int rows_ = 25;
  int cellWidth_ = 8;
  int cellHeight_ = 16;
  mutable const std::uint8_t* glyphs_ = nullptr;  // glyphs(), once it has been asked for
};

}  // namespace pc
