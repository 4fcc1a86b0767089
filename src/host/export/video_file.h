#pragma once
// A video file written through FFmpeg's libraries: the container and codecs follow the file's
// ending (.mp4: H.264 and AAC; .webm: VP9 and Opus; .gif: an animated GIF without sound). The
// bytes go through the one safe writer, so until finish() nothing is under the file's name and
// a failed export leaves nothing half-written there.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/common/scaler.h"
#include "imaging/png.h"

namespace host {

enum class VideoFormat { Mp4, WebM, Gif };

// The format a file's ending asks for (case-insensitive); nothing for any other ending.
std::optional<VideoFormat> FormatOfFile(const std::filesystem::path& file);
// The endings FormatOfFile knows, for messages: ".mp4, .webm or .gif".
std::string KnownEndings();

// The export cannot be made or written; the message names the file and the reason.
class ExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct VideoSettings {
  VideoFormat format = VideoFormat::Mp4;
  int width = 640;
  int height = 480;
  int fps = 30;
  bool replace = false;  // an existing file may be replaced
};

class VideoFile {
 public:
  // Creates the file's temporary beside it and opens the encoders. Throws ExportError (the
  // file exists and may not be replaced, the folder cannot be written, an encoder is missing).
  VideoFile(const std::filesystem::path& file, const VideoSettings& settings);
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  bool hasAudio() const;
  // The audio's sample rate (mono); 0 without audio.
  int audioRate() const;

  // Whether pictures come as palette pictures (a GIF) rather than RGB ones.
  bool takesPalettePictures() const;
  // Adds a new picture of width x height, shown at frame number `frame` (in 1/fps): an RGB
  // one, or a palette one when takesPalettePictures() (std::logic_error for the other kind).
  // Frames come in increasing order; one not after the last is ignored. Throws ExportError.
  void addPicture(const imaging::Image& picture, std::int64_t frame);
  void addPicture(const PaletteImage& picture, std::int64_t frame);
  // Shows the picture added last at frame number `frame` too: a GIF keeps it up longer (its
  // frames are only the changes, each with its delay), a WebM file repeats it once a second (it
  // times every frame itself), an MP4 file at every frame. Throws ExportError.
  void repeatPicture(std::int64_t frame);
  // Appends mono samples (-1..1) to the sound. Throws ExportError.
  void addSound(const float* samples, std::size_t count);
  // Ends the video at frame number `endFrame` (the time the last picture stops being shown),
  // writes the rest and puts the file in place. Throws ExportError; the file is then removed.
  void finish(std::int64_t endFrame);

  // Bytes written so far.
  std::uint64_t bytesWritten() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
