#pragma once
// The picture library file: a 122-byte header starting with the magic byte 70h, then entries,
// each an 84-byte record followed directly by its picture's data. A record starts with the
// marker 01h, holds the picture's 12-character name key from its second byte and the data's
// size as a little-endian 32-bit number from its fifteenth; the rest is zero. There is no
// directory: every lookup walks the entries from the start. The kit reads libraries, pcllib
// writes and lists them, and the tests build them, all through this one description.
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace kit {

inline constexpr std::size_t kLibraryHeaderSize = 122;
inline constexpr std::uint8_t kLibraryMagic = 0x70;
inline constexpr std::size_t kLibraryEntrySize = 84;
inline constexpr std::uint8_t kEntryMarker = 0x01;
inline constexpr std::size_t kEntryNameOffset = 1;
inline constexpr std::size_t kEntryNameSize = 12;
inline constexpr std::size_t kEntrySizeOffset = 14;

using LibraryHeaderBytes = std::array<std::uint8_t, kLibraryHeaderSize>;
using EntryRecordBytes = std::array<std::uint8_t, kLibraryEntrySize>;

// A library header; another magic byte makes one the kit refuses.
inline LibraryHeaderBytes LibraryHeader(std::uint8_t magic = kLibraryMagic) {
  LibraryHeaderBytes header{};
  header[0] = magic;
  return header;
}

// The record of one entry: `name` (its first 12 characters, a shorter one padded with zero
// bytes) and the size of the data that follows it.
inline EntryRecordBytes EntryRecord(std::string_view name, std::uint32_t size,
                                    std::uint8_t marker = kEntryMarker) {
  EntryRecordBytes record{};
  record[0] = marker;
  for (std::size_t i = 0; i < kEntryNameSize && i < name.size(); ++i)
    record[kEntryNameOffset + i] = static_cast<std::uint8_t>(name[i]);
  for (std::size_t i = 0; i < 4; ++i)
    record[kEntrySizeOffset + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return record;
}

// One entry met on a walk over a library.
struct LibraryEntry {
  std::string name;          // the 12 name bytes as stored
  std::uint32_t size = 0;    // bytes of picture data the record claims
  std::uint64_t offset = 0;  // where the record starts in the file
};

// Where and why a walk over a library stopped.
struct LibraryWalkEnd {
  // The kit's status for a lookup that ends here: kDone when the visitor stopped the walk,
  // kNotLibrary for a short header or a wrong magic byte, kNotFound at the end of the file
  // (a cut-off record included), kBadMarker for a record without its marker, kReadFailed when
  // the file cannot be read or positioned.
  std::int16_t status = 0;
  std::uint64_t offset = 0;  // where the header or the record it stopped at starts
  std::size_t got = 0;       // bytes of that header or record there were
  std::uint8_t found = 0;    // its first byte, when there was one
};

// Walks the entries of the open `library` from its start, calling `visit` for each with the
// file standing at the first byte of the entry's data; `visit` may read on, and returns true to
// end the walk there (the file is then wherever `visit` left it). Seeking past the end of the
// file is allowed: the next record read then finds the end.
LibraryWalkEnd WalkLibrary(std::FILE* library,
                           const std::function<bool(const LibraryEntry&)>& visit);

}  // namespace kit
