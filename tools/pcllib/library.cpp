/*
 * Builds picture libraries in memory and reads them back through the kit's walk and lookup.
 * Writing checks and encodes the whole library first, then hands the bytes to the replacing write.
 * Reading starts in one shared open step that accepts regular files only, after which a single
 * stream is passed between the kit's functions and the reads here, so its position matters.
 * Refusals and failures are thrown as LibraryError, except that a listing reports a damaged or
 * foreign file in its result.
 */
#include "pcllib/library.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>

#include "files/files.h"
#include "kit/kit.h"
#include "kit/library_format.h"
#include "kit/operations.h"

namespace pcllib {

namespace {

// Two upper-case hex digits and an h, so 10 gives "0Ah"; with the closing null that takes four of
// the eight bytes.
std::string hexByte(std::uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", v);
  return text;
}

using File = files::File;

// Only a regular file is read: a folder, a device or a pipe is refused at once.
File openForReading(const std::filesystem::path& file) {
  File f;
  try {
    f = files::OpenRegularFile(file);
  } catch (const files::NotAFileError&) {
    // The error_code form keeps a failing check from throwing; it then counts as false and the
    // message says "is not a regular file".
    std::error_code ec;
    throw LibraryError(file.string() + (std::filesystem::is_directory(file, ec)
                                            ? ": is a folder, not a file"
                                            : ": is not a regular file"));
  }
  // An empty handle means the open itself failed, with the reason in errno.
  if (!f) throw LibraryError(file.string() + ": cannot open: " + std::strerror(errno));
  return f;
}

}  // namespace

std::string KeyForFileName(const std::string& fileName) {
  const std::string name = std::filesystem::path(fileName).filename().string();
  const std::size_t dot = name.find('.');
  // Never returns normally; the string return type only lets each check below be written as one
  // return statement.
  auto refuse = [&](const std::string& why) -> std::string {
    throw LibraryError("\"" + name +
                       "\" makes no library name (8 characters, a dot, 3 characters): " + why);
  };
  // This has to come first, because the later checks calculate with the dot's position. For
  // "heartfc1.pcx" the dot is at 8 and the length is 12, so 12 - 8 - 1 leaves the 3 extension
  // characters.
  if (dot == std::string::npos) return refuse("it has no extension");
  if (name.find('.', dot + 1) != std::string::npos) return refuse("it has more than one dot");
  if (dot == 0) return refuse("its name before the dot is empty");
  if (dot > 8) return refuse("its name before the dot is longer than 8 characters");
  if (name.size() - dot - 1 != 3) return refuse("its extension is not 3 characters long");
  for (char c : name) {
    // Bytes above 127 are refused whether char is signed or not: they are either negative, so
    // below the blank, or greater than '~'.
    if (c <= ' ' || c > '~') return refuse("it holds a blank or a character outside plain ASCII");
  }
  return kit::NameKey(name);
}

// Each record is followed directly by its picture's data, with no padding between entries. An
// empty list gives a library of just the header.
std::vector<std::uint8_t> EncodeLibrary(const std::vector<LibraryPicture>& pictures) {
  const kit::LibraryHeaderBytes header = kit::LibraryHeader();
  std::vector<std::uint8_t> out(header.begin(), header.end());
  std::set<std::string> keys;
  for (const LibraryPicture& p : pictures) {
    if (p.key.size() != kit::kEntryNameSize) {
      throw LibraryError("\"" + p.key + "\" is not a 12-character library name");
    }
    if (!keys.insert(p.key).second) {
      throw LibraryError("two pictures are named " + p.key + "; the second could never be found");
    }
    if (!ReadPcxHeader(p.data)) {
      throw LibraryError(p.key + " is not a PCX picture (it must start with 0Ah and hold a " +
                         "128-byte header)");
    }
    // The size must fit the record's 32-bit field; without this check the cast below would
    // silently shorten it.
    if (p.data.size() > 0xFFFFFFFFull) throw LibraryError(p.key + " is too large");
    const kit::EntryRecordBytes entry = kit::EntryRecord(p.key, std::uint32_t(p.data.size()));
    out.insert(out.end(), entry.begin(), entry.end());
    out.insert(out.end(), p.data.begin(), p.data.end());
  }
  return out;
}

// Encoding finishes before the write begins, so a refused picture leaves the existing file
// untouched.
void WriteLibrary(const std::filesystem::path& file, const std::vector<LibraryPicture>& pictures) {
  WriteFileReplacing(file, EncodeLibrary(pictures));
}

Listing ListLibrary(const std::filesystem::path& file) {
  File f = openForReading(file);
  std::error_code ec;
  // On failure this yields the largest 64-bit value, so the check for data past the end then stops
  // nothing.
  const std::uint64_t fileSize = std::filesystem::file_size(file, ec);
  Listing listing;
  // Why the walk was cut short by an entry whose data runs past the end of the file.
  std::string dataCutOff;
  const kit::LibraryWalkEnd end = kit::WalkLibrary(f.get(), [&](const kit::LibraryEntry& entry) {
    EntryInfo info;
    info.key = entry.name;
    info.size = entry.size;
    info.offset = entry.offset;
    std::vector<std::uint8_t> head(std::min<std::size_t>(kPcxHeaderSize, info.size));
    // Shrinks to the bytes really read, so a short picture isn't judged by the zeros the buffer
    // was filled with.
    head.resize(std::fread(head.data(), 1, head.size(), f.get()));
    info.pcx = ReadPcxHeader(head);
    listing.entries.push_back(info);
    const std::uint64_t dataStart = entry.offset + kit::kLibraryEntrySize;
    // Returning false lets the walk go on. With data starting at byte 900 of a 1000-byte file and
    // 200 bytes claimed, 1100 exceeds 1000 and the walk stops, reporting 100 there.
    if (dataStart + info.size <= fileSize) return false;
    // The min keeps the unsigned subtraction from wrapping when the data would start beyond the
    // end.
    dataCutOff = info.key + "'s data runs past the end of the file: " + std::to_string(info.size) +
                 " bytes claimed, " + std::to_string(fileSize - std::min(fileSize, dataStart)) +
                 " there";
    return true;
  });
  const std::string record = std::to_string(kit::kLibraryEntrySize);
  // Here kDone means the callback above stopped the walk, so it stands for cut-off data and not
  // for success.
  if (end.status == kit::kDone) {
    listing.status = kit::kReadFailed;
    listing.stop = dataCutOff;
  } else if (end.offset == 0) {
    listing.status = kit::kNotLibrary;
    listing.stop = end.got < kit::kLibraryHeaderSize
                       ? "not a picture library: only " + std::to_string(end.got) +
                             " bytes, fewer than its " + std::to_string(kit::kLibraryHeaderSize) +
                             "-byte header"
                       : "not a picture library: its first byte is " + hexByte(end.found) +
                             ", not " + hexByte(kit::kLibraryMagic);
  } else if (end.status == kit::kBadMarker) {
    listing.status = kit::kBadMarker;
    listing.stop = "a damaged entry at byte " + std::to_string(end.offset) + ": its marker is " +
                   hexByte(end.found) + ", not " + hexByte(kit::kEntryMarker);
  } else if (end.got == 0 && end.status != kit::kReadFailed) {
    listing.status = kit::kNotFound;
    listing.complete = true;
    listing.stop = "the end of the file, after " + std::to_string(listing.entries.size()) +
                   (listing.entries.size() == 1 ? " entry" : " entries");
  } else if (end.got < kit::kLibraryEntrySize && end.status != kit::kReadFailed) {
    listing.status = kit::kNotFound;
    listing.stop = "a cut-off entry at byte " + std::to_string(end.offset) + ": only " +
                   std::to_string(end.got) + " of its " + record + " bytes";
  } else {
    listing.status = kit::kReadFailed;
    listing.stop = "cannot read on at byte " + std::to_string(end.offset);
  }
  return listing;
}

std::vector<std::uint8_t> ExtractPicture(const std::filesystem::path& file,
                                         const std::string& name) {
  File f = openForReading(file);
  std::uint32_t size = 0;
  if (const std::int16_t status = kit::FindLibraryEntry(f.get(), name, &size);
      status != kit::kDone) {
    throw LibraryError(file.string() + ": " + name + ": " + StatusText(status));
  }
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[64 * 1024];
  // Counts down the claimed size in 64 KiB steps: 100000 bytes are read as 65536 and then 34464.
  // The result grows with what arrives, so a false size in a damaged entry doesn't reserve memory
  // up front.
  std::uint64_t left = size;
  while (left > 0) {
    const std::size_t n =
        std::fread(chunk, 1, std::min<std::uint64_t>(sizeof chunk, left), f.get());
    if (n == 0) break;
    data.insert(data.end(), chunk, chunk + n);
    left -= n;
  }
  if (left > 0) {
    throw LibraryError(file.string() + ": " + name +
                       ": its data is cut off: " + std::to_string(size) + " bytes claimed, " +
                       std::to_string(data.size()) + " there");
  }
  return data;
}

std::string StatusText(std::int16_t status) {
  return kit::StatusText(status);
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& file) {
  File f = openForReading(file);
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
    // Checked before the chunk is added, so the result never exceeds the limit; a file of exactly
    // 16777216 bytes still passes.
    if (data.size() + n > kLargestPictureFile) {
      throw LibraryError(file.string() + ": is larger than " + std::to_string(kLargestPictureFile) +
                         " bytes, too large for a picture");
    }
    data.insert(data.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  // A short read ends the loop at the end of the file and on an error alike; only this tells them
  // apart.
  if (std::ferror(f.get())) throw LibraryError(file.string() + ": cannot read");
  return data;
}

void WriteFileReplacing(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  try {
    // The view carries its length, so zero bytes in the data don't end it early.
    files::WriteFileSafely(
        file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const files::FileError& e) {
    throw LibraryError(e.what());
  }
}

}  // namespace pcllib
