#pragma once
// A project's picture files: PNG (libpng) or JPEG (libjpeg-turbo), of at most the screen's size.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "imaging/png.h"

namespace project {

class PictureFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest picture a show can show, its screen of 640 x 480: a larger one is refused before
// it is decoded.
inline constexpr int kLargestWidth = 640, kLargestHeight = 480;
// The largest picture file read.
inline constexpr std::uint64_t kLargestPictureFile = 16 * 1024 * 1024;

enum class PictureFormat { Png, Jpeg };
// The format a file name's extension says (.png; .jpg or .jpeg; any letter case), or nothing.
std::optional<PictureFormat> FormatOfName(const std::string& fileName);

// The picture in a file's bytes. Throws PictureFileError naming `name`: bytes that are not of
// the format, and a picture larger than the screen.
imaging::Image DecodePicture(std::string_view bytes, PictureFormat format, const std::string& name);

}  // namespace project
