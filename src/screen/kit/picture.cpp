// ShowLibraryPicture: a library picture decoded straight into video memory. The picture, its
// header and its data, is read in one go into the kit's buffer and drawn from there by
// DrawPcxPicture, one plane line at a time.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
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

// Sets the `n` bytes from `out` on (at most 63, a run's longest) to `value` in a few wide
// stores, some of them overlapping, instead of a call or a loop of bytes: most runs are short
// and there are many of them.
inline void fillRun(std::uint8_t* out, std::uint8_t value, std::size_t n) {
  if (n >= 16) {
    std::array<std::uint8_t, 16> block;
    block.fill(value);
    std::memcpy(out, block.data(), 16);
    std::memcpy(out + n - 16, block.data(), 16);
    if (n > 32) {
      std::memcpy(out + 16, block.data(), 16);
      std::memcpy(out + n - 32, block.data(), 16);
    }
  } else if (n >= 8) {
    const std::uint64_t word = value * 0x0101010101010101ull;
    std::memcpy(out, &word, 8);
    std::memcpy(out + n - 8, &word, 8);
  } else if (n >= 4) {
    const std::uint32_t word = value * 0x01010101u;
    std::memcpy(out, &word, 4);
    std::memcpy(out + n - 4, &word, 4);
  } else if (n > 0) {
    out[0] = value;
    out[n / 2] = value;
    out[n - 1] = value;
  }
}

// The run-length decoded bytes of one picture's image data, read from its data in memory. A
// code of C0h or more is a run: its low six bits count the repeats (0 stands for nothing) of
// the byte that follows; any other code is one byte of the image. Runs go on across calls, so
// they continue across plane lines and rows.
class ImageStream {
 public:
  ImageStream(const std::uint8_t* data, std::size_t size) : data_(data), len_(size) {}

  // The next `count` decoded bytes, into `out`. False when the data ended first.
  bool read(std::uint8_t* out, std::size_t count) { return readBytes<true>(out, count); }
  // The same for `count` bytes that surelyHas says are there: the data's end is not looked for.
  void readSure(std::uint8_t* out, std::size_t count) { readBytes<false>(out, count); }

  // The last byte the reads have given, known without reading it back from memory just
  // written.
  std::uint8_t lastRead() const { return last_; }

  // Whether the next `count` decoded bytes are surely there. Every code gives at least one
  // byte, taking at most two bytes of the data, unless it is a run of none (C0h): with no C0h
  // byte among the next 2 * count bytes of the data, those bytes hold all of them. The place of
  // the next C0h byte is looked up only once the reads have come near it.
  bool surelyHas(std::size_t count) {
    if (!looked_ || pos_ > clearUntil_) {  // not looked yet, or that C0h byte passed
      const void* found = std::memchr(data_ + pos_, 0xC0, len_ - pos_);
      clearUntil_ = found ? std::size_t(static_cast<const std::uint8_t*>(found) - data_) : len_;
      looked_ = true;
    }
    return pos_ + 2 * count <= clearUntil_;
  }

  // Passes over the next `count` decoded bytes. False when the data ended first.
  bool skip(std::size_t count) {
    return decode(
        count, [](std::size_t, std::uint8_t) {}, [](std::size_t, std::uint8_t, std::size_t) {});
  }

 private:
  // Reads as read does, looking for the data's end when `checkEnd`. The loop keeps its place
  // in locals: the bytes written through `out` could otherwise be the stream's own fields, and
  // the compiler would keep reloading them.
  template <bool checkEnd>
  bool readBytes(std::uint8_t* out, std::size_t count) {
    std::uint8_t* const end = out + count;
    const std::uint8_t* in = data_ + pos_;
    const std::uint8_t* const dataEnd = data_ + len_;
    std::uint8_t last = last_;
    bool ended = false;
    if (repeat_ > 0) {  // what is left of the current run
      const std::size_t n = std::min(repeat_, count);
      fillRun(out, value_, n);
      out += n;
      repeat_ -= n;
      last = value_;
    }
    while (out < end) {
      if (checkEnd && in == dataEnd) {
        ended = true;
        break;
      }
      const std::uint8_t code = *in++;
      if (code < 0xC0) {
        *out++ = code;
        last = code;
        continue;
      }
      if (checkEnd && in == dataEnd) {  // a run without its value
        ended = true;
        break;
      }
      const std::size_t n = code & 0x3F;
      const std::uint8_t value = *in++;
      const std::size_t m = std::min(n, std::size_t(end - out));
      std::memset(out, value, m);
      out += m;
      if (m > 0) last = value;
      if (m < n) {  // the run goes on into the next read
        repeat_ = n - m;
        value_ = value;
        break;
      }
    }
    pos_ = std::size_t(in - data_);
    last_ = last;
    return !ended;
  }

  // Decodes `count` bytes, handing each byte of the image to `put(at, byte)` and each stretch
  // of a run to `fill(at, byte, n)`. The stream's place is held in locals meanwhile: the bytes
  // written through a byte pointer could otherwise be its own fields, and the compiler would
  // keep reloading them.
  template <typename Put, typename Fill>
  bool decode(std::size_t count, Put&& put, Fill&& fill) {
    const std::uint8_t* const data = data_;
    const std::size_t len = len_;
    std::size_t pos = pos_, repeat = repeat_, i = 0;
    std::uint8_t value = value_;
    bool ended = false;
    for (;;) {
      // What is left of the current run.
      const std::size_t n = std::min(repeat, count - i);
      fill(i, value, n);
      i += n;
      repeat -= n;
      if (i == count) break;
      // While a code and the byte after it lie in the data, codes are taken straight from it.
      while (i < count && pos + 1 < len) {
        const std::uint8_t code = data[pos];
        if (code < 0xC0) {
          put(i++, code);
          ++pos;
          continue;
        }
        value = data[pos + 1];
        pos += 2;
        repeat = code & 0x3F;
        const std::size_t m = std::min(repeat, count - i);
        fill(i, value, m);
        i += m;
        repeat -= m;
      }
      if (i == count) break;
      // At the data's last byte, or past it.
      if (pos >= len || data[pos] >= 0xC0) {  // the end, or a run without its value
        ended = true;
        break;
      }
      put(i++, data[pos++]);
    }
    pos_ = pos;
    repeat_ = repeat;
    value_ = value;
    return !ended;
  }

  const std::uint8_t* data_;
  std::size_t len_;
  std::size_t pos_ = 0;
  std::size_t repeat_ = 0;
  std::uint8_t value_ = 0;
  std::uint8_t last_ = 0;
  std::size_t clearUntil_ = 0;  // no C0h byte in the data before this place
  bool looked_ = false;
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
    if (!stream.read(piece, std::size_t(n))) return false;
    const long long first = at + done;
    const long long skip = std::clamp<long long>(-first, 0, n);
    if (skip < n) {
      write(std::size_t(first + skip), piece + skip, std::size_t(n - skip), done + n == writeBytes);
    }
    done += n;
  }
  return stream.skip(std::size_t(lineBytes - writeBytes));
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

  // A line of a shown row whose memory lies well inside its plane is decoded in place. Where
  // its data might end early, the bytes it covers are kept first, so that the line then leaves
  // the memory as it was, as a line decoded through the piece buffer does. A last byte that
  // also holds pixels right of the picture gets their old bits back.
  constexpr long long kInPlace = 128;
  const bool inPlace = writeBytes > 0 && writeBytes <= kInPlace;
  std::array<std::span<std::uint8_t>, 4> memory;
  for (int plane = 0; plane < planes; ++plane)
    memory[std::size_t(plane)] = video.planeMemory(plane);
  const long long planeSize = (long long)memory[0].size();

  for (long long row = 0; row < rows; ++row) {
    const long long screenRow = y + row;
    const long long rowBase = pageBase + screenRow * display.bytesPerRow;
    const bool shown = screenRow >= 0 && rowBase >= 0;
    const long long at = rowBase + firstByte;
    const bool rowInPlace = shown && inPlace && at >= 0 && at + kInPlace <= planeSize;
    for (int plane = 0; plane < planes; ++plane) {
      if (rowInPlace) {
        std::uint8_t* line = memory[std::size_t(plane)].data() + at;
        const std::size_t n = std::size_t(writeBytes);
        // The old last byte, when some of its pixels are to stay; the next row's is fetched
        // meanwhile, as memory not read for a while is slow to come.
        const bool masked = lastMask != 0xFF;
        const std::uint8_t oldLast = masked ? line[n - 1] : 0;
        if (masked && at + (long long)n - 1 + display.bytesPerRow < planeSize) {
          __builtin_prefetch(line + n - 1 + display.bytesPerRow);
        }
        if (stream.surelyHas(n)) {
          stream.readSure(line, n);
        } else {
          std::array<std::uint8_t, kInPlace> kept;
          std::memcpy(kept.data(), line, n);
          if (!stream.read(line, n)) {
            std::memcpy(line, kept.data(), n);
            return kReadFailed;
          }
        }
        if (masked) {
          line[n - 1] = std::uint8_t((oldLast & ~lastMask) | (stream.lastRead() & lastMask));
        }
        if (lineBytes > writeBytes && !stream.skip(std::size_t(lineBytes - writeBytes))) {
          return kReadFailed;
        }
        continue;
      }
      const bool ok =
          putLine(stream, piece.data(), lineBytes, shown ? writeBytes : 0, at,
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
  const int fd = found.file;
  std::size_t got = 0;
  while (got < kit.pictureData.size()) {
    const ssize_t n = ::pread(fd, kit.pictureData.data() + got, kit.pictureData.size() - got,
                              off_t(found.data + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end, or a failure: what was read so far is drawn
    got += std::size_t(n);
  }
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
