#include "app/zip_archive.h"

#include <zlib.h>

#include <stdexcept>

namespace app {

namespace {

// Deflated `bytes`, as zlib's deflate makes them with `windowBits` (-15: raw, as a .zip holds
// them; 31: a gzip file).
std::string Deflate(std::string_view bytes, int windowBits) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("zlib cannot start deflating");
  }
  std::string out(deflateBound(&stream, uLong(bytes.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = uInt(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib cannot deflate the data");
  return out;
}

void Put16(std::string& out, std::uint32_t value) {
  out += char(value & 0xff);
  out += char((value >> 8) & 0xff);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}

// A .zip holds sizes and offsets of 32 bits, and at most 65535 entries, without zip64.
std::uint32_t Fits32(std::size_t value, const char* what) {
  if (value >= 0xffffffffu)
    throw std::runtime_error(std::string("the archive's ") + what +
                             " is too large for a .zip without zip64");
  return std::uint32_t(value);
}

// 1 January 1980, the earliest time a .zip can give, for every entry: the same files always
// make the same archive.
constexpr std::uint32_t kDosDate = (0 << 9) | (1 << 5) | 1;

}  // namespace

std::string Gzip(std::string_view bytes) {
  return Deflate(bytes, 31);
}

void ZipArchive::add(const std::string& name, std::string_view bytes) {
  if (directory_count_ == 0xffff) throw std::runtime_error("too many files for a .zip");
  const std::uint32_t crc =
      std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
  std::string packed = Deflate(bytes, -15);
  const bool deflated = packed.size() < bytes.size();
  if (!deflated) packed = std::string(bytes);
  const std::uint32_t method = deflated ? 8 : 0;
  const std::uint32_t offset = Fits32(entries_.size(), "size");
  const std::uint32_t packedSize = Fits32(packed.size(), "file size");
  const std::uint32_t size = Fits32(bytes.size(), "file size");
  // Bit 11: the name is UTF-8.
  const std::uint32_t flags = 1u << 11;

  Put32(entries_, 0x04034b50);
  Put16(entries_, 20);
  Put16(entries_, flags);
  Put16(entries_, method);
  Put16(entries_, 0);
  Put16(entries_, kDosDate);
  Put32(entries_, crc);
  Put32(entries_, packedSize);
  Put32(entries_, size);
  Put16(entries_, std::uint32_t(name.size()));
  Put16(entries_, 0);
  entries_ += name;
  entries_ += packed;

  Put32(directory_, 0x02014b50);
  Put16(directory_, (3 << 8) | 20);  // made on Unix, version 2.0
  Put16(directory_, 20);
  Put16(directory_, flags);
  Put16(directory_, method);
  Put16(directory_, 0);
  Put16(directory_, kDosDate);
  Put32(directory_, crc);
  Put32(directory_, packedSize);
  Put32(directory_, size);
  Put16(directory_, std::uint32_t(name.size()));
  Put16(directory_, 0);               // extra field
  Put16(directory_, 0);               // comment
  Put16(directory_, 0);               // disk
  Put16(directory_, 0);               // internal attributes
  Put32(directory_, 0100644u << 16);  // a regular file, rw-r--r--
  Put32(directory_, offset);
  directory_ += name;
  ++directory_count_;
}

std::string ZipArchive::finish() const {
  std::string out = entries_ + directory_;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, std::uint32_t(directory_count_));
  Put16(out, std::uint32_t(directory_count_));
  Put32(out, Fits32(directory_.size(), "directory"));
  Put32(out, Fits32(entries_.size(), "size"));
  Put16(out, 0);
  return out;
}

}  // namespace app
