#pragma once
// PCX pictures as the picture kit reads them, run-length encoded: 16-colour ones of 4 bit
// planes of 1 bit a pixel with the palette in the header, and four-colour CGA ones of one
// plane of 2 bits a pixel with the CGA colours they ask for in the header.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "kit/pcx_format.h"
#include "pc/video.h"

namespace pcllib {

class PcxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A picture of colour indices 0-15 (0-3 for CGA), row by row, and the colours they stand for.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::array<pc::Rgb, 16> palette{};
  std::uint8_t at(int x, int y) const {
    return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
  }
};

// The header's description is the kit's.
using kit::kPcxHeaderSize;
using kit::kPcxManufacturer;
using kit::PcxInfo;
using kit::ReadPcxHeader;

// Bytes of one plane line for a width: whole bytes, rounded up to an even number.
int PcxBytesPerLine(int width, int bitsPerPixel = 1);

// A complete PCX file of `image`: version 5, 4 planes of 1 bit a pixel, plane lines in the
// order of the colour bits 1, 2, 4, 8, each line run-length encoded on its own. Throws
// PcxError for an empty picture, one over 65535 pixels a side, or an index above 15.
std::vector<std::uint8_t> EncodePcx(const IndexedImage& image);

// A complete four-colour CGA PCX file of `image`: version 5, 1 plane of 2 bits a pixel (the
// leftmost pixel in the top bits), its header's palette asking for `colours` as the kit reads
// it. Throws PcxError as EncodePcx does, and for an index above 3.
std::vector<std::uint8_t> EncodeCgaPcx(const IndexedImage& image, kit::CgaPaletteChoice colours);

}  // namespace pcllib
