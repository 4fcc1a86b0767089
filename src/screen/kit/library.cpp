// The picture library: a 122-byte header (magic 70h), then entries of 84 bytes, each followed
// directly by its picture's data. There is no directory: a lookup walks the entries.
#include <array>
#include <cstring>

#include "screen/kit/operations.h"

namespace kit {

namespace {

constexpr std::size_t kHeaderSize = 122;
constexpr std::size_t kEntrySize = 84;
constexpr std::uint8_t kLibraryMagic = 0x70;
constexpr std::uint8_t kEntryMarker = 0x01;
constexpr std::size_t kKeySize = 12;

// A short read is a failure of the file when the stream reports an error, else its end.
bool readFailed(std::FILE* file) {
  return std::ferror(file) != 0;
}

}  // namespace

Text NameKey(const Text& name) {
  Text key;
  key.reserve(kKeySize);
  for (char c : name) {
    if (c == '.') {
      while (key.size() < 8) key += ' ';
    }
    key += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  return key;
}

std::int16_t FindLibraryEntry(std::FILE* library, const Text& picture, std::uint32_t* size) {
  // A name that forms no 12-character key (no dot, or a longer stem) matches nothing; the
  // walk still runs so the library's own faults are reported the same way.
  const Text key = NameKey(picture);
  if (std::fseek(library, 0, SEEK_SET) != 0) return kReadFailed;
  std::clearerr(library);

  std::array<std::uint8_t, kHeaderSize> header{};
  if (std::fread(header.data(), 1, header.size(), library) != header.size()) {
    return readFailed(library) ? kReadFailed : kNotLibrary;
  }
  if (header[0] != kLibraryMagic) return kNotLibrary;

  for (;;) {
    std::array<std::uint8_t, kEntrySize> entry{};
    if (std::fread(entry.data(), 1, entry.size(), library) != entry.size()) {
      return readFailed(library) ? kReadFailed : kNotFound;
    }
    if (entry[0] != kEntryMarker) return kBadMarker;
    const std::uint32_t length = std::uint32_t(entry[14]) | std::uint32_t(entry[15]) << 8 |
                                 std::uint32_t(entry[16]) << 16 | std::uint32_t(entry[17]) << 24;
    if (key.size() == kKeySize && std::memcmp(entry.data() + 1, key.data(), kKeySize) == 0) {
      if (size) *size = length;
      return kDone;
    }
    // Skip the picture data. Seeking past the end is allowed; the next entry read then
    // finds the end of the file.
    if (std::fseek(library, long(length), SEEK_CUR) != 0) return kReadFailed;
  }
}

}  // namespace kit
