// ShowLibraryPicture: a library picture decoded straight into video memory. The picture, its
// header and its data, is read in one go into the kit's buffer and drawn from there by
// DrawPcxPicture, one plane line at a time.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include "pc/cga.h"
#include "pc/cp437.h"
#include "pc/video.h"
#include "runtime/runtime.h"
#include "screen/kit/library_file.h"
#include "screen/kit/operations.h"
#include "screen/kit/pcx_format.h"

namespace kit {

namespace {

// The run-length decoded bytes of one picture's image data, read from its data in memory.
class ImageStream {
 public:
  ImageStream(const std::uint8_t* data, std::size_t size) : data_(data), len_(size) {}

  // The next `count` decoded bytes, of which those with an index in [from, to) go to `out`
  // (from its start) and the rest are skipped. Runs go on across calls, so they continue
  // across plane lines and rows. False when the data ended first.
  bool take(std::uint8_t* out, std::size_t count, std::size_t from, std::size_t to) {
    std::size_t i = 0;
    while (i < count) {
      // While a whole run lies in the data, codes are taken straight from it.
      while (repeat_ == 0 && i < count && pos_ + 1 < len_) {
        const std::uint8_t code = data_[pos_];
        if (code >= 0xC0) {
          value_ = data_[pos_ + 1];
          repeat_ = code & 0x3F;
          pos_ += 2;
          break;
        }
        ++pos_;
        if (i - from < to - from) out[i - from] = code;  // from <= i < to
        ++i;
      }
      if (i >= count) break;
      if (repeat_ == 0) {
        // After a run of none, or at the data's last byte.
        if (pos_ >= len_) return false;
        const std::uint8_t code = data_[pos_++];
        if (code < 0xC0) {
          if (i >= from && i < to) out[i - from] = code;
          ++i;
          continue;
        }
        if (pos_ >= len_) return false;  // a run without its value
        value_ = data_[pos_++];
        repeat_ = code & 0x3F;  // a count of 0 stands for nothing
        continue;
      }
      const std::size_t n = std::min<std::size_t>(std::size_t(repeat_), count - i);
      const std::size_t lo = std::max(i, from), hi = std::min(i + n, to);
      if (lo < hi) std::memset(out + (lo - from), value_, hi - lo);
      i += n;
      repeat_ -= int(n);
    }
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t len_;
  std::size_t pos_ = 0;
  int repeat_ = 0;
  std::uint8_t value_ = 0;
};

long long floorDiv(long long a, long long b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The decoded bytes one plane line writes, streamed through a buffer of one screen row.
constexpr std::size_t kLinePiece = 320;

// Takes the next `lineBytes` decoded bytes as one plane line: its first `writeBytes` go to
// memory from the signed offset `at` on, piece by piece through `write(offset, bytes, n,
// last)`, where `last` marks the piece holding the line's last written byte; the rest of the
// line is skipped. Bytes that would land before offset 0 are dropped here, those past the
// memory's end by the adapter. False when the data ended first.
template <typename Write>
bool putLine(ImageStream& stream, std::uint8_t* piece, long long lineBytes, long long writeBytes,
             long long at, Write&& write) {
  for (long long done = 0; done < writeBytes;) {
    const long long n = std::min<long long>(kLinePiece, writeBytes - done);
    if (!stream.take(piece, std::size_t(n), 0, std::size_t(n))) return false;
    const long long first = at + done;
    const long long skip = std::clamp<long long>(-first, 0, n);
    if (skip < n) {
      write(std::size_t(first + skip), piece + skip, std::size_t(n - skip), done + n == writeBytes);
    }
    done += n;
  }
  return stream.take(piece, std::size_t(lineBytes - writeBytes), 0, 0);
}

// Decodes the picture's rows onto the display at (x, y). Rows below the screen are neither
// decoded nor shown, rows above it are decoded and dropped. Nothing is clipped at the sides:
// a line that runs past the right end of its screen row goes on into the memory of the rows
// below, as the display's memory lies, and only what falls outside the memory is dropped.
// Returns kReadFailed when the data ends before the last visible row.
std::int16_t decode(Kit& kit, const DisplayType& display, const PcxInfo& pcx, ImageStream& stream,
                    int x, int y, int page) {
  pc::VideoAdapter& video = kit.rt.machine().video;
  const long long rows =
      std::max<long long>(0, std::min<long long>(pcx.height(), display.height - (long long)y));
  const long long lineBytes = pcx.bytesPerLine;
  const long long pageBase = (long long)page * display.pageSize;
  std::array<std::uint8_t, kLinePiece> piece{};

  if (display.memory == Memory::Cga) {
    // One plane line per screen row, all of its bytes; 4 pixels a byte at 2 bits a pixel,
    // 8 at 1 bit.
    const int pixelsPerByte = display.colours == 4 ? 4 : 8;
    const long long firstByte = floorDiv(x, pixelsPerByte);
    for (long long row = 0; row < rows; ++row) {
      const long long screenRow = y + row;
      const long long rowBase =
          screenRow < 0 ? -1 : pageBase + (long long)pc::cgaRowOffset(std::size_t(screenRow));
      const bool shown = screenRow >= 0 && rowBase >= 0;
      const bool ok =
          putLine(stream, piece.data(), lineBytes, shown ? lineBytes : 0, rowBase + firstByte,
                  [&](std::size_t offset, const std::uint8_t* bytes, std::size_t n, bool) {
                    for (std::size_t i = 0; i < n; ++i) video.writeCga(offset + i, bytes[i]);
                  });
      if (!ok) return kReadFailed;
    }
    return kDone;
  }

  if (display.memory != Memory::Planar) return kWrongMode;

  // Planar: each row is a plane line for each of the planes 1, 2, 4 and 8 (one plane for the
  // two-colour displays). Only the bytes holding the picture's width are written, the last of
  // them masked so the pixels right of the picture keep their colour.
  const int planes = display.planes;
  const long long bits = (long long)std::max(pcx.width(), 0) * pcx.bitsPerPixel;
  const long long neededBytes = (bits + 7) / 8;
  const long long writeBytes = std::min<long long>(neededBytes, lineBytes);
  const std::uint8_t lastMask =
      (bits % 8 != 0 && writeBytes == neededBytes) ? std::uint8_t(0xFF << (8 - bits % 8)) : 0xFF;
  const long long firstByte = floorDiv(x, 8);

  for (long long row = 0; row < rows; ++row) {
    const long long screenRow = y + row;
    const long long rowBase = pageBase + screenRow * display.bytesPerRow;
    const bool shown = screenRow >= 0 && rowBase >= 0;
    for (int plane = 0; plane < planes; ++plane) {
      const bool ok =
          putLine(stream, piece.data(), lineBytes, shown ? writeBytes : 0, rowBase + firstByte,
                  [&](std::size_t offset, const std::uint8_t* bytes, std::size_t n, bool last) {
                    if (last && lastMask != 0xFF) {
                      --n;
                      video.writePlanes(offset + n, bytes[n], std::uint8_t(1 << plane), lastMask);
                    }
                    video.writePlaneSpan(plane, offset, bytes, n);
                  });
      if (!ok) return kReadFailed;
    }
  }
  return kDone;
}

std::int16_t showPicture(Kit& kit, const Text& library, const Text& picture, int x, int y,
                         int page) {
  LibraryPicture found;
  if (std::int16_t status = OpenLibraryPicture(kit, library, picture, found); status != kDone) {
    return status;
  }
  // The header and the image data in one read: what the entry claims, or what the file holds
  // when it ends early (the rows decoded so far then stay on the screen).
  const std::uint64_t want = std::min<std::uint64_t>(found.size, found.available);
  kit.pictureData.resize(std::size_t(want));
  const std::size_t got =
      std::fread(kit.pictureData.data(), 1, kit.pictureData.size(), found.file.get());
  return DrawPcxPicture(kit, std::span(kit.pictureData.data(), got), x, y, page);
}

}  // namespace

std::int16_t DrawPcxPicture(Kit& kit, std::span<const std::uint8_t> picture, int x, int y,
                            int page) {
  if (picture.empty()) return kReadFailed;
  if (picture[0] != kPcxManufacturer) return kNotPcx;

  const DisplayType* display = FindDisplay(kit.selectedDisplay);
  if (!display) return kNoDisplay;
  if (display->videoMode < 0 || kit.rt.machine().video.mode() != display->videoMode) {
    return kWrongMode;
  }

  const std::optional<PcxInfo> header = ReadPcxHeader(picture);
  if (!header) return kReadFailed;  // shorter than its header
  ImageStream stream(picture.data() + kPcxHeaderSize, picture.size() - kPcxHeaderSize);
  return decode(kit, *display, *header, stream, x, y, page);
}

std::int16_t ShowLibraryPicture(Kit& kit, const Text& library, const Text& picture, std::int16_t x,
                                std::int16_t y, std::int16_t page) {
  const std::int16_t status = showPicture(kit, library, picture, x, y, page);
  kit.rt.emit(runtime::EventKind::Picture, {{"name", pc::cp437ToUtf8(picture)},
                                            {"x", std::int64_t(x)},
                                            {"y", std::int64_t(y)},
                                            {"status", std::int64_t(status)}});
  return status;
}

}  // namespace kit
