#include "imaging/png.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "files/files.h"

namespace imaging {

Image ReadPng(const std::filesystem::path& path) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) {
    throw PngError(path.string() + ": cannot read PNG: " + img.message);
  }
  // The header alone decides how much memory the picture takes: a file of a hundred bytes can
  // claim a million pixels a side. Such sizes are refused before any memory is taken for them.
  if (img.width > kLargestSide || img.height > kLargestSide) {
    const std::string size = std::to_string(img.width) + " x " + std::to_string(img.height);
    png_image_free(&img);
    throw PngError(path.string() + ": the picture is " + size + " pixels, more than " +
                   std::to_string(kLargestSide) + " a side");
  }
  img.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> buffer(PNG_IMAGE_SIZE(img));
  png_color black{0, 0, 0};
  if (!png_image_finish_read(&img, &black, buffer.data(), 0, nullptr)) {
    std::string message = img.message;
    png_image_free(&img);
    throw PngError(path.string() + ": cannot decode PNG: " + message);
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

void WriteIndexedPng(const std::filesystem::path& path, const pc::IndexedFrame& frame) {
  png_image img = imageHeader(frame.width, frame.height, PNG_FORMAT_RGB_COLORMAP);
  img.colormap_entries = png_uint_32(std::clamp(frame.colours, 1, 16));
  // Pages of a few flat colours compress well even at the fastest setting.
  img.flags |= PNG_IMAGE_FLAG_FAST;
  std::array<unsigned char, 3 * 16> colormap{};
  for (std::size_t i = 0; i < frame.palette.size(); ++i) {
    colormap[3 * i] = frame.palette[i].r;
    colormap[3 * i + 1] = frame.palette[i].g;
    colormap[3 * i + 2] = frame.palette[i].b;
  }
  for (std::uint8_t index : frame.indices) {
    if (index >= img.colormap_entries) {
      throw PngError(path.string() + ": cannot write PNG: a colour index beyond the palette");
    }
  }
  encodeAndWrite(path, img, frame.indices.data(), colormap.data());
}

Image FromFrame(const pc::Frame& frame) {
  Image out;
  out.width = frame.width;
  out.height = frame.height;
  out.pixels = frame.pixels;
  return out;
}

}  // namespace imaging
