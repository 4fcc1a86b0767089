#include "host/export/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>

#include "files/files.h"
#include "host/export/muxer_output.h"

namespace host {

namespace {

// The cast to unsigned char matters: tolower is undefined for negative values, which a plain char
// can hold for bytes above 127.
std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The FFmpeg free functions take the address of a pointer and null it. Here that is the deleter's
// own copy, which is enough, since unique_ptr forgets its pointer itself.
struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

}  // namespace

// Goes by the last extension only, in any case: "show.MP4" gives Mp4, while a name without an
// extension gives nothing. A format added here belongs in KnownEndings() too.
std::optional<VideoFormat> FormatOfFile(const std::filesystem::path& file) {
  const std::string ending = lower(file.extension().string());
  if (ending == ".mp4") return VideoFormat::Mp4;
  if (ending == ".webm") return VideoFormat::WebM;
  if (ending == ".gif") return VideoFormat::Gif;
  return std::nullopt;
}

std::string KnownEndings() {
  return ".mp4, .webm or .gif";
}

struct VideoFile::Impl {
  std::filesystem::path file;
  VideoSettings settings;
  std::optional<MuxerOutput> out;

  AVFormatContext* format = nullptr;
  CodecContext video, audio;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  Frame picture;  // the encoder's input picture
  Frame sound;    // one frame of samples
  Packet packet;
  SwsContext* scaler = nullptr;
  bool headerWritten = false;

  // Sound not yet encoded, and the number of samples encoded so far.
  std::vector<float> samples;
  // Also the time stamp of the next sound frame, as the audio time base is one sample.
  std::int64_t samplesDone = 0;

  // A GIF's picture waiting for the next change, which gives its delay.
  PaletteImage held;
  bool holding = false;
  std::int64_t heldFrame = 0;
  // The highest frame number taken so far, counting repeats that were not encoded; -1 lets frame 0
  // through.
  std::int64_t lastFrame = -1;
  std::int64_t lastSent = -1;  // the last frame given to the encoder

  ~Impl() {
    if (scaler) sws_freeContext(scaler);
    if (format) avformat_free_context(format);
  }

  [[noreturn]] void fail(const std::string& what) {
    throw ExportError("cannot write " + file.string() + ": " + what);
  }
  [[noreturn]] void failAv(const std::string& what, int code) {
    if (out && !out->error().empty()) throw ExportError(out->error());
    fail(what + " (" + AvError(code) + ")");
  }

  // Only allocates the context. The caller sets its fields and then opens it, since size, rate and
  // format must be known by then.
  CodecContext openEncoder(const char* name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) fail(std::string("this FFmpeg has no ") + name + " encoder");
    CodecContext c(avcodec_alloc_context3(codec));
    if (!c) fail("out of memory");
    return c;
  }

  void openVideo() {
    const VideoFormat f = settings.format;
    video = openEncoder(f == VideoFormat::Mp4    ? "libx264"
                        : f == VideoFormat::WebM ? "libvpx-vp9"
                                                 : "gif");
    AVCodecContext* c = video.get();
    c->width = settings.width;
    c->height = settings.height;
    c->time_base = AVRational{1, settings.fps};
    c->framerate = AVRational{settings.fps, 1};
    c->pix_fmt = f == VideoFormat::Gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
    // One core: the export is measured and meant to run beside other work.
    c->thread_count = 1;
    c->gop_size = settings.fps * 10;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    if (f == VideoFormat::Mp4) {
      av_dict_set(&opts, "preset", "ultrafast", 0);
      av_dict_set(&opts, "crf", "18", 0);
    } else if (f == VideoFormat::WebM) {
      av_dict_set(&opts, "deadline", "realtime", 0);
      av_dict_set(&opts, "cpu-used", "8", 0);
      av_dict_set(&opts, "crf", "20", 0);
      av_dict_set(&opts, "b", "0", 0);
    }
    const int rc = avcodec_open2(c, c->codec, &opts);
    av_dict_free(&opts);
    if (rc < 0) failAv("cannot open the video encoder", rc);
    videoStream = avformat_new_stream(format, nullptr);
    if (!videoStream) fail("out of memory");
    // A GIF counts its delays in hundredths of a second.
    videoStream->time_base = f == VideoFormat::Gif ? AVRational{1, 100} : c->time_base;
    avcodec_parameters_from_context(videoStream->codecpar, c);

    picture.reset(av_frame_alloc());
    picture->format = c->pix_fmt;
    picture->width = c->width;
    picture->height = c->height;
    if (av_frame_get_buffer(picture.get(), 0) < 0) fail("out of memory");
    if (f != VideoFormat::Gif) {
      scaler = sws_getContext(c->width, c->height, AV_PIX_FMT_RGB24, c->width, c->height,
                              c->pix_fmt, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP,
                              nullptr, nullptr, nullptr);
      if (!scaler) fail("cannot convert the picture's colours");
    }
  }

  void openAudio() {
    const bool mp4 = settings.format == VideoFormat::Mp4;
    audio = openEncoder(mp4 ? "aac" : "libopus");
    AVCodecContext* c = audio.get();
    // Opus runs at 48 kHz only.
    c->sample_rate = mp4 ? 44100 : 48000;
    c->sample_fmt = mp4 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
    av_channel_layout_default(&c->ch_layout, 1);
    // AAC at 96 kb/s. Opus at 32 kb/s: its full band keeps a square wave's edges (the onset
    // and loudness of every note) and a voice recorded at 8 kHz needs far less; at 96 kb/s the
    // sound took more room than the pictures.
    c->bit_rate = mp4 ? 96000 : 32000;
    c->time_base = AVRational{1, c->sample_rate};
    c->thread_count = 1;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    // The quick coder is plenty for a square wave and a voice.
    if (mp4) av_dict_set(&opts, "aac_coder", "fast", 0);
    const int rc = avcodec_open2(c, c->codec, &opts);
    av_dict_free(&opts);
    if (rc < 0) failAv("cannot open the audio encoder", rc);
    audioStream = avformat_new_stream(format, nullptr);
    if (!audioStream) fail("out of memory");
    audioStream->time_base = c->time_base;
    avcodec_parameters_from_context(audioStream->codecpar, c);
    sound.reset(av_frame_alloc());
    sound->format = c->sample_fmt;
    sound->sample_rate = c->sample_rate;
    sound->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
    av_channel_layout_default(&sound->ch_layout, 1);
    if (av_frame_get_buffer(sound.get(), 0) < 0) fail("out of memory");
  }

  // Sends a frame (or the end, for nullptr) to an encoder and writes what comes out.
  void encode(AVCodecContext* c, AVStream* stream, AVFrame* frame, std::int64_t duration = 0) {
    int rc = avcodec_send_frame(c, frame);
    if (rc < 0) failAv("encoding failed", rc);
    for (;;) {
      rc = avcodec_receive_packet(c, packet.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      if (rc < 0) failAv("encoding failed", rc);
      if (duration > 0) packet->duration = duration;
      av_packet_rescale_ts(packet.get(), c->time_base, stream->time_base);
      packet->stream_index = stream->index;
      rc = av_interleaved_write_frame(format, packet.get());
      if (rc < 0) failAv("writing failed", rc);
    }
  }

  void encodeVideo(const imaging::Image& image, std::int64_t frame) {
    if (av_frame_make_writable(picture.get()) < 0) fail("out of memory");
    const std::uint8_t* src[1] = {reinterpret_cast<const std::uint8_t*>(image.pixels.data())};
    const int stride[1] = {image.width * 3};
    sws_scale(scaler, src, stride, 0, image.height, picture->data, picture->linesize);
    repeat(frame, 0);
  }

  // A GIF's picture: its indices and colours as they are.
  void encodeVideo(const PaletteImage& image, std::int64_t frame, std::int64_t duration) {
    if (av_frame_make_writable(picture.get()) < 0) fail("out of memory");
    for (int y = 0; y < image.height; ++y) {
      std::memcpy(picture->data[0] + std::ptrdiff_t(y) * picture->linesize[0],
                  image.indices.data() + std::size_t(y) * std::size_t(image.width),
                  std::size_t(image.width));
    }
    auto* palette = reinterpret_cast<std::uint32_t*>(picture->data[1]);
    std::fill_n(palette, 256, 0xFF000000u);
    for (std::size_t i = 0; i < image.palette.size() && i < 256; ++i) {
      const pc::Rgb p = image.palette[i];
      palette[i] = 0xFF000000u | std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b;
    }
    repeat(frame, duration);
  }

  // Sends the picture converted last once more, for frame number `frame`. The encoder takes
  // its own reference to what it is given, so the same picture can go again.
  void repeat(std::int64_t frame, std::int64_t duration) {
    // Remembered for WebM, where repeatPicture() and finish() measure from the last frame really
    // sent.
    lastSent = frame;
    picture->pts = frame;
    encode(video.get(), videoStream, picture.get(), duration);
  }

  // Encodes whole frames and keeps the rest for the next call. With frames of 1024 and 2500
  // samples waiting, two frames go and 452 samples stay; with `last` set these go too, followed by
  // 572 zeros.
  void encodeSound(bool last) {
    if (!audio) return;
    const int size = sound->nb_samples;
    std::size_t used = 0;
    while (samples.size() - used >= std::size_t(size) || (last && used < samples.size())) {
      if (av_frame_make_writable(sound.get()) < 0) fail("out of memory");
      const std::size_t n = std::min(std::size_t(size), samples.size() - used);
      auto* dst = reinterpret_cast<float*>(sound->data[0]);
      std::copy_n(samples.data() + used, n, dst);
      std::fill(dst + n, dst + size, 0.0f);
      sound->pts = samplesDone;
      // Counts the real samples only, not the zeros that fill up the last frame.
      samplesDone += std::int64_t(n);
      used += n;
      encode(audio.get(), audioStream, sound.get());
    }
    // Removed once after the loop, so that the remaining samples are moved down a single time.
    samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(used));
  }
};

VideoFile::VideoFile(const std::filesystem::path& file, const VideoSettings& settings)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.file = file;
  m.settings = settings;
  av_log_set_level(AV_LOG_ERROR);
  try {
    m.out.emplace(file, settings.replace ? files::Existing::Replace : files::Existing::Refuse);
  } catch (const files::ExistsError& e) {
    throw ExportError(file.string() + " already exists (give --force to replace it)");
  } catch (const files::FileError& e) {
    throw ExportError(e.what());
  }
  const char* muxer = settings.format == VideoFormat::Mp4    ? "mp4"
                      : settings.format == VideoFormat::WebM ? "webm"
                                                             : "gif";
  if (avformat_alloc_output_context2(&m.format, nullptr, muxer, nullptr) < 0 || !m.format) {
    m.fail(std::string("this FFmpeg cannot write ") + muxer + " files");
  }
  m.format->pb = m.out->io();
  m.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  m.packet.reset(av_packet_alloc());
  m.openVideo();
  if (settings.format != VideoFormat::Gif) m.openAudio();
  AVDictionary* opts = nullptr;
  // A GIF plays in a loop, as shared ones do.
  if (settings.format == VideoFormat::Gif) av_dict_set(&opts, "loop", "0", 0);
  const int rc = avformat_write_header(m.format, &opts);
  av_dict_free(&opts);
  if (rc < 0) m.failAv("cannot start the file", rc);
  m.headerWritten = true;
}

VideoFile::~VideoFile() = default;

bool VideoFile::hasAudio() const {
  return bool(impl_->audio);
}
int VideoFile::audioRate() const {
  return impl_->audio ? impl_->audio->sample_rate : 0;
}
std::uint64_t VideoFile::bytesWritten() const {
  return impl_->out ? impl_->out->file().size() : 0;
}

bool VideoFile::takesPalettePictures() const {
  return impl_->settings.format == VideoFormat::Gif;
}

void VideoFile::addPicture(const imaging::Image& picture, std::int64_t frame) {
  Impl& m = *impl_;
  if (m.settings.format == VideoFormat::Gif) {
    throw std::logic_error("a GIF takes palette pictures");
  }
  if (frame <= m.lastFrame) return;
  m.lastFrame = frame;
  m.encodeVideo(picture, frame);
}

void VideoFile::addPicture(const PaletteImage& picture, std::int64_t frame) {
  Impl& m = *impl_;
  if (m.settings.format != VideoFormat::Gif) {
    throw std::logic_error("only a GIF takes palette pictures");
  }
  if (frame <= m.lastFrame) return;
  m.lastFrame = frame;
  if (m.holding) m.encodeVideo(m.held, m.heldFrame, frame - m.heldFrame);
  // Copied into the held picture's memory, kept from frame to frame.
  m.held = picture;
  m.holding = true;
  m.heldFrame = frame;
}

// Does nothing before the first picture, as there is none to repeat. An MP4 gets a frame each
// time; a WebM at 30 frames a second, last sent at frame 0, skips 1 to 29 and sends 30.
void VideoFile::repeatPicture(std::int64_t frame) {
  Impl& m = *impl_;
  if (frame <= m.lastFrame || m.lastFrame < 0) return;
  m.lastFrame = frame;
  // A GIF's picture just stays longer. A WebM file times each frame itself: an unchanged
  // picture goes again once a second (so a player can start anywhere), not at every frame.
  if (m.settings.format == VideoFormat::Gif) return;
  if (m.settings.format == VideoFormat::WebM && frame - m.lastSent < m.settings.fps) return;
  m.repeat(frame, 0);
}

// Expects mono samples at audioRate(), following on from the last call; their time comes only from
// their count.
void VideoFile::addSound(const float* samples, std::size_t count) {
  Impl& m = *impl_;
  if (!m.audio) return;
  m.samples.insert(m.samples.end(), samples, samples + count);
  m.encodeSound(false);
}

void VideoFile::finish(std::int64_t endFrame) {
  Impl& m = *impl_;
  if (m.holding) {
    const std::int64_t frames = std::max<std::int64_t>(1, endFrame - m.heldFrame);
    m.encodeVideo(m.held, m.heldFrame, frames);
    // The GIF muxer learns each delay from the next picture; the last one is told.
    const std::int64_t centiseconds =
        av_rescale_q(frames, AVRational{1, m.settings.fps}, AVRational{1, 100});
    av_opt_set_int(m.format->priv_data, "final_delay", centiseconds, 0);
  }
  m.holding = false;
  // The last picture stays up to the end.
  if (m.settings.format == VideoFormat::WebM && m.lastSent >= 0 && m.lastSent < endFrame - 1) {
    m.repeat(endFrame - 1, 0);
  }
  m.encode(m.video.get(), m.videoStream, nullptr);
  if (m.audio) {
    m.encodeSound(true);
    m.encode(m.audio.get(), m.audioStream, nullptr);
  }
  int rc = av_write_trailer(m.format);
  if (rc < 0) m.failAv("cannot end the file", rc);
  avio_flush(m.out->io());
  if (!m.out->error().empty()) throw ExportError(m.out->error());
  try {
    m.out->file().commit();
  } catch (const files::FileError& e) {
    throw ExportError(e.what());
  }
}

}  // namespace host
