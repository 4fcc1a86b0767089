#pragma once
// The packed files a web export writes, made with zlib: a gzip file of some bytes (as a web
// server sends a file compressed, and as the page unpacks with DecompressionStream), and a .zip
// archive of named files, each deflated when that makes it smaller and stored as it is when not.
// The archive is a plain one that every unzip reads and the page's zip reader (web/zip.js) takes:
// one disk, no zip64, no encryption, entries in the order given.
#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// `bytes` as a gzip file (best compression, no name, no time, so the same bytes make the same
// file).
std::string Gzip(std::string_view bytes);

class ZipArchive {
 public:
  // Appends the file `name` (a relative path with "/" between folders). A file is stored as it
  // is when deflating it saves nothing, as with a file that is compressed already.
  void add(const std::string& name, std::string_view bytes);
  // The whole archive: the entries, their directory and its end record.
  std::string finish() const;
  std::size_t count() const { return directory_count_; }

 private:
  std::string entries_;
  std::string directory_;
  std::size_t directory_count_ = 0;
};

}  // namespace app
