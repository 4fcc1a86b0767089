#pragma once

// The file a muxer writes: FFmpeg's own I/O routed onto a safe write, so the target is put in
// place only once the file is complete, and the muxer may seek back to fill in headers.

#include <cstdint>
#include <string>

#include "files/files.h"

struct AVIOContext;

namespace host {

// FFmpeg's message for an error code.
std::string AvError(int code);

class MuxerOutput {
 public:
  // Opens the temporary file beside `target`. Throws files::FileError (files::ExistsError when the
  // target exists and `existing` is Refuse).
  MuxerOutput(const files::Target& target, files::Existing existing);
  ~MuxerOutput();
  MuxerOutput(const MuxerOutput&) = delete;
  MuxerOutput& operator=(const MuxerOutput&) = delete;

  // The I/O context to give the muxer (with AVFMT_FLAG_CUSTOM_IO); owned here.
  AVIOContext* io() const { return io_; }
  files::SafeFile& file() { return file_; }
  // Why the last write failed, or empty: the muxer itself only says "I/O error".
  const std::string& error() const { return error_; }

 private:
  static int write(void* opaque, std::uint8_t* data, int size);
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

  files::SafeFile file_;
  std::uint64_t position_ = 0;  // where the muxer writes next
  std::string error_;
  AVIOContext* io_ = nullptr;
};

}  // namespace host
