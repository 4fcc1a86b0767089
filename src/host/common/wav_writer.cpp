#include "host/common/wav_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "host/common/speaker_wave.h"
#include "pc/clock.h"

namespace host {

namespace {

constexpr std::size_t kHeaderBytes = 44;
// The most sample bytes a WAV file's 32-bit sizes can count.
constexpr std::uint64_t kMostDataBytes = 0xFFFFFFFFull - 36;

void putLe16(unsigned char* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void putLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

std::string header(int rate, std::uint32_t dataBytes) {
  unsigned char h[kHeaderBytes];
  std::memcpy(h, "RIFF", 4);
  putLe32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  putLe32(h + 16, 16);  // fmt chunk size
  putLe16(h + 20, 1);   // PCM
  putLe16(h + 22, 1);   // mono
  putLe32(h + 24, std::uint32_t(rate));
  putLe32(h + 28, std::uint32_t(rate) * 2);  // bytes a second
  putLe16(h + 32, 2);                        // bytes a sample frame
  putLe16(h + 34, 16);                       // bits a sample
  std::memcpy(h + 36, "data", 4);
  putLe32(h + 40, dataBytes);
  return std::string(reinterpret_cast<const char*>(h), sizeof h);
}

// Fills in the sizes of a WAV file's header from what the file holds now, whole samples only.
// Async-signal-safe: for a recording put in place as it stands when a signal ends the program.
void fillInSizesNow(int fd) noexcept {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || std::uint64_t(st.st_size) < kHeaderBytes) return;
  const std::uint64_t data = std::min<std::uint64_t>(
      (std::uint64_t(st.st_size) - kHeaderBytes) & ~std::uint64_t(1), kMostDataBytes);
  unsigned char size[4];
  putLe32(size, std::uint32_t(36 + data));
  if (::pwrite(fd, size, 4, 4) != 4) return;
  putLe32(size, std::uint32_t(data));
  (void)!::pwrite(fd, size, 4, 40);
}

}  // namespace

void WavWriter::keepOnEndingSignal() {
  file_.keepOnEndingSignal(fillInSizesNow);
}

WavWriter::WavWriter(const files::Target& target, int rate, files::Flush flush)
    : path_(target.shown()), file_(target, files::Existing::Replace, flush), rate_(rate) {
  file_.write(header(rate_, 0));  // the sizes are filled in by close()
}

WavWriter::~WavWriter() {
  try {
    close();
  } catch (const files::FileError&) {
    // Nothing to tell from a destructor: the target was left as it was.
  }
}

// Whether `count` more samples still fit the file's sizes; when not, that is the error.
bool WavWriter::fits(std::uint64_t count) {
  if ((samples_ + count) * 2 <= kMostDataBytes) return true;
  error_ = path_.string() + ": the sound is too long for a WAV file";
  return false;
}

void WavWriter::writeBytes(const unsigned char* bytes, std::size_t count) {
  try {
    writePendingSilence();
    file_.write(bytes, count);
  } catch (const files::FileError& e) {
    error_ = e.what();
  }
}

// Samples after the silence waiting before them, in the file's byte order (little-endian).
void WavWriter::writeSamples(const std::int16_t* samples, std::size_t count) {
  if (count == 0) return;
  if constexpr (std::endian::native == std::endian::little) {
    writeBytes(reinterpret_cast<const unsigned char*>(samples), 2 * count);
  } else {
    block_.resize(count * 2);
    for (std::size_t i = 0; i < count; ++i) putLe16(&block_[2 * i], std::uint16_t(samples[i]));
    writeBytes(block_.data(), block_.size());
  }
}

void WavWriter::write(const float* samples, std::size_t count) {
  if (!file_.open() || !error_.empty() || count == 0 || !fits(count)) return;
  block_.resize(count * 2);
  for (std::size_t i = 0; i < count;) {
    // Silence, most of a show's sound, is zero bytes in one go.
    if (samples[i] == 0.0f) {
      std::size_t j = i + 1;
      while (j < count && samples[j] == 0.0f) ++j;
      std::memset(&block_[2 * i], 0, 2 * (j - i));
      i = j;
      continue;
    }
    putLe16(&block_[2 * i], std::uint16_t(Pcm16(samples[i])));
    ++i;
  }
  writeBytes(block_.data(), block_.size());
  if (error_.empty()) samples_ += count;
}

void WavWriter::write(const std::int16_t* samples, std::size_t count) {
  if (!file_.open() || !error_.empty() || count == 0 || !fits(count)) return;
  // A long silence inside the samples joins the silence waiting to be written, so that it
  // can become a hole in the file like one given by writeSilence.
  constexpr std::size_t kLongSilence = 4096;
  std::size_t from = 0;  // the first sample not yet written or counted as silence
  for (std::size_t i = 0; i < count;) {
    if (samples[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < count && samples[j] == 0) ++j;
    if (j - i >= kLongSilence) {
      writeSamples(samples + from, i - from);
      silence_ += j - i;
      from = j;
    }
    i = j;
  }
  writeSamples(samples + from, count - from);
  if (error_.empty()) samples_ += count;
}

// The silence given since the last samples, as one run of zeros: a long one is a hole.
void WavWriter::writePendingSilence() {
  if (silence_ == 0) return;
  file_.writeZeros(2 * silence_);
  silence_ = 0;
}

void WavWriter::writeSilence(std::uint64_t count) {
  if (!file_.open() || !error_.empty() || count == 0) return;
  if ((samples_ + count) * 2 > kMostDataBytes) {
    error_ = path_.string() + ": the sound is too long for a WAV file";
    return;
  }
  silence_ += count;  // written with what comes next, so that silences in a row go as one
  samples_ += count;
}

void WavWriter::close() {
  // A write that failed has given the file up already: that is reported once, here.
  if (!error_.empty()) {
    file_.discard();
    throw files::FileError(std::exchange(error_, std::string()));
  }
  if (!file_.open()) return;
  try {
    writePendingSilence();
  } catch (const files::FileError&) {
    file_.discard();
    throw;
  }
  file_.writeAt(0, header(rate_, std::uint32_t(samples_ * 2)));
  file_.commit();
}

SpeakerWavWriter::SpeakerWavWriter(files::Target target, files::Flush flush)
    : target_(std::move(target)), flush_(flush) {}

SpeakerWavWriter::~SpeakerWavWriter() {
  if (wav_) wav_->discard();  // nothing once finish() has put it in place
}

// A tenth of a second of sound at a time; a silence at its start goes to the file as zeros,
// without rendering it, so only the silence in the tenth a tune ends in is rendered.
void SpeakerWavWriter::writeTenth(const pc::Timeline& timeline, std::uint64_t until) {
  if (!wav_ && error_.empty()) {
    try {
      wav_.emplace(target_, wave_.rate(), flush_);
    } catch (const files::FileError& e) {
      error_ = e.what();
    }
  }
  until_ = until;
  if (!wav_) return;
  wav_->writeSilence(wave_.skipSilence(timeline, until));
  block_.clear();
  wave_.renderPcm16(timeline, until, kSpeakerLoudness, block_);
  wav_->write(block_.data(), block_.size());
}

// TimelineEnd, looking again only at the entries from the last one looked at on: the others no
// longer change.
std::uint64_t SpeakerWavWriter::endOf(const pc::Timeline& timeline) {
  if (timeline.empty()) return endBefore_;
  endsSeen_ = std::max(endsSeen_, timeline.first());
  for (; endsSeen_ + 1 < timeline.size(); ++endsSeen_) {
    const pc::Sound& s = timeline[endsSeen_];
    endBefore_ = std::max(endBefore_, s.start + s.length);
  }
  const pc::Sound& last = timeline.back();
  return std::max(endBefore_, last.start + last.length);
}

void SpeakerWavWriter::writeUntil(const pc::Timeline& timeline, std::uint64_t settledCycle) {
  // Entries only come after the last, which can only end sooner, and not before it is
  // settled: what has ended by both is there to stay.
  const std::uint64_t settled = std::min(settledCycle, endOf(timeline));
  constexpr std::uint64_t kTenth = pc::kPitHz / 10;
  while (until_ + kTenth <= settled) writeTenth(timeline, until_ + kTenth);
}

void SpeakerWavWriter::finish(const pc::Timeline& timeline) {
  const std::uint64_t end = TimelineEnd(timeline);

  if (wave_.samplesDueBy(end) * 2 > kMostDataBytes) {
    if (wav_) wav_->discard();  // what was written so far goes with its unfinished file
    throw files::FileError(target_.shown().string() + ": the sound is too long for a WAV file");
  }
  while (until_ < end) writeTenth(timeline, std::min(end, until_ + pc::kPitHz / 10));
  if (!error_.empty()) throw files::FileError(error_);
  if (!wav_) wav_.emplace(target_, wave_.rate(), flush_);  // no sound at all: a file of none
  wav_->close();
}

}  // namespace host
