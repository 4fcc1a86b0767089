// The kit's side of the picture library: name keys, the walk over the entries and the lookup
// of one picture. The file's layout is described in library_format.h.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "kit/library_file.h"
#include "kit/library_format.h"
#include "kit/operations.h"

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

namespace {

std::int64_t nanoseconds(const struct timespec& t) {
  return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool sameFile(const LibraryIndex& index, const std::string& path, const struct stat& st) {
  return index.settled && index.path == path && index.device == std::uint64_t(st.st_dev) &&
         index.inode == std::uint64_t(st.st_ino) && index.size == std::uint64_t(st.st_size) &&
         index.modifiedNs == nanoseconds(st.st_mtim) && index.changedNs == nanoseconds(st.st_ctim);
}

// Reads the index of the open library from one walk over all of its entries.
void readIndex(LibraryIndex& index, std::FILE* library, const std::string& path,
               const struct stat& st) {
  index = {};
  const LibraryWalkEnd end = WalkLibrary(library, [&](const LibraryEntry& entry) {
    // The first of two entries of one name is the one a lookup finds.
    index.names.try_emplace(entry.name,
                            LibraryIndex::Place{entry.offset + kLibraryEntrySize, entry.size});
    return false;
  });
  index.missing = end.status;
  index.path = path;
  index.device = std::uint64_t(st.st_dev);
  index.inode = std::uint64_t(st.st_ino);
  index.size = std::uint64_t(st.st_size);
  index.modifiedNs = nanoseconds(st.st_mtim);
  index.changedNs = nanoseconds(st.st_ctim);
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  index.settled =
      std::max(index.modifiedNs, index.changedNs) + kLibrarySettledNs < nanoseconds(now);
}

}  // namespace

std::int16_t OpenLibraryPicture(Kit& kit, const runtime::Text& name, const runtime::Text& picture,
                                LibraryPicture& found) {
  std::filesystem::path where = kit.rt.exactPath(name);
  LibraryIndex& index = kit.libraryIndex;
  struct stat st {};
  // The file is looked at on every lookup: another file, or the same one written since, is
  // indexed anew, so the show sees the library as it is on the disk now. While the name still
  // names the file indexed last, unchanged since, its kept descriptor reads that very file and
  // nothing need be opened.
  const bool kept = index.file && index.settled && ::stat(where.c_str(), &st) == 0 &&
                    sameFile(index, where.native(), st);
  if (!kept) {
    // The name as given is tried first; only when nothing opens there is the folder searched
    // for the name in another letter case. A file that opens under the name as given is the
    // one the search would find, so a lookup of an existing library takes no look at its
    // folder. Only a regular file is a library: a folder, a device or a pipe cannot be opened
    // as one, and a pipe is never waited on.
    files::Descriptor file;
    try {
      file = files::OpenRegularDescriptor(where, &st);
      if (!file && !name.empty()) {
        std::filesystem::path other = runtime::ResolveInFolder({}, where);
        if (other != where) {
          where = std::move(other);
          file = files::OpenRegularDescriptor(where, &st);
        }
      }
    } catch (const files::NotAFileError&) {
      return kCannotOpen;
    }
    if (!file) return kCannotOpen;
    if (!sameFile(index, where.native(), st)) {
      // The walk reads the records through a stream of its own on the same open file.
      files::Descriptor copy(::dup(file.get()));
      files::File stream(copy ? ::fdopen(copy.get(), "rb") : nullptr);
      if (!stream) return kReadFailed;
      copy.release();
      readIndex(index, stream.get(), where.native(), st);
    }
    // The file just opened is the indexed one: it is kept in place of any other.
    index.file = std::move(file);
  }
  const auto at = index.names.find(NameKey(picture));
  if (at == index.names.end()) return index.missing;
  found.data = at->second.data;
  found.size = at->second.size;
  found.available =
      std::uint64_t(st.st_size) > at->second.data ? std::uint64_t(st.st_size) - at->second.data : 0;
  found.file = index.file.get();
  return kDone;
}

}  // namespace kit
