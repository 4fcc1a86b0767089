// ShowLibraryPicture: a library picture decoded straight into video memory. The picture, its
// header and its data, is read in one go into the kit's buffer and drawn from there by
// DrawPcxPicture, one plane line at a time.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include "kit/library_file.h"
#include "kit/operations.h"
#include "kit/pcx_format.h"
#include "pc/cga.h"
#include "pc/cp437.h"
#include "pc/video.h"
#include "runtime/runtime.h"

namespace kit {

namespace {

// Sets the `n` bytes from `out` on (at most 63, a run's longest) to `value` in a few wide
// stores, some of them overlapping, instead of a call or a loop of bytes: most runs are short
// and there are many of them.
inline void fillRun(std::uint8_t* out, std::uint8_t value, std::size_t n) {
  if (n >= 16) {
    // Sixteen copies of the value in a vector register (kept off the stack).
    using Block = std::uint8_t __attribute__((vector_size(16)));
    const Block block = Block{} + value;
    std::memcpy(out, &block, 16);
    std::memcpy(out + n - 16, &block, 16);
    if (n > 32) {
      std::memcpy(out + 16, &block, 16);
      std::memcpy(out + n - 32, &block, 16);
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

// The longest plane line decoded in place in the planes; a longer one goes through a buffer.
constexpr std::size_t kInPlace = 128;

// Decodes codes from `in` on into [out, end), taking first what is left of the run carried in
// (`repeat` more bytes of `value`); a run that goes on past `end` leaves the rest of it there.
// With `checkEnd` the data's end `dataEnd` is looked for and false returned when it comes first;
// without, the caller knows the data holds the codes. The place is passed in and out by
// reference so that, inlined, it stays in registers.
template <bool checkEnd>
[[gnu::always_inline]] inline bool decodeInto(std::uint8_t* out, std::uint8_t* const end,
                                              const std::uint8_t*& in,
                                              const std::uint8_t* const dataEnd,
                                              std::size_t& repeat, std::uint8_t& value) {
  if (repeat > 0) {
    const std::size_t n = std::min(repeat, std::size_t(end - out));
    fillRun(out, value, n);
    out += n;
    repeat -= n;
  }
  while (out < end) {
    if (checkEnd && in == dataEnd) return false;
    const std::uint8_t code = *in;
    if (code < 0xC0) {
      if constexpr (std::endian::native == std::endian::little) {
        // Literal bytes eight at a time, up to the first run among them: the eight are
        // copied, and those from the run on are written again by the codes after it.
        // Unchecked, the data holds at least two bytes for every byte still to come.
        if (end - out >= 8 && (!checkEnd || dataEnd - in >= 8)) {
          std::uint64_t eight;
          std::memcpy(&eight, in, 8);
          std::memcpy(out, &eight, 8);
          const std::uint64_t runs = eight & (eight << 1) & 0x8080808080808080ull;
          const std::size_t literals = runs ? std::size_t(std::countr_zero(runs)) / 8 : 8;
          in += literals;
          out += literals;
          continue;
        }
      }
      *out++ = code;
      ++in;
      continue;
    }
    ++in;
    if (checkEnd && in == dataEnd) return false;  // a run without its value
    const std::size_t n = code & 0x3F;
    const std::uint8_t v = *in++;
    const std::size_t room = std::size_t(end - out);
    if (n <= 8 && room >= 8) {
      // A short run, the commonest, in one store of eight: the bytes past the run are written
      // again by the codes after it, before the line is done.
      const std::uint64_t word = v * 0x0101010101010101ull;
      std::memcpy(out, &word, 8);
      out += n;
    } else if (n == 1) {
      // A single byte of C0h or more (room for it there always is), often a line's last.
      *out++ = v;
    } else if (n <= room) {
      fillRun(out, v, n);
      out += n;
    } else {  // the run goes on into the next line
      fillRun(out, v, room);
      out = end;
      repeat = n - room;
      value = v;
    }
  }
  return true;
}

// The run-length decoded bytes of one picture's image data, read from its data in memory. A
// code of C0h or more is a run: its low six bits count the repeats (0 stands for nothing) of
// the byte that follows; any other code is one byte of the image. Runs go on across calls, so
// they continue across plane lines and rows.
class ImageStream {
 public:
  ImageStream(const std::uint8_t* data, std::size_t size) : data_(data), len_(size) {}

  // The next `count` decoded bytes, into `out`. False when the data ended first.
  bool read(std::uint8_t* out, std::size_t count) {
    const std::uint8_t* in = data_ + pos_;
    const bool ok = decodeInto<true>(out, out + count, in, data_ + len_, repeat_, value_);
    pos_ = std::size_t(in - data_);
    return ok;
  }

  // Passes over the next `count` decoded bytes. False when the data ended first.
  bool skip(std::size_t count) {
    const std::uint8_t* in = data_ + pos_;
    const bool ok = skipFrom(in, data_ + len_, repeat_, value_, count);
    pos_ = std::size_t(in - data_);
    return ok;
  }

  // Decodes `rows` rows of `planeCount` plane lines each straight into the planes: row r's line
  // of plane p takes its first `n` (at most kInPlace) decoded bytes to `starts[p] + r * stride`
  // on, the last of them only in the bits of `lastMask` (the others keep theirs), and passes
  // over the rest of the line's `lineBytes`. A line the data ends inside is left as it was; the
  // lines before it stay drawn. False when the data ended first. The stream's place is held in
  // locals all along: the bytes written through a byte pointer could otherwise be its own fields,
  // and the compiler would keep reloading them.
  bool readPlaneRows(const std::array<std::uint8_t*, 4>& starts, int planeCount, long long rows,
                     std::size_t stride, std::size_t n, std::size_t lineBytes,
                     std::uint8_t lastMask) {
    // The loops made for the common cases: four planes or one, lines with no bytes past the
    // picture's width or some.
    if (planeCount == 4) {
      return lineBytes > n ? readRows<4, true>(starts, rows, stride, n, lineBytes, lastMask)
                           : readRows<4, false>(starts, rows, stride, n, lineBytes, lastMask);
    }
    return lineBytes > n ? readRows<1, true>(starts, rows, stride, n, lineBytes, lastMask)
                         : readRows<1, false>(starts, rows, stride, n, lineBytes, lastMask);
  }

 private:
  template <int planeCount, bool tail>
  bool readRows(const std::array<std::uint8_t*, 4>& starts, long long rows, std::size_t stride,
                std::size_t n, std::size_t lineBytes, std::uint8_t lastMask) {
    const std::uint8_t* in = data_ + pos_;
    const std::uint8_t* const dataEnd = data_ + len_;
    const std::uint8_t* clear = clearUntil();
    std::size_t repeat = repeat_;
    std::uint8_t value = value_;
    const bool masked = lastMask != 0xFF;
    // Rows go in batches. When the last byte of the lines is masked, the batch's old last bytes
    // are kept before its lines are decoded and their old bits put back after, in two short
    // loops of their own instead of a read and a merge among every line's decoding (which
    // took more instructions a line, and more registers); a batch is small enough for its
    // lines to be still near at hand in the cache when their bits are put back. Lines longer
    // than a row overlap the next row's: then a batch is one row, so a row's last bytes get
    // their bits back before the next row writes over them.
    const long long batch = !masked ? rows : n <= stride ? kBatchRows : 1;
    std::array<std::uint8_t, 4 * kBatchRows> old;
    // Every code gives at least one byte, taking at most two bytes of the data, unless it is a
    // run of none: with no such code among the next 2 * n bytes of the data, those bytes hold
    // the next n decoded bytes, a line's worth. The next run of none is looked for again only
    // once the codes have passed the last one found.
    const std::ptrdiff_t twoLines = std::ptrdiff_t(2 * n);
    // The last byte of each plane's line of the first row.
    std::array<std::uint8_t*, planeCount> lastBytes;
    for (int plane = 0; plane < planeCount; ++plane)
      lastBytes[plane] = starts[std::size_t(plane)] + n - 1;
    bool ok = true;
    for (long long first = 0; ok && first < rows; first += batch) {
      const long long last = std::min(rows, first + batch);
      if (masked) {
        std::uint8_t* kept = old.data();
        for (long long row = first; row < last; ++row) {
          const std::size_t at = std::size_t(row) * stride;
          for (int plane = 0; plane < planeCount; ++plane) *kept++ = lastBytes[plane][at];
        }
      }
      long long row = first;
      int plane = 0;  // where the data ended, when it did
      for (; ok && row < last; ++row) {
        for (plane = 0; plane < planeCount; ++plane) {
          std::uint8_t* const line = starts[std::size_t(plane)] + std::size_t(row) * stride;
          if (!decodeLine(line, line + n, in, dataEnd, clear, twoLines, repeat, value)) {
            ok = false;
            break;
          }
          // The line's bytes past the picture's width.
          if (tail && !skipFrom(in, dataEnd, repeat, value, lineBytes - n)) {
            ++plane;  // decoded, only what follows it is missing
            ok = false;
            break;
          }
        }
      }
      if (masked) {
        // The lines decoded: every row of the batch before the one the data ended inside, and
        // that row's lines before it.
        const long long whole = ok ? last : row - 1;
        const std::uint8_t* kept = old.data();
        const auto putBack = [&](long long r, int planes) {
          const std::size_t at = std::size_t(r) * stride;
          for (int p = 0; p < planes; ++p) {
            std::uint8_t& byte = lastBytes[p][at];
            byte = std::uint8_t((kept[p] & ~lastMask) | (byte & lastMask));
          }
          kept += planeCount;
        };
        for (long long r = first; r < whole; ++r) putBack(r, planeCount);
        if (!ok) putBack(whole, plane);
      }
    }
    pos_ = std::size_t(in - data_);
    repeat_ = repeat;
    value_ = value;
    clearUntil_ = std::size_t(clear - data_);
    looked_ = true;
    return ok;
  }

  static constexpr long long kBatchRows = 32;  // 32 rows of 80 bytes, four planes: 10 KiB

  // One plane line decoded into [line, end): without end checks when the data is known to
  // hold it, else with them, the line's bytes kept first and put back when the data ends
  // inside it (false then). The planes go on at least kInPlace bytes from the line's start,
  // so the copy can be of a fixed size, made in a few wide moves.
  [[gnu::always_inline]] static bool decodeLine(std::uint8_t* line, std::uint8_t* end,
                                                const std::uint8_t*& in,
                                                const std::uint8_t* dataEnd,
                                                const std::uint8_t*& clear, std::ptrdiff_t twoLines,
                                                std::size_t& repeat, std::uint8_t& value) {
    if (clear - in < twoLines) {
      // Near a run of none or the data's end: the line's own bytes may still be there.
      if (in > clear) clear = nextRunOfNone(in, dataEnd);
      const std::size_t n = std::size_t(end - line);
      const std::size_t wanted = n - std::min(repeat, n);
      if (2 * wanted > std::size_t(clear - in)) {
        std::array<std::uint8_t, kInPlace> kept;
        if (n <= 32) {
          std::memcpy(kept.data(), line, 32);
        } else {
          std::memcpy(kept.data(), line, kInPlace);
        }
        if (decodeInto<true>(line, end, in, dataEnd, repeat, value)) return true;
        std::memcpy(line, kept.data(), n);
        return false;
      }
    }
    decodeInto<false>(line, end, in, dataEnd, repeat, value);
    return true;
  }

  // Where the first code from the place of the stream on is a run of none (the data's end when
  // there is none).
  const std::uint8_t* clearUntil() {
    if (!looked_) {
      clearUntil_ = std::size_t(nextRunOfNone(data_ + pos_, data_ + len_) - data_);
      looked_ = true;
    }
    return data_ + clearUntil_;
  }

  // The first code from `from` (where a code starts) on that is a run of none, C0h, or `end`.
  // A C0h byte is such a code or the value of a run. Every byte below C0h ends a code, so the
  // codes of the bytes of C0h and up after one go code, value, code: of a C0h byte found, the
  // bytes of C0h and up just before it tell which it is.
  static const std::uint8_t* nextRunOfNone(const std::uint8_t* from, const std::uint8_t* end) {
    for (;;) {
      const void* found = std::memchr(from, 0xC0, std::size_t(end - from));
      if (!found) return end;
      const std::uint8_t* const at = static_cast<const std::uint8_t*>(found);
      const std::uint8_t* start = at;
      while (start > from && start[-1] >= 0xC0) --start;
      if ((at - start) % 2 == 0) return at;
      from = at + 1;  // the value of a run: a code starts after it
    }
  }

  // Passes over `count` decoded bytes from `in` on, the carried run first. False when the data
  // ended first.
  static bool skipFrom(const std::uint8_t*& in, const std::uint8_t* const dataEnd,
                       std::size_t& repeat, std::uint8_t& value, std::size_t count) {
    for (;;) {
      const std::size_t n = std::min(repeat, count);
      repeat -= n;
      count -= n;
      if (count == 0) return true;
      if (in == dataEnd) return false;
      const std::uint8_t code = *in++;
      if (code < 0xC0) {
        --count;
        continue;
      }
      if (in == dataEnd) return false;  // a run without its value
      value = *in++;
      repeat = code & 0x3F;
    }
  }

  const std::uint8_t* data_;
  std::size_t len_;
  std::size_t pos_ = 0;
  std::size_t repeat_ = 0;
  std::uint8_t value_ = 0;
  std::size_t clearUntil_ = 0;  // no run of none in the data before this place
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
  // A line the data ends inside is left as it was, as in a line of one piece: a line of more
  // pieces is first passed over on a copy of the stream, to see that the data holds it.
  if (writeBytes > (long long)kLinePiece) {
    ImageStream ahead = stream;
    if (!ahead.skip(std::size_t(writeBytes))) return false;
  }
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

  // The lines of shown rows whose memory lies well inside the planes are decoded in place, all
  // such rows in one go (they follow one another: the rows above the screen come before them,
  // those past the planes' end after). A last byte that also holds pixels right of the picture
  // gets their old bits back.
  const bool inPlace = writeBytes > 0 && writeBytes <= (long long)kInPlace;
  std::array<std::span<std::uint8_t>, 4> memory;
  for (int plane = 0; plane < planes; ++plane)
    memory[std::size_t(plane)] = video.planeMemory(plane);
  const long long planeSize = (long long)memory[0].size();
  const long long inPlaceEnd = planeSize - (long long)kInPlace;

  for (long long row = 0; row < rows; ++row) {
    const long long screenRow = y + row;
    const long long rowBase = pageBase + screenRow * display.bytesPerRow;
    const bool shown = screenRow >= 0 && rowBase >= 0;
    const long long at = rowBase + firstByte;
    if (shown && inPlace && at >= 0 && at <= inPlaceEnd) {
      const long long count =
          std::min(rows - row, (inPlaceEnd - at) / (long long)display.bytesPerRow + 1);
      std::array<std::uint8_t*, 4> starts{};
      for (int plane = 0; plane < planes; ++plane)
        starts[std::size_t(plane)] = memory[std::size_t(plane)].data() + at;
      if (!stream.readPlaneRows(starts, planes, count, std::size_t(display.bytesPerRow),
                                std::size_t(writeBytes), std::size_t(lineBytes), lastMask)) {
        return kReadFailed;
      }
      row += count - 1;
      continue;
    }
    for (int plane = 0; plane < planes; ++plane) {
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
