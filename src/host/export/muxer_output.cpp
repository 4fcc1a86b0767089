/*
 * Gives FFmpeg's muxer a custom I/O context whose callbacks write to and seek in the file held
 * here. Both callbacks share one position, so a seek decides where the next write lands, and a
 * failed write leaves its reason for the caller.
 */
#include "host/export/muxer_output.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cstdio>
#include <new>
#include <string_view>

namespace host {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

MuxerOutput::MuxerOutput(const files::Target& target, files::Existing existing)
    : file_(target, existing) {
  constexpr int kBuffer = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
  if (buffer) io_ = avio_alloc_context(buffer, kBuffer, 1, this, nullptr, &write, &seek);
  if (!io_) {
    // A constructor that throws gets no destructor call, so the buffer is freed here; av_free
    // accepts null.
    av_free(buffer);
    throw std::bad_alloc();
  }
}

MuxerOutput::~MuxerOutput() {
  // FFmpeg may have replaced the buffer, so the context's current one is freed, not the one first
  // allocated.
  av_freep(&io_->buffer);
  avio_context_free(&io_);
}

int MuxerOutput::write(void* opaque, std::uint8_t* data, int size) {
  auto* self = static_cast<MuxerOutput*>(opaque);
  try {
    self->file_.writeAt(self->position_,
                        std::string_view(reinterpret_cast<const char*>(data), std::size_t(size)));
  } catch (const std::exception& e) {
    // No exception may pass through FFmpeg's C code; the first reason is kept.
    if (self->error_.empty()) self->error_ = e.what();
    return AVERROR(EIO);
  }
  self->position_ += std::uint64_t(size);
  return size;
}

std::int64_t MuxerOutput::seek(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<MuxerOutput*>(opaque);
  const auto size = std::int64_t(self->file_.size());
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size;
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += std::int64_t(self->position_);
      break;
    case SEEK_END:
      offset += size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  self->position_ = std::uint64_t(offset);
  return offset;
}

}  // namespace host
