#pragma once
// imaging/: pictures as files: the emulated PC's screen as an RGB image, and PNG files read
// and written through libpng (written safely, see files/files.h).
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/video.h"

namespace imaging {

// An RGB picture in memory, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<pc::Rgb> pixels;
  pc::Rgb at(int x, int y) const {
    return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
  }
};

class PngError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest picture ReadPng takes, in pixels a side.
inline constexpr unsigned kLargestSide = 8192;

// Reads any PNG (palette, grey, RGB, with or without alpha; alpha is dropped onto black) of at
// most kLargestSide pixels a side; a larger one is refused with PngError before it is decoded.
Image ReadPng(const std::filesystem::path& path);
// The same from a PNG file's bytes, refusing a picture over `largestSide` pixels a side before
// it is decoded; `name` is how messages call it.
Image DecodePng(std::string_view bytes, const std::string& name,
                unsigned largestSide = kLargestSide);
// Writes an 8-bit RGB PNG, safely (files::WriteFileSafely): an existing file is replaced
// whole or not at all. Throws PngError.
void WritePng(const std::filesystem::path& path, const Image& image);
// A picture of colour indices as the bytes of a palette PNG of `colours` entries (at most 16,
// so 4 bits a pixel, or 2 bits for up to 4 colours). Throws PngError.
std::string EncodeIndexedPng(const pc::IndexedFrame& frame);
// The same from rows packed already (VideoAdapter::renderPacked). Throws PngError.
std::string EncodePackedPng(const pc::PackedFrame& frame);
// Writes EncodeIndexedPng's bytes safely like WritePng. Throws PngError.
void WriteIndexedPng(const std::filesystem::path& path, const pc::IndexedFrame& frame);
// The adapter's frame as an image.
Image FromFrame(const pc::Frame& frame);

}  // namespace imaging
