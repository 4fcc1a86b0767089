#include "host/export/captions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "files/files.h"
#include "host/export/muxer_output.h"

namespace host {

namespace {

// The utterances a caption shows: those whose words are on the screen or spoken.
bool cued(const runtime::Utterance& u) {
  switch (u.kind) {
    case runtime::UtteranceKind::NamePrompt:
    case runtime::UtteranceKind::HidePrompt:
    case runtime::UtteranceKind::Numbers:
      return false;
    case runtime::UtteranceKind::Narration:
      return !u.text.empty();
    default:
      return !u.text.empty();
  }
}

// "hh:mm:ss.ttt", as WebVTT times a cue.
std::string vttTime(double seconds) {
  const long long ms = std::llround(std::max(0.0, seconds) * 1000);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return text;
}

// A cue's text as WebVTT holds it: its markup characters escaped, and no blank line in it (which
// would end the cue).
std::string vttText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '\n' && (out.empty() || out.back() == '\n'))
      continue;
    else
      out += c;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The description of an MP4 text track's samples (3GPP timed text): centred at the bottom,
// white on transparent, one font.
constexpr std::uint8_t kTextSampleEntry[] = {
    0,    0,    0,    0,                       // display flags
    0x01, 0xFF,                                // centred, at the bottom
    0,    0,    0,    0,                       // background colour (transparent)
    0,    0,    0,    0,    0,   0,   0,   0,  // the text box: the track's own
    0,    0,    0,    0,                       // the style record: from character 0 to 0
    0,    1,                                   // font 1
    0,    0x12,                                // plain, 18 points
    0xFF, 0xFF, 0xFF, 0xFF,                    // white
    0,    0,    0,    0x12, 'f', 't', 'a', 'b', 0,
    1,    0,    1,    5,    'S', 'e', 'r', 'i', 'f',  // font table
};

struct InputClose {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct OutputFree {
  void operator()(AVFormatContext* f) const { avformat_free_context(f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

void CaptionCues::said(const runtime::Utterance& u, double origin) {
  if (!u.end || !cued(u)) return;
  const double start = u.start - origin;
  // The cue showing ends as the next text comes (a text said before the video starts shows
  // from the start, while it lasts).
  if (open_ && cues_.back().start != start) cues_.back().end = std::max(cues_.back().start, start);
  if (u.kind == runtime::UtteranceKind::Narration) {
    // A voice is cued while it speaks.
    cues_.push_back({start, *u.end - origin, runtime::SaidLine(u)});
    open_ = false;
    return;
  }
  // Texts that appear together (the title's last lines) are one cue.
  if (open_ && cues_.back().start == start) {
    cues_.back().text += "\n" + runtime::SaidLine(u);
    return;
  }
  cues_.push_back({start, start, runtime::SaidLine(u)});
  open_ = true;
}

void CaptionCues::cleared(double t) {
  if (open_) cues_.back().end = std::max(cues_.back().start, t);
  open_ = false;
}

std::vector<Cue> CaptionCues::finish(double videoEnd) {
  if (open_) cues_.back().end = std::max(cues_.back().start, videoEnd);
  open_ = false;
  std::vector<Cue> out;
  for (Cue c : cues_) {
    c.start = std::max(0.0, c.start);
    c.end = std::min(c.end, videoEnd);
    if (c.end > c.start) out.push_back(c);
  }
  return out;
}

std::string WebVtt(const std::vector<Cue>& cues) {
  std::string out = "WEBVTT\n";
  for (const Cue& c : cues)
    out += "\n" + vttTime(c.start) + " --> " + vttTime(c.end) + "\n" + vttText(c.text) + "\n";
  return out;
}

void AddCaptionStream(const std::filesystem::path& file, VideoFormat format,
                      const std::vector<Cue>& cues) {
  auto fail = [&](const std::string& what) {
    throw ExportError("cannot add the captions to " + file.string() + ": " + what);
  };
  if (format == VideoFormat::Gif) fail("a GIF holds no captions");
  AVFormatContext* raw = nullptr;
  int rc = avformat_open_input(&raw, file.c_str(), nullptr, nullptr);
  if (rc < 0) fail(AvError(rc));
  std::unique_ptr<AVFormatContext, InputClose> in(raw);
  if ((rc = avformat_find_stream_info(in.get(), nullptr)) < 0) fail(AvError(rc));

  std::optional<MuxerOutput> output;
  try {
    output.emplace(file, files::Existing::Replace);
  } catch (const files::FileError& e) {
    fail(e.what());
  }
  raw = nullptr;
  const bool mp4 = format == VideoFormat::Mp4;
  if (avformat_alloc_output_context2(&raw, nullptr, mp4 ? "mp4" : "webm", nullptr) < 0 || !raw)
    fail("this FFmpeg cannot write the file");
  std::unique_ptr<AVFormatContext, OutputFree> out(raw);
  out->pb = output->io();
  out->flags |= AVFMT_FLAG_CUSTOM_IO;

  // The file's own streams as they are, then the captions.
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* s = avformat_new_stream(out.get(), nullptr);
    if (!s || avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) < 0)
      fail("out of memory");
    s->codecpar->codec_tag = 0;
    s->time_base = in->streams[i]->time_base;
  }
  AVStream* text = avformat_new_stream(out.get(), nullptr);
  if (!text) fail("out of memory");
  text->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
  text->codecpar->codec_id = mp4 ? AV_CODEC_ID_MOV_TEXT : AV_CODEC_ID_WEBVTT;
  text->time_base = AVRational{1, 1000};
  if (mp4) {
    text->codecpar->extradata = static_cast<std::uint8_t*>(
        av_mallocz(sizeof kTextSampleEntry + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!text->codecpar->extradata) fail("out of memory");
    std::copy(std::begin(kTextSampleEntry), std::end(kTextSampleEntry), text->codecpar->extradata);
    text->codecpar->extradata_size = int(sizeof kTextSampleEntry);
  }
  av_dict_set(&text->metadata, "language", "eng", 0);
  av_dict_set(&text->metadata, "title", "What the show says", 0);

  auto check = [&](int code, const char* what) {
    if (code >= 0) return;
    if (!output->error().empty()) fail(output->error());
    fail(std::string(what) + " (" + AvError(code) + ")");
  };
  check(avformat_write_header(out.get(), nullptr), "cannot start the file");

  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc()), cue(av_packet_alloc());
  if (!packet || !cue) fail("out of memory");
  // The video's pictures may start a little after 0 in the file (a WebM file moves them on by
  // the sound's codec delay): the cues move with them, so each stays on its picture.
  double shift = 0;
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* s = in->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && s->start_time != AV_NOPTS_VALUE)
      shift = double(s->start_time) * av_q2d(s->time_base);
  }
  std::size_t next = 0;  // the next cue to write
  // Writes the cues that start before `seconds`.
  auto cuesBefore = [&](double seconds) {
    for (; next < cues.size() && cues[next].start + shift <= seconds; ++next) {
      const Cue& c = cues[next];
      std::string bytes = mp4 ? c.text : vttText(c.text);
      if (mp4) {
        const std::size_t n = std::min<std::size_t>(bytes.size(), 0xFFFF);
        bytes = std::string{char(n >> 8), char(n & 0xFF)} + bytes.substr(0, n);
      }
      check(av_new_packet(cue.get(), int(bytes.size())), "out of memory");
      std::copy(bytes.begin(), bytes.end(), cue->data);
      cue->pts = cue->dts = std::llround((c.start + shift) * 1000);
      cue->duration = std::max<std::int64_t>(1, std::llround((c.end + shift) * 1000) - cue->pts);
      cue->stream_index = text->index;
      cue->flags |= AV_PKT_FLAG_KEY;
      check(av_interleaved_write_frame(out.get(), cue.get()), "writing failed");
    }
  };
  while ((rc = av_read_frame(in.get(), packet.get())) >= 0) {
    const AVStream* from = in->streams[packet->stream_index];
    if (packet->dts != AV_NOPTS_VALUE) cuesBefore(double(packet->dts) * av_q2d(from->time_base));
    av_packet_rescale_ts(packet.get(), from->time_base,
                         out->streams[packet->stream_index]->time_base);
    packet->pos = -1;
    check(av_interleaved_write_frame(out.get(), packet.get()), "writing failed");
  }
  if (rc != AVERROR_EOF) check(rc, "cannot read the video back");
  cuesBefore(INFINITY);
  check(av_write_trailer(out.get()), "cannot finish the file");
  try {
    output->file().commit();
  } catch (const files::FileError& e) {
    fail(e.what());
  }
}

}  // namespace host
