/*
 * Turns the bytes of a PNG or JPEG file into an imaging::Image of at most 640 x 480 pixels.
 * FormatOfName picks the format from the name alone, and DecodePicture follows that choice to
 * decodeJpeg or to imaging::DecodePng. On both paths a size found in the header is held against
 * the limits before any pixels are decoded, and the decoders' errors come out as PictureFileError.
 */
#include "project/picture_file.h"

// libjpeg's header needs the types of <cstdio> first.
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

namespace project {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Each side has its own limit, and a size equal to it passes: 640 x 480 is accepted, 480 x 640 is
// refused for its height.
void refuseLarger(unsigned width, unsigned height, const std::string& name) {
  if (width <= unsigned(kLargestWidth) && height <= unsigned(kLargestHeight)) return;
  throw PictureFileError(name + " is " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels, larger than the show's whole screen (" +
                         std::to_string(kLargestWidth) + " x " + std::to_string(kLargestHeight) +
                         "): scale it down to its place's size");
}

// libjpeg reports an error by calling error_exit, which must not return: it jumps back.
struct JpegErrors {
  // Must stay the first member: jpegFailed is handed a pointer to this part and casts it to the
  // whole JpegErrors.
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void jpegFailed(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->back, 1);
}

// Drops warnings and trace messages, so data that libjpeg can recover from still gives a picture.
void jpegQuiet(j_common_ptr, int) {}

imaging::Image decodeJpeg(std::string_view bytes, const std::string& name) {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegFailed;
  errors.manager.emit_message = jpegQuiet;
  // Everything that needs destroying is made before the jump point or lives in `info`.
  std::vector<unsigned char> row;
  imaging::Image out;
  // The first pass gets 0 and goes on; jpegFailed's longjmp returns here with 1, so the exception
  // is thrown from this frame and not through libjpeg's C code.
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&info);
    throw PictureFileError(name + ": cannot read JPEG: " + errors.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (info.image_width > unsigned(kLargestWidth) || info.image_height > unsigned(kLargestHeight)) {
    // refuseLarger throws, so the size is copied out and the decoder freed before the call.
    const unsigned w = info.image_width, h = info.image_height;
    jpeg_destroy_decompress(&info);
    refuseLarger(w, h, name);
  }
  // Set after jpeg_read_header, which picks defaults, and before decompression starts. Grey
  // pictures then also give the three bytes a pixel that row is sized for.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = int(info.output_width);
  out.height = int(info.output_height);
  out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
  row.resize(std::size_t(out.width) * 3);
  while (info.output_scanline < info.output_height) {
    const int y = int(info.output_scanline);
    unsigned char* rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < out.width; ++x)
      out.pixels[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] = {
          row[std::size_t(3 * x)], row[std::size_t(3 * x + 1)], row[std::size_t(3 * x + 2)]};
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

}  // namespace

std::optional<PictureFormat> FormatOfName(const std::string& fileName) {
  const std::string name = lower(fileName);
  if (name.ends_with(".png")) return PictureFormat::Png;
  if (name.ends_with(".jpg") || name.ends_with(".jpeg")) return PictureFormat::Jpeg;
  return std::nullopt;
}

imaging::Image DecodePicture(std::string_view bytes, PictureFormat format,
                             const std::string& name) {
  if (format == PictureFormat::Jpeg) return decodeJpeg(bytes, name);
  // The PNG header's size is read first, so a huge picture is refused before it is decoded.
  constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  // Width and height lie at bytes 16 and 20, four bytes each, hence the 24. Shorter or unsigned
  // data goes on to DecodePng.
  if (bytes.size() >= 24 && bytes.substr(0, 8) == kSignature) {
    // The most significant byte comes first: 00 00 02 80 is 2 * 256 + 128 = 640. Without the
    // uint8_t cast, 80 could be sign-extended.
    auto big = [&](std::size_t at) {
      return unsigned(std::uint8_t(bytes[at])) << 24 | unsigned(std::uint8_t(bytes[at + 1])) << 16 |
             unsigned(std::uint8_t(bytes[at + 2])) << 8 | unsigned(std::uint8_t(bytes[at + 3]));
    };
    refuseLarger(big(16), big(20), name);
  }
  try {
    return imaging::DecodePng(bytes, name, unsigned(std::max(kLargestWidth, kLargestHeight)));
  } catch (const imaging::PngError& e) {
    throw PictureFileError(e.what());
  }
}

}  // namespace project
