#include "host/export/export_host.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "files/files.h"
#include "files/vox.h"
#include "runtime/runtime.h"

namespace host {

namespace {

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A voice's samples (`from` a second) at `rate` as -1..1, through libswresample.
std::vector<float> resampleVoice(const std::vector<std::int16_t>& voice, int from, int rate) {
  std::vector<float> out;
  SwrContext* swr = nullptr;
  AVChannelLayout mono;
  av_channel_layout_default(&mono, 1);
  if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, rate, &mono, AV_SAMPLE_FMT_S16, from, 0,
                          nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    return out;
  }
  out.resize(std::size_t(swr_get_out_samples(swr, int(voice.size()))) + 64);
  auto* dst = reinterpret_cast<std::uint8_t*>(out.data());
  auto* src = reinterpret_cast<const std::uint8_t*>(voice.data());
  int n = swr_convert(swr, &dst, int(out.size()), &src, int(voice.size()));
  int total = std::max(n, 0);
  // The samples still inside the resampler's filter.
  dst = reinterpret_cast<std::uint8_t*>(out.data() + total);
  n = swr_convert(swr, &dst, int(out.size()) - total, nullptr, 0);
  total += std::max(n, 0);
  out.resize(std::size_t(total));
  swr_free(&swr);
  return out;
}

// The largest voice file mixed in, some nine minutes of voice: the voice is held whole at the
// video's rate while it is said.
constexpr std::uint64_t kLargestVoiceFile = 4u << 20;

}  // namespace

ExportHost::ExportHost(const ExportOptions& options)
    : options_(options),
      file_(options.file, VideoSettings{options.format, kExportWidth, kExportHeight, options.fps,
                                        options.replace}),
      wave_(file_.hasAudio() ? file_.audioRate() : kAudioRate),
      started_(options.fromTurn <= 1),
      began_(std::chrono::steady_clock::now()),
      lastProgress_(began_) {}

ExportHost::~ExportHost() = default;

void ExportPicture(const pc::Frame& frame, imaging::Image& out) {
  ScaleFrame(frame, std::max(1, kExportWidth / std::max(frame.width, 1)), true, out);
}

void ExportPicture(const pc::IndexedFrame& frame, PaletteImage& out) {
  ScaleIndexed(frame, std::max(1, kExportWidth / std::max(frame.width, 1)), true, out);
}

bool ExportHost::updatePicture(runtime::Runtime& rt) {
  // Only an event that can change the screen makes a new picture (the window's rule), and only
  // a screen whose colour indices or colours differ from the last picture's.
  if (!screenChanged_ && havePicture_) return false;
  screenChanged_ = false;
  rt.machine().video.renderIndexed(indexed_);
  if (havePicture_ && indexed_.width == lastIndexed_.width &&
      indexed_.height == lastIndexed_.height && indexed_.palette == lastIndexed_.palette &&
      indexed_.indices == lastIndexed_.indices) {
    return false;
  }
  if (file_.takesPalettePictures()) {
    ExportPicture(indexed_, palettePicture_);
  } else {
    frame_.width = indexed_.width;
    frame_.height = indexed_.height;
    frame_.pixels.resize(indexed_.indices.size());
    for (std::size_t i = 0; i < indexed_.indices.size(); ++i) {
      frame_.pixels[i] = indexed_.palette[indexed_.indices[i]];
    }
    ExportPicture(frame_, picture_);
  }
  havePicture_ = true;
  // The frame just rendered is the one to compare with next; the old one's memory is reused.
  std::swap(indexed_, lastIndexed_);
  return true;
}

// Every frame time before `t` shows the screen as it is now: the clock only moves on in a
// wait, and a wait hands over to the host right after it moved the clock, so nothing has been
// drawn since the frames' moment.
void ExportHost::framesBefore(runtime::Runtime& rt, double t) {
  const auto due = std::int64_t(std::ceil(t * options_.fps - 1e-9));
  if (nextFrame_ >= due) return;
  if (updatePicture(rt)) {
    if (file_.takesPalettePictures()) {
      file_.addPicture(palettePicture_, nextFrame_++);
    } else {
      file_.addPicture(picture_, nextFrame_++);
    }
  }
  for (; nextFrame_ < due; ++nextFrame_) file_.repeatPicture(nextFrame_);
}

void ExportHost::soundUntil(runtime::Runtime& rt, std::uint64_t cycle) {
  if (!file_.hasAudio()) return;
  chunk_.clear();
  wave_.render(rt.machine().speaker.timeline(), cycle, kSpeakerLoudness, chunk_);
  writeSound();
}

void ExportHost::writeSound() {
  if (chunk_.empty()) return;
  const std::int64_t first = soundDone_;
  const auto last = first + std::int64_t(chunk_.size());
  for (const Voice& v : voices_) {
    const std::int64_t from = std::max(first, v.start);
    const std::int64_t to = std::min(last, v.start + std::int64_t(v.samples.size()));
    for (std::int64_t n = from; n < to; ++n) {
      float& s = chunk_[std::size_t(n - first)];
      s = std::clamp(s + v.samples[std::size_t(n - v.start)], -1.0f, 1.0f);
    }
  }
  std::erase_if(voices_,
                [&](const Voice& v) { return v.start + std::int64_t(v.samples.size()) <= last; });
  file_.addSound(chunk_.data(), chunk_.size());
  soundDone_ = last;
}

void ExportHost::speak(const std::vector<std::int16_t>& samples, int rate) {
  if (!started_ || !file_.hasAudio() || !failure_.empty() || samples.empty()) return;
  speech_.push_back(resampleVoice(samples, rate, file_.audioRate()));
}

void ExportHost::placeSpeech(runtime::Runtime& rt) {
  for (std::vector<float>& said : speech_) {
    Voice v;
    v.start =
        std::max<std::int64_t>(soundDone_, std::llround(videoTime(rt.now()) * file_.audioRate()));
    v.samples = std::move(said);
    voices_.push_back(std::move(v));
  }
  speech_.clear();
}

void ExportHost::hold(runtime::Runtime& rt, double seconds) {
  // Everything up to the moment the clock stood still, then the held time. (The speaker is
  // not advanced here: that is the show's waits' to do, and doing it sooner would change when
  // its queue has room.)
  framesBefore(rt, videoTime(rt.now()));
  soundUntil(rt, SquareWave::settledCycle(rt.machine().speaker, rt.machine().clock.cycles()));
  if (file_.hasAudio()) {
    // Whole samples, so the sound and the picture keep the same time.
    const std::int64_t n = std::llround(seconds * file_.audioRate());
    chunk_.assign(std::size_t(std::max<std::int64_t>(n, 0)), 0.0f);
    writeSound();
    seconds = double(n) / file_.audioRate();
  }
  held_ += seconds;
  framesBefore(rt, videoTime(rt.now()));
}

void ExportHost::pump(runtime::Runtime& rt) {
  if (!started_ || !failure_.empty()) return;
  const double now = videoTime(rt.now());
  try {
    placeSpeech(rt);
    framesBefore(rt, now);
    soundUntil(rt, SquareWave::settledCycle(rt.machine().speaker, rt.machine().clock.cycles()));
  } catch (const ExportError& e) {
    // The show runs on to its end; the file is given up when it is finished.
    failure_ = e.what();
  }
  showProgress(now, false);
}

void ExportHost::onEvent(runtime::Runtime& rt, const runtime::Event& e) {
  wave_.follow(rt.machine().speaker);
  if (!started_) return;
  lastEvent_ = std::max(lastEvent_, e.t);
  if (runtime::ChangesScreen(e.kind)) screenChanged_ = true;
  if (e.kind == runtime::EventKind::Cls || e.kind == runtime::EventKind::Mode)
    captions_.cleared(videoTime(e.t));
  if (e.kind == runtime::EventKind::Pause && e.text("why") == "speech" && failure_.empty()) {
    try {
      placeSpeech(rt);
      hold(rt, e.number("s"));
    } catch (const ExportError& ex) {
      failure_ = ex.what();
    }
  }
}

void ExportHost::onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) {
  if (!started_) return;
  placeSpeech(rt);
  captions_.said(u, origin_ - held_);
}

// The video starts with the asked turn: what the run left on the screen is its first picture
// and the speaker's sound is taken from here on.
void ExportHost::onStage(runtime::Runtime& rt, std::string_view stage, int number) {
  if (started_ || stage != runtime::kTurnStage || number < options_.fromTurn) return;
  started_ = true;
  origin_ = rt.now();
  lastEvent_ = origin_;
  screenChanged_ = true;
  rt.syncSound();
  wave_.skip(rt.machine().speaker.timeline(), rt.machine().clock.cycles());
}

std::optional<std::vector<std::int16_t>> ExportHost::readVoice(const std::string& name) {
  std::string bytes;
  try {
    bytes = files::ReadRegularFile(options_.showFolder / name, kLargestVoiceFile, name);
  } catch (const files::FileError& e) {
    if (options_.messages) {
      *options_.messages << "dvdemo: the narration " << name
                         << " is left out of the export: " << e.what() << '\n';
    }
    return std::nullopt;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return files::DecodeVox({data, bytes.size()});
}

// A narration: the narrator's program with a voice file. Its voice is mixed in from the file,
// starting when the command was given, and the show goes on when the voice has been said.
runtime::CommandOutcome ExportHost::runCommand(runtime::Runtime& rt,
                                               const std::vector<std::string>& argv) {
  runtime::CommandOutcome ran{runtime::CommandOutcome::Kind::Ran, {}};
  if (argv.size() != 2 || !sameName(argv[0], options_.narratorProgram)) return {};
  const std::optional<std::vector<std::int16_t>> voice = readVoice(argv[1]);
  if (!voice || voice->empty()) return ran;
  if (started_ && file_.hasAudio() && failure_.empty()) {
    const int rate = file_.audioRate();
    Voice v;
    v.start = std::max<std::int64_t>(soundDone_, std::llround(videoTime(rt.now()) * rate));
    v.samples = resampleVoice(*voice, files::kVoxRate, rate);
    voices_.push_back(std::move(v));
  }
  // The show waits while the voice is said, as for the narrator's run; a turn not yet shown
  // takes the same time, so the run is timed as a whole export would time it.
  const std::uint64_t end = rt.machine().clock.cycles() + std::uint64_t(voice->size()) *
                                                              pc::kPitHz /
                                                              std::uint64_t(files::kVoxRate);
  while (rt.machine().clock.cycles() < end) rt.waitStep(end);
  return ran;
}

void ExportHost::finish(runtime::Runtime& rt) {
  if (!failure_.empty()) throw ExportError(failure_);
  if (!started_) {
    throw ExportError("the show ended before its turn " + std::to_string(options_.fromTurn) +
                      " began");
  }
  rt.syncSound();
  placeSpeech(rt);
  const double end = std::max(rt.now(), lastEvent_);
  length_ = videoTime(end);
  // The last screen stays up to the end; at least one frame however short the show.
  framesBefore(rt, std::max(length_, 1.0 / options_.fps));
  const auto endCycle = std::uint64_t(std::llround(end * double(pc::kPitHz)));
  soundUntil(rt, endCycle);
  file_.finish(nextFrame_);
  writeCaptions();
  showProgress(length_, true);
}

void ExportHost::writeCaptions() {
  const std::vector<Cue> cues = captions_.finish(length_);
  try {
    if (options_.format != VideoFormat::Gif && !cues.empty())
      AddCaptionStream(options_.file, options_.format, cues);
    if (options_.captionsFile) {
      files::WriteFileSafely(*options_.captionsFile, WebVtt(cues),
                             options_.replace ? files::Existing::Replace : files::Existing::Refuse);
    }
  } catch (const std::exception& e) {
    // The export is whole or not there at all.
    std::error_code ignored;
    std::filesystem::remove(options_.file, ignored);
    throw ExportError(e.what());
  }
}

void ExportHost::showProgress(double showTime, bool last) {
  if (!options_.progress) return;
  const auto now = std::chrono::steady_clock::now();
  if (!last && now - lastProgress_ < std::chrono::milliseconds(200)) return;
  lastProgress_ = now;
  const double spent = std::chrono::duration<double>(now - began_).count();
  char line[160];
  std::snprintf(line, sizeof line,
                "\rexporting %s: %7.1f s of the show, %6lld frames, %5.1f MB, %6.1fx real time ",
                options_.file.filename().string().c_str(), showTime, (long long)nextFrame_,
                double(file_.bytesWritten()) / 1e6, spent > 0 ? showTime / spent : 0.0);
  *options_.progress << line;
  if (last) *options_.progress << '\n';
  options_.progress->flush();
}

}  // namespace host
