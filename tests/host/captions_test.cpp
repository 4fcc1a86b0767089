// The captions of an export: cues made from what the show says, the sample's MP4 and WebM files
// read back for their subtitle streams, and the WebVTT file beside a GIF read by a strict reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/frontends/export.h"
#include "show/show.h"
#include "support/run.h"
#include "support/support.h"

#if DV_HAVE_EXPORT
extern "C" {
#include <libavformat/avformat.h>
}

#include "host/export/captions.h"

namespace {

namespace fs = std::filesystem;
using host::Cue;
using runtime::Utterance;
using runtime::UtteranceKind;

Utterance said(UtteranceKind kind, const std::string& text, double start, double end,
               const std::string& speaker = {}) {
  Utterance u;
  u.kind = kind;
  u.text = text;
  u.speaker = speaker;
  u.start = start;
  u.end = end;
  return u;
}

std::string describe(const std::vector<Cue>& cues) {
  std::ostringstream out;
  for (const Cue& c : cues) out << c.start << " " << c.end << " " << c.text << "|";
  return out.str();
}

TEST(CaptionCues, ShowTheLastTextSaidUntilTheNextOrAClearedScreen) {
  host::CaptionCues cues;
  const double origin = 10;
  // Said before the video starts: shown from its start.
  cues.said(said(UtteranceKind::Title, "Before", 8, 8), origin);
  cues.said(said(UtteranceKind::Title, "One", 11, 11), origin);
  // Said at the same moment: one cue of two lines.
  cues.said(said(UtteranceKind::Subtitle, "Sub", 12, 12), origin);
  cues.said(said(UtteranceKind::Title, "Two", 12, 12), origin);
  cues.cleared(3);
  // A reply is cued whole from its first word; prompts and the table are not cued.
  cues.said(said(UtteranceKind::Reply, "Hello there.", 14, 15, "Darlivette"), origin);
  cues.said(said(UtteranceKind::NamePrompt, "(type your name, then Enter)", 15, 15), origin);
  cues.said(said(UtteranceKind::Numbers, "1  1  1  .5", 16, 16), origin);
  // A narration while its voice speaks; without words, not at all.
  cues.said(said(UtteranceKind::Narration, "Meet her.", 17, 19), origin);
  cues.said(said(UtteranceKind::Narration, "", 20, 21), origin);
  cues.said(said(UtteranceKind::User, "bye", 22, 23, "Ann"), origin);
  const std::vector<Cue> got = cues.finish(20);
  const std::vector<Cue> want = {{0, 1, "Before"},
                                 {1, 2, "One"},
                                 {2, 3, "(Sub)\nTwo"},
                                 {4, 7, "Darlivette: Hello there."},
                                 {7, 9, "Narrator: Meet her."},
                                 {12, 20, "Ann: bye"}};
  EXPECT_EQ(describe(got), describe(want));
}

// ---- A strict WebVTT reader ---------------------------------------------------------------

double vttSeconds(const std::string& h, const std::string& m, const std::string& s,
                  const std::string& ms) {
  return (h.empty() ? 0 : std::stoi(h) * 3600) + std::stoi(m) * 60 + std::stoi(s) +
         std::stoi(ms) / 1000.0;
}

// Reads a WebVTT file as a strict WebVTT parser would, failing on whatever it would
// reject or a careful writer never writes: the signature, a blank line before each cue, a
// timing line of two well-formed times in order, cues in order of their start, text without
// markup or a stray "&", "<" or "-->".
std::vector<Cue> readWebVtt(const std::string& file, std::string& error) {
  std::vector<Cue> cues;
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = file.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(file.substr(from, at - from));
  if (from != file.size()) return error = "the last line has no line end", cues;
  if (lines.empty() || !std::regex_match(lines[0], std::regex("WEBVTT([ \t].*)?")))
    return error = "no WEBVTT signature", cues;
  const std::regex timing(
      "(?:(\\d{2,}):)?([0-5]\\d):([0-5]\\d)\\.(\\d{3}) --> (?:(\\d{2,}):)?([0-5]\\d):([0-5]\\d)"
      "\\.(\\d{3})");
  std::size_t i = 1;
  while (i < lines.size()) {
    if (!lines[i].empty())
      return error = "no blank line before line " + std::to_string(i + 1), cues;
    while (i < lines.size() && lines[i].empty()) ++i;
    if (i == lines.size()) break;
    std::smatch m;
    if (!std::regex_match(lines[i], m, timing))
      return error = "line " + std::to_string(i + 1) + " is not a timing line", cues;
    Cue c{vttSeconds(m[1], m[2], m[3], m[4]), vttSeconds(m[5], m[6], m[7], m[8]), ""};
    if (c.end < c.start) return error = "a cue ends before it starts", cues;
    if (!cues.empty() && c.start < cues.back().start) return error = "cues out of order", cues;
    for (++i; i < lines.size() && !lines[i].empty(); ++i) {
      const std::string& text = lines[i];
      if (text.find("-->") != std::string::npos || text.find('<') != std::string::npos)
        return error = "markup in line " + std::to_string(i + 1), cues;
      std::string plain;
      for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '&') {
          plain += text[k];
          continue;
        }
        bool known = false;
        for (auto [entity, ch] : {std::pair{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}}) {
          if (text.compare(k, std::strlen(entity), entity) == 0) {
            plain += ch;
            k += std::strlen(entity) - 1;
            known = true;
            break;
          }
        }
        if (!known) return error = "a stray & in line " + std::to_string(i + 1), cues;
      }
      c.text += (c.text.empty() ? "" : "\n") + plain;
    }
    if (c.text.empty()) return error = "a cue without text", cues;
    cues.push_back(c);
  }
  return cues;
}

TEST(WebVtt, WritesWhatAStrictReaderReadsBack) {
  const std::vector<Cue> cues = {{0, 1.5, "Darlivette: <Hello> & \"goodbye\""},
                                 {1.5, 3725.25, "PRICES\n\nFree\n"},
                                 {3725.25, 3725.5, "A --> B"}};
  const std::string vtt = host::WebVtt(cues);
  EXPECT_EQ(
      vtt.rfind("WEBVTT\n\n00:00:00.000 --> 00:00:01.500\nDarlivette: &lt;Hello&gt; &amp; ", 0), 0u)
      << vtt;
  std::string error;
  // Blank lines inside a text are left out: they would end the cue.
  EXPECT_EQ(describe(readWebVtt(vtt, error)),
            describe({cues[0], {1.5, 3725.25, "PRICES\nFree"}, cues[2]}));
  EXPECT_EQ(error, "");
  for (const char* bad :
       {"WEBVTX\n", "WEBVTT\n\n00:01.000 --> 00:00.500\nx\n",
        "WEBVTT\n\n00:00.000 --> 00:01.000\na & b\n",
        "WEBVTT\n\n00:00.000 --> 00:01.000\n<b>x</b>\n", "WEBVTT\n\n0:00.000 --> 00:01.000\nx\n"}) {
    std::string why;
    readWebVtt(bad, why);
    EXPECT_NE(why, "") << bad;
  }
}

// ---- The sample's exports -------------------------------------------------------------------

struct SampleExport {
  dvtest::TempDir dir;
  fs::path video, vtt;
  int status = -1;
  std::string messages;
};

const fs::path kSample = fs::path(DV_BINARY_DIR) / "sample";
// The time of day every command-line run of the tests starts at.
const std::string kTime = "12:00:00";

void exportSample(const std::string& name, SampleExport& out) {
  for (const auto& entry : fs::directory_iterator(kSample))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), out.dir / entry.path().filename());
  out.video = out.dir / name;
  out.vtt = out.dir / (name + ".vtt");
  const dvtest::CommandLineRun run =
      dvtest::RunCommandLineWith(out.dir.path(), show::RunShow,
                                 {"--export", out.video.string(), "--captions", out.vtt.string(),
                                  "--keys", (out.dir / "keys.txt").string()},
                                 app::RunVideoExport);
  out.status = run.status;
  out.messages = run.messages;
}

// The subtitle stream of a video, its cues read back as the file holds them.
std::optional<std::vector<Cue>> subtitleCues(const fs::path& file) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  avformat_find_stream_info(format, nullptr);
  int stream = -1;
  double videoStart = 0;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* s = format->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) stream = int(i);
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && s->start_time != AV_NOPTS_VALUE)
      videoStart = double(s->start_time) * av_q2d(s->time_base);
  }
  std::optional<std::vector<Cue>> cues;
  if (stream >= 0) {
    cues.emplace();
    const bool movText = format->streams[stream]->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT;
    const double unit = av_q2d(format->streams[stream]->time_base);
    AVPacket* p = av_packet_alloc();
    while (av_read_frame(format, p) >= 0) {
      if (p->stream_index == stream) {
        std::string text(reinterpret_cast<const char*>(p->data), std::size_t(p->size));
        // A 3GPP text sample: its length in two bytes, then the text (an empty one fills a gap).
        if (movText)
          text = text.substr(2, std::size_t(std::uint8_t(text[0]) << 8 | std::uint8_t(text[1])));
        const double start = double(p->pts) * unit - videoStart;
        if (!text.empty()) cues->push_back({start, start + double(p->duration) * unit, text});
      }
      av_packet_unref(p);
    }
    av_packet_free(&p);
  }
  avformat_close_input(&format);
  return cues;
}

// The replies as the show wrote them: the text and time of each one's first word, from a
// headless run of the same show at the same time of day.
struct Reply {
  double firstWord;
  std::string text;
};
std::vector<Reply> sampleReplies() {
  dvtest::TempDir dir;
  for (const auto& entry : fs::directory_iterator(kSample))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / entry.path().filename());
  dvtest::RunOptions options;
  options.time = kTime;
  options.keys = dvtest::ReadFile(dir / "keys.txt");
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), options);
  std::vector<Reply> replies;
  for (std::size_t i = 0; i + 2 < r.events.size(); ++i) {
    const runtime::Event& e = r.events[i];
    if (e.kind != runtime::EventKind::Text || e.text("text") != "Darlivette") continue;
    // The name, the arrow, then the first word.
    replies.push_back({r.events[i + 2].t, {}});
  }
  std::istringstream transcript(r.transcript);
  std::size_t k = 0;
  for (std::string line; std::getline(transcript, line);) {
    const std::size_t at = line.find("] Darlivette: ");
    if (at != std::string::npos && k < replies.size())
      replies[k++].text = "Darlivette: " + line.substr(at + 14);
  }
  EXPECT_EQ(k, replies.size());
  return replies;
}

class CaptionStream : public ::testing::TestWithParam<std::string> {};

TEST_P(CaptionStream, GivesTheRepliesInOrderFromTheFrameOfTheirFirstWord) {
  SampleExport e;
  exportSample(GetParam(), e);
  ASSERT_EQ(e.status, 0) << e.messages;
  const std::optional<std::vector<Cue>> cues = subtitleCues(e.video);
  ASSERT_TRUE(cues) << "no subtitle stream in " << e.video;
  const std::vector<Reply> replies = sampleReplies();
  ASSERT_EQ(replies.size(), 13u);
  std::vector<Cue> cued;
  for (const Cue& c : *cues)
    if (c.text.rfind("Darlivette: ", 0) == 0) cued.push_back(c);
  ASSERT_EQ(cued.size(), replies.size()) << describe(*cues);
  const double frame = 1.0 / 30;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(cued[i].text, replies[i].text);
    EXPECT_NEAR(cued[i].start, replies[i].firstWord, frame) << cued[i].text;
    EXPECT_GT(cued[i].end, cued[i].start);
  }
  // The file beside it holds the same cues.
  std::string error;
  const std::vector<Cue> beside = readWebVtt(dvtest::ReadFile(e.vtt), error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(beside.size(), cues->size());
  for (std::size_t i = 0; i < beside.size(); ++i) {
    EXPECT_EQ(beside[i].text, (*cues)[i].text);
    EXPECT_NEAR(beside[i].start, (*cues)[i].start, 0.002) << beside[i].text;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptionStream, ::testing::Values("sample.mp4", "sample.webm"),
                         [](const auto& info) { return info.param.substr(7); });

TEST(Captions, BesideAGifParseStrictlyAndSayWhatTheShowSays) {
  SampleExport e;
  exportSample("sample.gif", e);
  ASSERT_EQ(e.status, 0) << e.messages;
  std::string error;
  const std::vector<Cue> cues = readWebVtt(dvtest::ReadFile(e.vtt), error);
  ASSERT_EQ(error, "");
  const std::vector<Reply> replies = sampleReplies();
  std::vector<std::string> texts;
  for (const Cue& c : cues) texts.push_back(c.text);
  std::size_t k = 0;
  for (const std::string& t : texts)
    if (k < replies.size() && t == replies[k].text) ++k;
  EXPECT_EQ(k, replies.size()) << "the replies are not all cued, in order";
  EXPECT_EQ(texts.front(), "Ortelmind");
  EXPECT_EQ(texts.back().rfind("COPYING AND SHARING THIS DEMONSTRATION DISK\n", 0), 0u);
}

TEST(Captions, AreOnlyForAnExportAndNeverReplaceAFileUnasked) {
  dvtest::TempDir dir;
  dvtest::WriteFile(dir / "old.vtt", "mine");
  const dvtest::CommandLineRun alone =
      dvtest::RunCommandLine(dir.path(), show::RunShow, {"--captions", (dir / "x.vtt").string()});
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.messages.find("--captions writes the captions of a video"), std::string::npos);
  const dvtest::CommandLineRun exists = dvtest::RunCommandLineWith(
      dir.path(), show::RunShow,
      {"--export", (dir / "x.gif").string(), "--captions", (dir / "old.vtt").string()},
      app::RunVideoExport);
  EXPECT_EQ(exists.status, 2);
  EXPECT_NE(exists.messages.find("already exists (give --force to replace it)"), std::string::npos);
  EXPECT_EQ(dvtest::ReadFile(dir / "old.vtt"), "mine");
  EXPECT_FALSE(fs::exists(dir / "x.gif"));
}

}  // namespace

#endif
