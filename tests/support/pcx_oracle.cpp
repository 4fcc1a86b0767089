/*
 * Draws a PCX picture into a copy of video memory by the simplest route, as a reference to compare
 * with. ReadVideoMemory fills the copy from the adapter; DrawPcxPlainly then reads the header,
 * works out how much of each line is drawn, and pulls bytes from one Decoder for the whole
 * picture. Each plane line is decoded into a buffer before any of it reaches memory, which is how
 * a line cut short leaves its target untouched.
 */
#include "support/pcx_oracle.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "pc/cga.h"
#include "pc/video.h"

namespace dvtest {

namespace {

// The image data's decoded bytes, one at a time.
class Decoder {
 public:
  explicit Decoder(std::span<const std::uint8_t> data) : data_(data) {}

  // The next decoded byte, or nothing when the data ended first (a run's count without its
  // value is an end too).
  std::optional<std::uint8_t> next() {
    // A loop, not a single test, because the code C0h has a count of zero: its value byte is
    // consumed, yields nothing, and the next code is read. C3h 41h yields 41h three times.
    while (repeats_ == 0) {
      if (at_ == data_.size()) return std::nullopt;
      const std::uint8_t code = data_[at_++];
      if (code < 0xC0) return code;
      if (at_ == data_.size()) return std::nullopt;
      value_ = data_[at_++];
      repeats_ = code & 0x3F;
    }
    --repeats_;
    return value_;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
  int repeats_ = 0;
  std::uint8_t value_ = 0;
};

int Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8;
}

// a / b rounded down, for b > 0.
long long FloorDiv(long long a, long long b) {
  // C++ division rounds towards zero, so -3 / 8 gives 0; the correction makes it -1, the byte left
  // of the row's start.
  const long long q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

VideoMemory::VideoMemory() : cga(pc::VideoAdapter::kCgaSize) {
  for (auto& plane : planes) plane.resize(pc::VideoAdapter::kPlaneSize);
}

void ReadVideoMemory(pc::VideoAdapter& video, const kit::DisplayType& display,
                     VideoMemory& memory) {
  if (display.memory == kit::Memory::Cga) {
    for (std::size_t at = 0; at < memory.cga.size(); ++at) memory.cga[at] = video.cgaByte(at);
    return;
  }
  for (int plane = 0; plane < 4; ++plane) {
    const std::span<const std::uint8_t> bytes = video.planeMemory(plane);
    // Copies without a length check, relying on the planes keeping the size the constructor gave
    // them.
    std::copy(bytes.begin(), bytes.end(), memory.planes[std::size_t(plane)].begin());
  }
}

std::int16_t DrawPcxPlainly(const kit::DisplayType& display, std::span<const std::uint8_t> picture,
                            int x, int y, int page, VideoMemory& memory) {
  const bool cga = display.memory == kit::Memory::Cga;
  if (!cga && display.memory != kit::Memory::Planar)
    throw std::invalid_argument("DrawPcxPlainly draws on planar and CGA displays only");
  // The order decides the status: a short file whose first byte is wrong is "not PCX", while one
  // that starts correctly but lacks its full header is "read failed".
  if (picture.empty()) return kit::kReadFailed;
  if (picture[0] != 0x0A) return kit::kNotPcx;
  if (picture.size() < 128) return kit::kReadFailed;

  const long long bitsPerPixel = picture[3];
  // The header's corners are inclusive, hence the + 1; with corners out of order the result is
  // zero or less.
  const long long width = Word(picture, 8) - Word(picture, 4) + 1;
  const long long height = Word(picture, 10) - Word(picture, 6) + 1;
  const long long lineBytes = Word(picture, 66);

  // How many bytes of each plane line go to memory, and which bits of the last of them.
  long long drawnBytes = lineBytes;
  std::uint8_t lastMask = 0xFF;
  if (!cga) {
    const long long bits = std::max(width, 0LL) * bitsPerPixel;
    const long long widthBytes = (bits + 7) / 8;
    drawnBytes = std::min(widthBytes, lineBytes);
    // A width of 10 at 1 bit a pixel needs 2 bytes, and the mask FFh << 6 keeps C0h, the last
    // byte's two left pixels. If the line holds only 1 byte, that byte is drawn whole.
    if (bits % 8 != 0 && drawnBytes == widthBytes) lastMask = std::uint8_t(0xFF << (8 - bits % 8));
  }
  const long long pixelsPerByte = cga && display.colours == 4 ? 4 : 8;
  const long long firstByte = FloorDiv(x, pixelsPerByte);
  const long long pageStart = (long long)page * display.pageSize;

  Decoder decoder(picture.subspan(128));
  std::vector<std::uint8_t> line(static_cast<std::size_t>(lineBytes));
  for (long long row = 0; row < height && y + row < display.height; ++row) {
    const long long screenRow = y + row;
    // Stays negative for rows above the screen: their bytes must still be decoded to keep the
    // decoder in step, but the drawing loop is skipped.
    long long rowStart = -1;
    if (screenRow >= 0) {
      rowStart = pageStart + (cga ? (long long)pc::cgaRowOffset(std::size_t(screenRow))
                                  : screenRow * display.bytesPerRow);
    }
    for (int plane = 0; plane < display.planes; ++plane) {
      long long got = 0;
      for (; got < lineBytes; ++got) {
        const std::optional<std::uint8_t> byte = decoder.next();
        if (!byte) break;
        line[std::size_t(got)] = *byte;
      }
      // Must come before the drawing loop, since the buffer's tail would still hold bytes of an
      // earlier line.
      if (got < drawnBytes) return kit::kReadFailed;
      std::vector<std::uint8_t>& target = cga ? memory.cga : memory.planes[std::size_t(plane)];
      for (long long i = 0; rowStart >= 0 && i < drawnBytes; ++i) {
        const long long at = rowStart + firstByte + i;
        // Tested for each byte, so a line partly outside memory still draws the part inside.
        if (at < 0 || at >= (long long)target.size()) continue;
        const std::uint8_t mask = i == drawnBytes - 1 ? lastMask : 0xFF;
        std::uint8_t& byte = target[std::size_t(at)];
        byte = std::uint8_t((byte & ~mask) | (line[std::size_t(i)] & mask));
      }
      // Only bytes past the drawn ones were missing, so the line is drawn before the failure is
      // returned.
      if (got < lineBytes) return kit::kReadFailed;
    }
  }
  return kit::kDone;
}

}  // namespace dvtest
