// dvdemo --export: a small program exported to each format and read back through FFmpeg's
// libraries: its streams, its length, the pictures in the middle of its pages and where its
// notes start; a voiced narration mixed in; and the bad files an export refuses.
#include "app/frontends/export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "runtime/runtime.h"
#include "support/narrator.h"
#include "support/run.h"
#include "support/support.h"

#if DV_HAVE_EXPORT
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include <sys/resource.h>

#include "host/export/export_host.h"
#endif

namespace {

using dvtest::TempDir;
using runtime::Runtime;

using ExportRun = dvtest::CommandLineRun;

#if DV_HAVE_EXPORT

// dvdemo --export with `args` and `program` in place of the show, run in `dir` as the export
// program runs it.
dvtest::CommandLineRun runExport(const std::filesystem::path& dir,
                                 const std::function<void(runtime::Runtime&)>& program,
                                 const std::vector<std::string>& args) {
  return dvtest::RunCommandLineWith(dir, program, args, app::RunVideoExport);
}

// ---- Reading a video back ---------------------------------------------------------------

struct VideoInfo {
  std::vector<std::string> codecs;  // per stream
  double duration = 0;
  // The pictures shown at the asked times, as RGB.
  std::vector<imaging::Image> pictures;
  // The sound, mono, and its rate.
  std::vector<float> sound;
  int rate = 0;
};

// Decodes the whole file: the picture on show at each of `times` (the last frame that starts
// at or before it), and all of the sound.
VideoInfo readVideo(const std::filesystem::path& file, const std::vector<double>& times) {
  VideoInfo info;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return info;
  avformat_find_stream_info(format, nullptr);
  info.duration = double(format->duration) / AV_TIME_BASE;
  std::vector<AVCodecContext*> decoders(format->nb_streams, nullptr);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* par = format->streams[i]->codecpar;
    info.codecs.push_back(avcodec_get_name(par->codec_id));
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    decoders[i] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoders[i], par);
    avcodec_open2(decoders[i], codec, nullptr);
  }
  info.pictures.resize(times.size());
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto take = [&](unsigned index) {
    AVCodecContext* c = decoders[index];
    const AVStream* stream = format->streams[index];
    while (avcodec_receive_frame(c, frame) == 0) {
      if (c->codec_type == AVMEDIA_TYPE_AUDIO) {
        info.rate = frame->sample_rate;
        const auto* s = reinterpret_cast<const float*>(frame->extended_data[0]);
        info.sound.insert(info.sound.end(), s, s + frame->nb_samples);
        continue;
      }
      const double t = double(frame->best_effort_timestamp) * av_q2d(stream->time_base);
      imaging::Image image;
      bool made = false;
      for (std::size_t k = 0; k < times.size(); ++k) {
        if (t > times[k] + 1e-6) continue;
        if (!made) {
          image.width = frame->width;
          image.height = frame->height;
          image.pixels.resize(std::size_t(frame->width) * std::size_t(frame->height));
          SwsContext* sws = sws_getContext(
              frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
              frame->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
          std::uint8_t* dst[1] = {reinterpret_cast<std::uint8_t*>(image.pixels.data())};
          const int stride[1] = {frame->width * 3};
          sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
          sws_freeContext(sws);
          made = true;
        }
        info.pictures[k] = image;
      }
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    const auto index = unsigned(packet->stream_index);
    // The captions' stream is read elsewhere (a subtitle is no frame).
    if (decoders[index]->codec_type == AVMEDIA_TYPE_SUBTITLE) {
      av_packet_unref(packet);
      continue;
    }
    avcodec_send_packet(decoders[index], packet);
    av_packet_unref(packet);
    take(index);
  }
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (decoders[i]->codec_type != AVMEDIA_TYPE_SUBTITLE) {
      avcodec_send_packet(decoders[i], nullptr);
      take(i);
    }
    avcodec_free_context(&decoders[i]);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return info;
}

// The picture the export makes of a frame.
imaging::Image exportPicture(const pc::Frame& frame) {
  imaging::Image out;
  host::ExportPicture(frame, out);
  return out;
}

// The mean difference of two pictures' channels, in levels of 255.
double meanDifference(const imaging::Image& a, const imaging::Image& b) {
  if (a.width != b.width || a.height != b.height) return 255;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    sum += std::abs(a.pixels[i].r - b.pixels[i].r) + std::abs(a.pixels[i].g - b.pixels[i].g) +
           std::abs(a.pixels[i].b - b.pixels[i].b);
  }
  return sum / (3.0 * double(a.pixels.size()));
}

// ---- The program exported ----------------------------------------------------------------

// What the program showed: each page's picture on the adapter and when it was up, the
// speaker's timeline, and when it ended.
struct Shown {
  std::vector<pc::Frame> pages;
  std::vector<std::pair<double, double> > spans;
  std::vector<pc::Sound> timeline;
  double end = 0;
};

// Four pages, one in each kind of mode (640 x 480, 640 x 350, 320 x 200, text), each starting
// with a note of its own after a rest, so every note's start stands out in the sound.
std::function<void(Runtime&)> fourPages(Shown& shown) {
  return [&shown](Runtime& rt) {
    const pc::TimelineMark wholeSound = rt.machine().speaker.markTimeline();
    auto page = [&](const std::function<void()>& draw, double hz) {
      const double start = rt.now();
      draw();
      rt.SoundTone(float(hz), 4);
      rt.PauseSeconds(1.2f);
      shown.pages.push_back(rt.machine().video.render());
      shown.spans.emplace_back(start, rt.now());
    };
    page(
        [&] {
          rt.SetScreenMode(12);
          rt.DrawBox(40, 40, 300, 200, 4, true);
          rt.DrawBox(340, 60, 600, 420, 14, true);
          rt.MoveCursor(28, 5);
          rt.PrintText("A page of 640 x 480");
        },
        440);
    page(
        [&] {
          rt.SetScreenMode(9);
          rt.DrawBox(100, 20, 500, 300, 2, true);
          rt.MoveCursor(12, 20);
          rt.PrintText("Now 640 x 350");
        },
        660);
    page(
        [&] {
          rt.setVideoMode(pc::kModeCga320);
          // The picture kit's way: CGA memory (even rows, then odd rows), then the picture's
          // event.
          for (std::size_t bank : {0x0000, 0x2000}) {
            for (std::size_t i = 0; i < 0x1F40; ++i) {
              rt.machine().video.writeCga(bank + i, i % 80 < 40 ? 0x55 : 0xAA);
            }
          }
          rt.emit(runtime::EventKind::Picture, {{"name", std::string("stripes")}});
        },
        880);
    page(
        [&] {
          rt.SetScreenMode(0);
          for (int row = 1; row <= 20; ++row) {
            rt.MoveCursor(row, 5);
            rt.PrintText("And the text screen, full of letters: ABCDEFGHIJKLMNOPQRSTUVWXYZ");
          }
        },
        550);
    shown.timeline.assign(rt.machine().speaker.timeline().begin(),
                          rt.machine().speaker.timeline().end());
    shown.end = rt.now();
  };
}

struct FormatCase {
  std::string file;
  std::vector<std::string> codecs;
  double tolerance;  // the mean difference allowed in the middle of a page
};

class ExportFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ExportFormat, ShowsEveryPageAndSoundsEveryNoteOnTime) {
  const FormatCase& c = GetParam();
  TempDir dir;
  Shown shown;
  const std::filesystem::path file = dir / c.file;
  const ExportRun run = runExport(dir.path(), fourPages(shown), {"--export", file.string()});
  ASSERT_EQ(run.status, 0) << run.messages;
  ASSERT_EQ(shown.pages.size(), 4u);

  std::vector<double> middles;
  for (const auto& [from, to] : shown.spans) middles.push_back((from + to) / 2);
  const VideoInfo video = readVideo(file, middles);
  EXPECT_EQ(video.codecs, c.codecs);
  EXPECT_NEAR(video.duration, shown.end, shown.end * 0.01);

  for (std::size_t i = 0; i < shown.pages.size(); ++i) {
    const imaging::Image expected = exportPicture(shown.pages[i]);
    ASSERT_EQ(video.pictures[i].width, host::kExportWidth) << "page " << i;
    ASSERT_EQ(video.pictures[i].height, host::kExportHeight) << "page " << i;
    EXPECT_LE(meanDifference(video.pictures[i], expected), c.tolerance) << "page " << i;
    // The tolerance tells pages apart: the next page's picture is far off.
    const imaging::Image other = exportPicture(shown.pages[(i + 1) % shown.pages.size()]);
    EXPECT_GT(meanDifference(video.pictures[i], other), 4 * c.tolerance + 1) << "page " << i;
  }

  if (c.codecs.size() < 2) return;
  // Every note starts where the speaker's timeline puts it, to within a few milliseconds.
  ASSERT_GT(video.rate, 0);
  std::vector<double> notes;
  for (const pc::Sound& s : shown.timeline) {
    if (s.hz > 0) notes.push_back(double(s.start) / double(pc::kPitHz));
  }
  ASSERT_EQ(notes.size(), 4u);
  for (double t : notes) {
    // The first loud sample in a window from 50 ms before the note.
    const auto from = std::size_t(std::max(0.0, (t - 0.05) * video.rate));
    std::size_t onset = from;
    while (onset < video.sound.size() && std::abs(video.sound[onset]) < 0.15f) ++onset;
    EXPECT_NEAR(double(onset) / video.rate, t, 0.003) << "the note at " << t << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportFormat,
                         ::testing::Values(FormatCase{"show.mp4", {"h264", "aac"}, 3.0},
                                           FormatCase{"show.webm", {"vp9", "opus"}, 3.0},
                                           FormatCase{"show.gif", {"gif"}, 0.0}),
                         [](const auto& info) {
                           return info.param.file.substr(info.param.file.find('.') + 1);
                         });

// ---- Runs that stop early, voices, bad files ------------------------------------------

TEST(Export, StopsWhereTheShowWaitsForAPersonAndKeepsWhatWasExported) {
  TempDir dir;
  const std::filesystem::path file = dir / "part.mp4";
  double asked = 0;
  const ExportRun run = runExport(dir.path(),
                                  [&](Runtime& rt) {
                                    rt.SetScreenMode(12);
                                    rt.PrintText("Your name?");
                                    rt.PauseSeconds(2);
                                    // The stand-in name is typed here; no one types the next.
                                    rt.ReadLine();
                                    rt.PrintText("And again?");
                                    rt.PauseSeconds(1);
                                    asked = rt.now();
                                    rt.ReadLine();
                                    rt.PrintText("never shown");
                                  },
                                  {"--export", file.string()});
  EXPECT_EQ(run.status, app::kKeysRanOut);
  EXPECT_NE(run.messages.find("the key script ran out"), std::string::npos) << run.messages;
  EXPECT_NE(run.messages.find("part.mp4 holds the show up to where it stopped"), std::string::npos)
      << run.messages;
  const VideoInfo video = readVideo(file, {});
  EXPECT_NEAR(video.duration, asked, asked * 0.01);
}

// A .vox file of a loud buzz: codes of the largest size, four up, four down.
std::string buzzVox(std::size_t bytes) {
  std::string vox;
  for (std::size_t i = 0; i < bytes; ++i) vox += char(i / 2 % 2 ? 0xFF : 0x77);
  return vox;
}

double loudness(const VideoInfo& v, double from, double to) {
  double sum = 0;
  std::size_t n = 0;
  for (auto i = std::size_t(from * v.rate); i < std::size_t(to * v.rate) && i < v.sound.size();
       ++i, ++n) {
    sum += double(v.sound[i]) * v.sound[i];
  }
  return n ? std::sqrt(sum / double(n)) : 0;
}

// With no --keys the export types what the preview types and goes on by itself through the
// concealment screen and the closing pages: the whole sample show, ended by its farewell.
TEST(Export, WithoutKeysMakesTheWholeSampleShow) {
  TempDir dir;
  const std::filesystem::path sample = std::filesystem::path(DV_BINARY_DIR) / "sample";
  const std::filesystem::path file = dir / "whole.mp4";
  const std::string command = "cd '" + sample.string() + "' && '" + DV_BINARY_DIR +
                              "/bin/dvdemo' --export '" + file.string() + "' . 2> '" +
                              (dir / "said.txt").string() + "'";
  const int status = std::system(command.c_str());
  const std::string said = dvtest::ReadFile(dir / "said.txt");
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  EXPECT_NE(said.find("no --keys: typing the name Guest, \"back to work\" under each table"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("ran out"), std::string::npos) << said;
  // Thirteen turns and the closing pages: over three minutes of show.
  AVFormatContext* format = nullptr;
  ASSERT_GE(avformat_open_input(&format, file.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
  EXPECT_GT(double(format->duration) / AV_TIME_BASE, 180) << said;
  avformat_close_input(&format);
}

#if DV_HAVE_SPEECH
// Runs the installed-like dvdemo in the built sample's folder with `args`; its messages.
int runDvdemoInSample(const std::string& args, const std::filesystem::path& said) {
  const std::filesystem::path sample = std::filesystem::path(DV_BINARY_DIR) / "sample";
  const std::string command = "cd '" + sample.string() + "' && '" + DV_BINARY_DIR +
                              "/bin/dvdemo' " + args + " . 2> '" + said.string() + "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The root mean square of `v`'s sound from `from` to `to` seconds in the speech band, 300 to
// 3400 Hz: a second-order high-pass and low-pass (Butterworth biquads) one after the other.
double speechBandLoudness(const VideoInfo& v, double from, double to) {
  struct Biquad {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    Biquad(bool high, double hz, double rate) {
      const double w = 2 * M_PI * hz / rate, alpha = std::sin(w) / std::sqrt(2.0);
      const double c = std::cos(w), a0 = 1 + alpha;
      b1 = (high ? -(1 + c) : 1 - c) / a0;
      b0 = b2 = (high ? (1 + c) : (1 - c)) / 2 / a0;
      a1 = -2 * c / a0;
      a2 = (1 - alpha) / a0;
    }
    double operator()(double x) {
      const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = x, y2 = y1, y1 = y;
      return y;
    }
  };
  Biquad high(true, 300, v.rate), low(false, 3400, v.rate);
  // The filters settle over the tenth of a second before the stretch.
  const auto start = std::size_t(std::max(0.0, from - 0.1) * v.rate);
  const auto first = std::size_t(from * v.rate), end = std::size_t(to * v.rate);
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = start; i < end && i < v.sound.size(); ++i) {
    const double y = low(high(v.sound[i]));
    if (i < first) continue;
    sum += y * y;
    ++n;
  }
  return n ? std::sqrt(sum / double(n)) : 0;
}

// --export --speak: espeak-ng's speech of every line in the video's sound, the show's clock
// waiting for each line's speech as in a window. The video is longer than the plain one by
// the time the clock was held, and while it was held (always as a line of the transcript
// starts) the speaker is still and the speech band is loud.
TEST(Export, WithSpeakTheSpeechIsInTheSoundAndTheVideoWaitsForIt) {
  TempDir dir;
  const std::string common = "--time 20:00:00 --export ";
  ASSERT_EQ(runDvdemoInSample(common + "'" + (dir / "plain.webm").string() + "'", dir / "a.txt"), 0)
      << dvtest::ReadFile(dir / "a.txt");
  ASSERT_EQ(runDvdemoInSample(common + "'" + (dir / "spoken.webm").string() +
                                  "' --speak --record '" + (dir / "run").string() + "'",
                              dir / "b.txt"),
            0)
      << dvtest::ReadFile(dir / "b.txt");
  const VideoInfo plain = readVideo(dir / "plain.webm", {});
  const VideoInfo spoken = readVideo(dir / "spoken.webm", {});
  ASSERT_GT(plain.duration, 180);
  ASSERT_GT(spoken.rate, 0);

  // The holds, where the video's time runs on with the show's clock standing still.
  struct Hold {
    double t, s, at;  // the machine's time, its length, where it starts in the video
  };
  std::vector<Hold> holds;
  double held = 0, exit = 1e9;
  std::istringstream events(dvtest::ReadFile(dir / "run" / "events.jsonl"));
  for (std::string line; std::getline(events, line);) {
    if (line.find("\"ev\":\"exit\"") != std::string::npos)
      exit = std::stod(line.substr(line.find("\"t\":") + 4));
    if (line.find("\"ev\":\"pause\"") == std::string::npos) continue;
    ASSERT_NE(line.find("\"why\":\"speech\""), std::string::npos) << line;
    const double t = std::stod(line.substr(line.find("\"t\":") + 4));
    const double s = std::stod(line.substr(line.find("\"s\":") + 4));
    holds.push_back({t, s, t + held});
    held += s;
  }
  ASSERT_GT(holds.size(), 20u);
  EXPECT_NEAR(spoken.duration - plain.duration, held, held * 0.01);

  // Each hold is at the start of a line the transcript has ("[mm:ss.t] ...", its time in
  // tenths never later than the line's), but the last words', heard out as the show ends.
  const std::string transcript = dvtest::ReadFile(dir / "run" / "transcript.txt");
  ASSERT_GE(holds.back().t, exit);
  for (const Hold& h : holds) {
    if (h.t >= exit) continue;
    const auto tenths = (long long)std::floor(h.t * 10 + 1e-6);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%02lld:%02lld.%lld]", tenths / 600, tenths % 600 / 10,
                  tenths % 10);
    EXPECT_NE(transcript.find(stamp), std::string::npos) << "a hold at " << h.t;
  }
  // Inside every hold of half a second or more the speech is heard: loud in its band, where
  // the plain video's opening second, with no note and no speech, is silent.
  EXPECT_LT(speechBandLoudness(plain, 0.05, 0.85), 0.001);
  int heard = 0, longHolds = 0;
  for (const Hold& h : holds) {
    if (h.s < 0.5) continue;
    ++longHolds;
    const double loud = speechBandLoudness(spoken, h.at + 0.02, h.at + h.s - 0.02);
    EXPECT_GT(loud, 0.02) << "no speech in the hold at " << h.at << " s of the video";
    if (loud > 0.02) ++heard;
  }
  EXPECT_GT(longHolds, 10);
  EXPECT_EQ(heard, longHolds);
}
#endif

TEST(Export, SaysTheNarrationsVoiceInTheShowsTimeWithoutStartingTheNarrator) {
  TempDir dir;
  dvtest::WriteNarrator(dir.path(), {.says = "narrating %s\n", .logsCalls = true});
  // Half a second of voice at 8000 samples a second, two a byte.
  dvtest::WriteFile(dir / "Hello.vox", buzzVox(2000));
  const std::filesystem::path file = dir / "voiced.webm";
  double said = 0, done = 0;
  pc::Frame before, after;
  const ExportRun run = runExport(dir.path(),
                                  [&](Runtime& rt) {
                                    rt.SetScreenMode(12);
                                    rt.PrintText("Before the voice");
                                    rt.PauseSeconds(1);
                                    before = rt.machine().video.render();
                                    said = rt.now();
                                    rt.RunCommand("NARRATOR Hello.vox");
                                    done = rt.now();
                                    rt.DrawBox(100, 100, 500, 400, 4, true);
                                    rt.PauseSeconds(1);
                                    after = rt.machine().video.render();
                                    rt.RunCommand("Narrator Missing.vox");
                                    rt.PauseSeconds(1);
                                  },
                                  {"--export", file.string()});
  ASSERT_EQ(run.status, 0) << run.messages;
  EXPECT_TRUE(dvtest::NarratorCalls(dir.path()).empty()) << "the narrator was started";
  EXPECT_NE(run.messages.find("the narration Missing.vox is left out"), std::string::npos)
      << run.messages;
  // The command lasts as long as the voice.
  EXPECT_NEAR(done - said, 0.5, 0.002);
  const VideoInfo video = readVideo(file, {said + 0.45, done + 0.1});
  EXPECT_LT(loudness(video, 0.1, said - 0.05), 0.01);
  EXPECT_GT(loudness(video, said + 0.05, said + 0.45), 0.1);
  EXPECT_LT(loudness(video, said + 0.55, said + 1.9), 0.01);
  // The voice starts at the command, to within a few milliseconds.
  auto onset = std::size_t((said - 0.05) * video.rate);
  while (onset < video.sound.size() && std::abs(video.sound[onset]) < 0.05f) ++onset;
  EXPECT_NEAR(double(onset) / video.rate, said, 0.005);
  // While the voice is said the page stays as it was; the next one comes after it.
  EXPECT_LE(meanDifference(video.pictures[0], exportPicture(before)), 3.0);
  EXPECT_LE(meanDifference(video.pictures[1], exportPicture(after)), 3.0);
  EXPECT_GT(meanDifference(video.pictures[1], exportPicture(before)), 13.0);
}

// Three turns as the show marks them, each a page of its own colour with a note after a rest;
// turn 1 ends with a narration of Hello.vox.
struct Turns {
  std::vector<double> starts;  // when each turn started
  std::vector<double> notes;   // when each turn's note started
  std::vector<pc::Frame> pages;
  double narration = 0;  // how long turn 1's narration took
  double end = 0;
};
std::function<void(Runtime&)> threeTurns(Turns& turns) {
  return [&turns](Runtime& rt) {
    rt.SetScreenMode(12);
    for (int turn = 1; turn <= 3; ++turn) {
      rt.MarkStage(runtime::kTurnStage, turn);
      turns.starts.push_back(rt.now());
      rt.ClearScreen();
      rt.DrawBox(40 * turn, 40, 600, 440, 1 + turn, true);
      rt.PrintText("Turn " + std::to_string(turn));
      rt.PauseSeconds(0.3f);
      turns.notes.push_back(rt.now());
      rt.SoundTone(float(300 * turn), 4);
      rt.PauseSeconds(1.2f);
      turns.pages.push_back(rt.machine().video.render());
      if (turn == 1) {
        const double before = rt.now();
        rt.RunCommand("Narrator Hello.vox");
        turns.narration = rt.now() - before;
      }
    }
    turns.end = rt.now();
  };
}

TEST(Export, FromATurnStartsTheVideoAtThatTurnWithItsTimeAtZero) {
  TempDir dir;
  const std::filesystem::path file = dir / "later.mp4";
  dvtest::WriteNarrator(dir.path(), {.logsCalls = true});
  dvtest::WriteFile(dir / "Hello.vox", buzzVox(2000));
  Turns turns;
  const ExportRun run =
      runExport(dir.path(), threeTurns(turns), {"--export", file.string(), "--from-turn", "2"});
  ASSERT_EQ(run.status, 0) << run.messages;
  ASSERT_EQ(turns.starts.size(), 3u);
  const double origin = turns.starts[1];
  // Turn 1 took its time unseen, its narration's half second too, and started no narrator.
  EXPECT_NEAR(turns.narration, 0.5, 0.002);
  EXPECT_TRUE(dvtest::NarratorCalls(dir.path()).empty());
  const double firstMiddle = (turns.notes[1] + turns.starts[2]) / 2 - origin;
  const double secondMiddle = (turns.notes[2] + turns.end) / 2 - origin;
  const VideoInfo video = readVideo(file, {0.0, firstMiddle, secondMiddle});
  const double length = turns.end - origin;
  EXPECT_NEAR(video.duration, length, length * 0.01);
  // The first frame is turn 2's page already, and each later moment shows its turn's page.
  const imaging::Image page2 = exportPicture(turns.pages[1]);
  const imaging::Image page3 = exportPicture(turns.pages[2]);
  EXPECT_LE(meanDifference(video.pictures[0], page2), 3.0);
  EXPECT_LE(meanDifference(video.pictures[1], page2), 3.0);
  EXPECT_LE(meanDifference(video.pictures[2], page3), 3.0);
  EXPECT_GT(meanDifference(video.pictures[1], exportPicture(turns.pages[0])), 13.0);
  // Turn 1's note is not in the sound; the later notes start where the video's clock puts them.
  ASSERT_GT(video.rate, 0);
  EXPECT_LT(loudness(video, 0, turns.notes[1] - origin - 0.02), 0.01);
  for (std::size_t turn : {1u, 2u}) {
    const double t = turns.notes[turn] - origin;
    auto onset = std::size_t((t - 0.05) * video.rate);
    while (onset < video.sound.size() && std::abs(video.sound[onset]) < 0.15f) ++onset;
    EXPECT_NEAR(double(onset) / video.rate, t, 0.003) << "turn " << turn + 1 << "'s note";
  }
}

TEST(Export, FromATurnTheShowNeverReachesWritesNothing) {
  TempDir dir;
  const std::filesystem::path file = dir / "never.gif";
  Turns turns;
  const ExportRun run =
      runExport(dir.path(), threeTurns(turns), {"--export", file.string(), "--from-turn", "4"});
  EXPECT_EQ(run.status, app::kRecordingFailed);
  EXPECT_NE(run.messages.find("the show ended before its turn 4 began; no video was written"),
            std::string::npos)
      << run.messages;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

struct BadFileCase {
  const char* name;
  std::string file;               // under the test's folder
  bool existsBefore;              // a file of the name is there already
  std::vector<std::string> more;  // further options
  const char* message;
};

class ExportRefuses : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(ExportRefuses, WithAClearMessageAndLeavesTheFolderAsItWas) {
  const BadFileCase& c = GetParam();
  TempDir dir;
  const std::filesystem::path file = dir / c.file;
  if (c.existsBefore) dvtest::WriteFile(file, "earlier work");
  std::vector<std::string> args = {"--export", file.string()};
  args.insert(args.end(), c.more.begin(), c.more.end());
  Shown shown;
  const ExportRun run = runExport(dir.path(), fourPages(shown), args);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.messages.find(c.message), std::string::npos) << run.messages;
  if (c.existsBefore) {
    EXPECT_EQ(dvtest::ReadFile(file), "earlier work");
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, c.existsBefore ? std::vector<std::string>{file.filename().string()}
                                 : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    BadFiles, ExportRefuses,
    ::testing::Values(
        BadFileCase{"UnknownEnding", "show.avi", false, {}, "the ending \".avi\" is not one"},
        BadFileCase{"NoEnding", "show", false, {}, "the ending is missing"},
        BadFileCase{"ExistingFile", "show.mp4", true, {}, "already exists (give --force"},
        BadFileCase{"MissingFolder", "no/such/folder/show.gif", false, {}, "cannot"},
        BadFileCase{
            "WithAWindow", "show.mp4", false, {"--frontend", "window"}, "leave out --frontend"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Export, ReplacesAnExistingFileWithForce) {
  TempDir dir;
  const std::filesystem::path file = dir / "show.gif";
  dvtest::WriteFile(file, "earlier work");
  Shown shown;
  const ExportRun run =
      runExport(dir.path(), fourPages(shown), {"--export", file.string(), "--force"});
  ASSERT_EQ(run.status, 0) << run.messages;
  EXPECT_EQ(readVideo(file, {}).codecs, std::vector<std::string>{"gif"});
}

// A disk that fills: files may grow to 64 KiB only, far less than the video needs.
TEST(Export, ADiskThatFillsLeavesNothingUnderTheName) {
  TempDir dir;
  const std::filesystem::path file = dir / "show.mp4";
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Shown shown;
  const ExportRun run = runExport(dir.path(), fourPages(shown), {"--export", file.string()});
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(run.status, app::kRecordingFailed);
  EXPECT_NE(run.messages.find("cannot write " + file.string()), std::string::npos) << run.messages;
  EXPECT_NE(run.messages.find("no video was written"), std::string::npos) << run.messages;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

#endif

}  // namespace
