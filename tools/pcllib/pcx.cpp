/*
 * Turns a picture of colour indices into the bytes of a run-length encoded PCX file. Both encoders
 * let header() check the picture and lay down the header first, because the packing loops that
 * follow index the pixels unchecked. They then pack each row into one reused line buffer and
 * append its encoding to the same output.
 */
#include "pcllib/pcx.h"

#include <algorithm>
#include <string>

namespace pcllib {

namespace {

// Stores the low byte first: 319 (013Fh) becomes 3Fh, 01h. `out` must already reach to at + 1.
void putWord(std::vector<std::uint8_t>& out, std::size_t at, int value) {
  out[at] = std::uint8_t(value & 0xFF);
  out[at + 1] = std::uint8_t((value >> 8) & 0xFF);
}

// Run-length encodes one plane line: runs of up to 63 equal bytes as a count byte (C0h + n)
// and the value; a single byte below C0h stands for itself.
void encodeLine(const std::vector<std::uint8_t>& line, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < line.size()) {
    const std::uint8_t v = line[i];
    std::size_t n = 1;
    while (i + n < line.size() && line[i + n] == v && n < 63) ++n;
    // A lone byte of C0h or more would read as a count, so it gets a count of 1: C5h is written
    // C1h C5h. The limit of 63 keeps n inside the count byte's low six bits; 100 equal bytes
    // become runs of 63 and 37.
    if (n > 1 || v >= 0xC0) out.push_back(std::uint8_t(0xC0 | n));
    out.push_back(v);
    i += n;
  }
}

}  // namespace

// A width of 17 at 1 bit needs 3 bytes and gives 4; 5 pixels at 2 bits need 2 and stay at 2.
int PcxBytesPerLine(int width, int bitsPerPixel) {
  const int bytes = (width * bitsPerPixel + 7) / 8;
  return bytes + (bytes & 1);
}

namespace {

// Checks the picture and writes the header of one of `planes` planes of `bits` bits a pixel.
std::vector<std::uint8_t> header(const IndexedImage& image, int bits, int planes,
                                 const std::array<pc::Rgb, 16>& palette) {
  if (image.width < 1 || image.height < 1) throw PcxError("the picture is empty");
  if (image.width > 65535 || image.height > 65535) {
    throw PcxError("the picture is " + std::to_string(image.width) + " x " +
                   std::to_string(image.height) + " pixels; PCX allows at most 65535 a side");
  }
  if (image.pixels.size() != std::size_t(image.width) * std::size_t(image.height)) {
    throw PcxError("the picture's pixels do not match its size");
  }
  // 15 for four planes of 1 bit, 3 for one plane of 2 bits. In the 2-bit packing a higher index
  // would spill into its neighbour's bits.
  const int highest = (1 << (bits * planes)) - 1;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    if (image.pixels[i] > highest) {
      const std::size_t w = std::size_t(image.width);
      throw PcxError("colour index " + std::to_string(image.pixels[i]) + " at (" +
                     std::to_string(i % w) + ", " + std::to_string(i / w) + ") is above " +
                     std::to_string(highest));
    }
  }
  std::vector<std::uint8_t> out(kPcxHeaderSize, 0);
  out[0] = kPcxManufacturer;
  out[1] = 5;                   // version: with a palette
  out[2] = 1;                   // run-length encoding
  out[3] = std::uint8_t(bits);  // bits per pixel per plane
  // The window's last column and row are inclusive, so a width of 320 is stored as 319. The first
  // corner, bytes 4 to 7, stays zero.
  putWord(out, 8, image.width - 1);
  putWord(out, 10, image.height - 1);
  putWord(out, 12, 72);  // resolution in dots per inch
  putWord(out, 14, 72);
  for (std::size_t n = 0; n < 16; ++n) {
    out[16 + 3 * n] = palette[n].r;
    out[17 + 3 * n] = palette[n].g;
    out[18 + 3 * n] = palette[n].b;
  }
  out[65] = std::uint8_t(planes);
  // Must equal the length of the line buffer the encoders fill, or a reader would split the lines
  // in the wrong places.
  putWord(out, 66, PcxBytesPerLine(image.width, bits));
  putWord(out, 68, 1);  // palette information: colour
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodePcx(const IndexedImage& image) {
  std::vector<std::uint8_t> out = header(image, 1, 4, image.palette);
  std::vector<std::uint8_t> line(std::size_t(PcxBytesPerLine(image.width)), 0);
  for (int y = 0; y < image.height; ++y) {
    for (int plane = 0; plane < 4; ++plane) {
      // Pixels are only ORed in, so bits of the previous line would otherwise remain.
      std::fill(line.begin(), line.end(), 0);
      for (int x = 0; x < image.width; ++x) {
        if (image.at(x, y) >> plane & 1) line[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
      }
      encodeLine(line, out);
    }
  }
  return out;
}

std::vector<std::uint8_t> EncodeCgaPcx(const IndexedImage& image, kit::CgaPaletteChoice colours) {
  std::vector<std::uint8_t> out = header(image, 2, 1, kit::CgaHeaderPalette(colours));
  std::vector<std::uint8_t> line(std::size_t(PcxBytesPerLine(image.width, 2)), 0);
  for (int y = 0; y < image.height; ++y) {
    std::fill(line.begin(), line.end(), 0);
    // Pixel 5 with index 3 goes to byte 1, shifted left by 4, as 30h.
    for (int x = 0; x < image.width; ++x)
      line[std::size_t(x / 4)] |= std::uint8_t(image.at(x, y) << (6 - 2 * (x % 4)));
    encodeLine(line, out);
  }
  return out;
}

}  // namespace pcllib
