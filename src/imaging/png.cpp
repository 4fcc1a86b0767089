#include "imaging/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "files/files.h"

namespace imaging {

namespace {

// How pages of colour indices are compressed: on the show's pages, level 3 takes about the
// time of the fastest level and makes files a tenth smaller; higher levels take three times
// as long for a fifth less.
constexpr int kIndexedLevel = 3;
constexpr int kIndexedStrategy = Z_DEFAULT_STRATEGY;

}  // namespace

namespace {

// Decodes a PNG whose reading `img` has begun; `name` is how messages call it.
Image FinishReading(png_image& img, const std::string& name, unsigned largestSide) {
  // The header alone decides how much memory the picture takes: a file of a hundred bytes can
  // claim a million pixels a side. Such sizes are refused before any memory is taken for them.
  if (img.width > largestSide || img.height > largestSide) {
    const std::string size = std::to_string(img.width) + " x " + std::to_string(img.height);
    png_image_free(&img);
    throw PngError(name + ": the picture is " + size + " pixels, more than " +
                   std::to_string(largestSide) + " a side");
  }
  img.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> buffer(PNG_IMAGE_SIZE(img));
  png_color black{0, 0, 0};
  if (!png_image_finish_read(&img, &black, buffer.data(), 0, nullptr)) {
    std::string message = img.message;
    png_image_free(&img);
    throw PngError(name + ": cannot decode PNG: " + message);
  }
  Image out;
  out.width = int(img.width);
  out.height = int(img.height);
  out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    out.pixels[i] = {buffer[3 * i], buffer[3 * i + 1], buffer[3 * i + 2]};
  }
  return out;
}

}  // namespace

Image ReadPng(const std::filesystem::path& path) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) {
    throw PngError(path.string() + ": cannot read PNG: " + img.message);
  }
  return FinishReading(img, path.string(), kLargestSide);
}

Image DecodePng(std::string_view bytes, const std::string& name, unsigned largestSide) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    throw PngError(name + ": cannot read PNG: " + img.message);
  }
  return FinishReading(img, name, largestSide);
}

namespace {

png_image imageHeader(int width, int height, png_uint_32 format) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(width);
  img.height = png_uint_32(height);
  img.format = format;
  return img;
}

// Encodes `pixels` as `img` describes them (the first pass measures, the second writes) and
// writes the file safely.
void encodeAndWrite(const std::filesystem::path& path, png_image& img, const void* pixels,
                    const void* colormap) {
  std::string bytes;
  png_alloc_size_t size = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (!png_image_write_to_memory(&img, pass == 0 ? nullptr : bytes.data(), &size, 0, pixels, 0,
                                   colormap)) {
      throw PngError(path.string() + ": cannot write PNG: " + img.message);
    }
    if (pass == 0) bytes.resize(size);
  }
  bytes.resize(size);
  try {
    files::WriteFileSafely(path, bytes);
  } catch (const files::FileError& e) {
    throw PngError(e.what());
  }
}

}  // namespace

void WritePng(const std::filesystem::path& path, const Image& image) {
  png_image img = imageHeader(image.width, image.height, PNG_FORMAT_RGB);
  std::vector<unsigned char> buffer(image.pixels.size() * 3);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    buffer[3 * i] = image.pixels[i].r;
    buffer[3 * i + 1] = image.pixels[i].g;
    buffer[3 * i + 2] = image.pixels[i].b;
  }
  encodeAndWrite(path, img, buffer.data(), nullptr);
}

namespace {

// Where libpng's messages go while an indexed picture is encoded: the first error, and the
// way back to the encoder (libpng gives up by jumping there).
struct PngErrors {
  std::jmp_buf back;
  char message[256] = "";
};

[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  std::snprintf(errors->message, sizeof errors->message, "%s", message);
  std::longjmp(errors->back, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void appendToString(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

void flushNothing(png_structp) {}

// Encodes a packed frame as a palette PNG into `out`; false with `errors.message` set when
// libpng fails. No object with a destructor lives between the jump's start and its target,
// as the jump would skip it.
bool encodePacked(std::string& out, const pc::PackedFrame& frame, const png_color* palette,
                  PngErrors& errors) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, onPngError, onPngWarning);
  if (!png) {
    std::snprintf(errors.message, sizeof errors.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (setjmp(errors.back)) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (!info) png_error(png, "out of memory");
  png_set_write_fn(png, &out, appendToString, flushNothing);
  png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), frame.bitsPerPixel,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, frame.colours);
  // Rows of a few flat colours: a row filter makes them no smaller.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, kIndexedLevel);
  png_set_compression_strategy(png, kIndexedStrategy);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y) {
    png_write_row(png, frame.rows.data() + std::size_t(y) * frame.stride);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

template <int Depth>
bool packRows(const pc::IndexedFrame& frame, pc::PackedFrame& packed) {
  constexpr std::size_t kPerByte = 8 / Depth;
  const std::size_t width = std::size_t(frame.width);
  unsigned beyond = 0;
  for (std::size_t y = 0; y < std::size_t(frame.height); ++y) {
    const std::uint8_t* in = frame.indices.data() + y * width;
    unsigned char* row = packed.rows.data() + y * packed.stride;
    for (std::size_t b = 0; b < packed.stride; ++b) {
      unsigned byte = 0;
      for (std::size_t k = 0; k < kPerByte; ++k) {
        const std::size_t x = b * kPerByte + k;
        const unsigned index = x < width ? in[x] : 0;
        beyond |= unsigned(index >= unsigned(packed.colours));
        byte = byte << Depth | index;
      }
      row[b] = (unsigned char)byte;
    }
  }
  return beyond != 0;
}

}  // namespace

std::string EncodePackedPng(const pc::PackedFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0 ||
      (frame.bitsPerPixel != 2 && frame.bitsPerPixel != 4) || frame.colours < 1 ||
      frame.colours > (1 << frame.bitsPerPixel) ||
      frame.stride < (std::size_t(frame.width) * std::size_t(frame.bitsPerPixel) + 7) / 8 ||
      frame.rows.size() < frame.stride * std::size_t(frame.height)) {
    throw PngError("cannot write PNG: the picture's rows do not hold its pixels");
  }
  std::array<png_color, 16> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = {frame.palette[i].r, frame.palette[i].g, frame.palette[i].b};
  }
  std::string bytes;
  PngErrors errors;
  if (!encodePacked(bytes, frame, palette.data(), errors)) {
    throw PngError(std::string("cannot write PNG: ") + errors.message);
  }
  return bytes;
}

std::string EncodeIndexedPng(const pc::IndexedFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.indices.size() != std::size_t(frame.width) * std::size_t(frame.height)) {
    throw PngError("cannot write PNG: the picture has no pixels");
  }
  pc::PackedFrame packed;
  packed.width = frame.width;
  packed.height = frame.height;
  packed.colours = std::clamp(frame.colours, 1, 16);
  packed.bitsPerPixel = packed.colours <= 4 ? 2 : 4;
  packed.stride = (std::size_t(frame.width) * std::size_t(packed.bitsPerPixel) + 7) / 8;
  packed.rows.resize(packed.stride * std::size_t(frame.height));
  packed.palette = frame.palette;
  const bool beyond =
      packed.bitsPerPixel == 2 ? packRows<2>(frame, packed) : packRows<4>(frame, packed);
  if (beyond) throw PngError("cannot write PNG: a colour index beyond the palette");
  return EncodePackedPng(packed);
}

void WriteIndexedPng(const std::filesystem::path& path, const pc::IndexedFrame& frame) {
  std::string bytes;
  try {
    bytes = EncodeIndexedPng(frame);
  } catch (const PngError& e) {
    throw PngError(path.string() + ": " + e.what());
  }
  try {
    files::WriteFileSafely(path, bytes);
  } catch (const files::FileError& e) {
    throw PngError(e.what());
  }
}

Image FromFrame(const pc::Frame& frame) {
  Image out;
  out.width = frame.width;
  out.height = frame.height;
  out.pixels = frame.pixels;
  return out;
}

}  // namespace imaging
