// Files of any bytes through `pcllib convert`'s steps: read as a PNG (or refused with a
// PngError), reduced to 16 colours with either palette, with and without dithering, and
// written as a PCX picture whose header reads back with the picture's size.
//
// Every chunk's CRC is made right before the file is read: libpng refuses a chunk whose CRC is
// wrong, and nearly every mutation makes one wrong, so without this the fuzzer would only ever
// meet the CRC check and never the decoder behind it.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "imaging/png.h"
#include "pcllib/pcx.h"
#include "pcllib/quantise.h"

namespace {

// The bytes of a PNG file with each whole chunk's CRC recomputed; a cut-off chunk at the end
// is left as it is.
std::string WithChunkCrcsMadeRight(std::string_view bytes) {
  std::string out(bytes);
  std::size_t at = 8;  // past the signature
  while (at + 12 <= out.size()) {
    const auto b = [&](std::size_t i) { return std::uint32_t(std::uint8_t(out[at + i])); };
    const std::uint32_t length = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    if (length > out.size() - at - 12) break;
    const std::uint32_t crc = std::uint32_t(
        crc32(0, reinterpret_cast<const Bytef*>(out.data() + at + 4), uInt(length + 4)));
    const std::size_t end = at + 8 + length;
    for (int i = 0; i < 4; ++i) out[end + std::size_t(i)] = char(crc >> (24 - 8 * i));
    at = end + 4;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 100000) return 0;
  dvfuzz::Input in(data, size);
  const std::uint8_t control = in.byte();
  const std::filesystem::path file = dvfuzz::ScratchDir() / "in.png";
  dvfuzz::WriteBytes(file, WithChunkCrcsMadeRight(in.rest()));
  imaging::Image image;
  try {
    image = imaging::ReadPng(file);
  } catch (const imaging::PngError&) {
    return 0;
  }
  dvfuzz::Check(image.width > 0 && image.height > 0, "a PNG of no pixels was read");
  dvfuzz::Check(image.pixels.size() == std::size_t(image.width) * std::size_t(image.height),
                "a PNG read to the wrong number of pixels");
  if (image.pixels.size() > 1 << 20) return 0;  // reading it was the test; quantising is slow

  pcllib::QuantiseOptions options;
  options.palette = control & 1 ? pcllib::PaletteChoice::Ega : pcllib::PaletteChoice::Best;
  options.dither = (control & 2) != 0;
  const pcllib::IndexedImage indexed = pcllib::Quantise(image, options);
  dvfuzz::Check(indexed.width == image.width && indexed.height == image.height,
                "quantising changed the size");
  for (std::uint8_t p : indexed.pixels) dvfuzz::Check(p < 16, "a colour index above 15");
  try {
    const std::vector<std::uint8_t> pcx = pcllib::EncodePcx(indexed);
    const std::optional<pcllib::PcxInfo> info = pcllib::ReadPcxHeader(pcx);
    dvfuzz::Check(info.has_value(), "a written PCX does not read back");
    dvfuzz::Check(info->width() == image.width && info->height() == image.height,
                  "a written PCX has another size");
  } catch (const pcllib::PcxError&) {
    dvfuzz::Check(image.width > 65535 || image.height > 65535, "a PCX refused for no reason");
  }
  return 0;
}
