// The kit's side of the picture library: name keys, the walk over the entries and the lookup
// of one picture. The file's layout is described in library_format.h.
#include <array>

#include "screen/kit/library_format.h"
#include "screen/kit/operations.h"

namespace kit {

namespace {

// A short read is a failure of the file when the stream reports an error, else its end.
bool readFailed(std::FILE* file) {
  return std::ferror(file) != 0;
}

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

}  // namespace

Text NameKey(const Text& name) {
  Text key;
  key.reserve(kEntryNameSize);
  for (char c : name) {
    if (c == '.') {
      while (key.size() < 8) key += ' ';
    }
    key += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  return key;
}

LibraryWalkEnd WalkLibrary(std::FILE* library,
                           const std::function<bool(const LibraryEntry&)>& visit) {
  LibraryWalkEnd end;
  auto stop = [&](std::int16_t status) {
    end.status = status;
    return end;
  };
  if (std::fseek(library, 0, SEEK_SET) != 0) return stop(kReadFailed);
  std::clearerr(library);

  LibraryHeaderBytes header{};
  end.got = std::fread(header.data(), 1, header.size(), library);
  if (end.got > 0) end.found = header[0];
  if (end.got != header.size()) return stop(readFailed(library) ? kReadFailed : kNotLibrary);
  if (header[0] != kLibraryMagic) return stop(kNotLibrary);

  std::uint64_t offset = kLibraryHeaderSize;
  for (;;) {
    end = {};
    end.offset = offset;
    EntryRecordBytes record{};
    end.got = std::fread(record.data(), 1, record.size(), library);
    if (end.got > 0) end.found = record[0];
    if (end.got != record.size()) return stop(readFailed(library) ? kReadFailed : kNotFound);
    if (record[0] != kEntryMarker) return stop(kBadMarker);
    LibraryEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(record.data()) + kEntryNameOffset,
                      kEntryNameSize);
    entry.size = littleEndian32(record.data() + kEntrySizeOffset);
    entry.offset = offset;
    if (visit(entry)) return stop(kDone);
    // On to the next record, past the picture data (wherever the visitor left the file).
    offset += kLibraryEntrySize + entry.size;
    if (std::fseek(library, long(offset), SEEK_SET) != 0) {
      end = {};
      end.offset = offset;
      return stop(kReadFailed);
    }
  }
}

std::int16_t FindLibraryEntry(std::FILE* library, const Text& picture, std::uint32_t* size) {
  // A name that forms no 12-character key (no dot, or a longer stem) matches nothing; the
  // walk still runs so the library's own faults are reported the same way.
  const Text key = NameKey(picture);
  const LibraryWalkEnd end = WalkLibrary(library, [&](const LibraryEntry& entry) {
    if (entry.name != key) return false;
    if (size) *size = entry.size;
    return true;
  });
  return end.status;
}

}  // namespace kit
