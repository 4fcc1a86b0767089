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
// The file is written in blocks of whole pages of the file system (4 KiB on most), each at its
// own place in the file.
constexpr std::size_t kPageBytes = 4096;
constexpr std::size_t kBlockBytes = 64 * kPageBytes;  // a bit for each page in WavWriter::given_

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

// Whether `count` bytes are all zero: whole words at a time, with no branch inside, so that
// the compiler can take many at once.
bool allZero(const unsigned char* bytes, std::size_t count) {
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    any |= word;
  }
  for (; i < count; ++i) any |= bytes[i];
  return any == 0;
}

}  // namespace

void WavWriter::keepOnEndingSignal() {
  file_.keepOnEndingSignal(fillInSizesNow);
  promptly_ = true;
}

WavWriter::WavWriter(const files::Target& target, int rate, files::Flush flush)
    : path_(target.shown()),
      file_(target, files::Existing::Replace, flush),
      rate_(rate),
      block_(kBlockBytes) {
  // The header goes to the file at once, so that one put in place by a signal is a WAV file;
  // its sizes are filled in by close().
  const std::string head = header(rate_, 0);
  file_.writeAt(0, head);
  std::memcpy(block_.data(), head.data(), head.size());
  given(head.size());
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

std::size_t WavWriter::room(std::size_t bytes) {
  if (filled_ == block_.size()) {
    writeBlock();
    blockStart_ += block_.size();
    filled_ = written_ = 0;
    given_ = 0;
  }
  return std::min(bytes, block_.size() - filled_);
}

void WavWriter::given(std::size_t bytes) {
  if (bytes == 0) return;
  const std::size_t first = filled_ / kPageBytes, last = (filled_ + bytes - 1) / kPageBytes;
  given_ |= (last - first == 63 ? ~std::uint64_t(0) : (std::uint64_t(2) << (last - first)) - 1)
            << first;
  filled_ += bytes;
}

// The block's pages that hold any sound, each run of them in one write; a write that fails
// is the error, and nothing more is written.
void WavWriter::writeBlock() {
  if (!error_.empty()) return;
  // Pages given only silence hold zeros; of the others, those whose samples were all zeros too.
  const auto silent = [this](std::size_t page) {
    return (given_ >> (page / kPageBytes) & 1) == 0 ||
           allZero(&block_[page], std::min(page + kPageBytes, filled_) - page);
  };
  try {
    for (std::size_t page = written_ / kPageBytes * kPageBytes; page < filled_;) {
      if (silent(page)) {
        page += kPageBytes;
        continue;
      }
      std::size_t end = page + kPageBytes;
      while (end < filled_ && !silent(end)) end += kPageBytes;
      end = std::min(end, filled_);
      file_.writeAt(blockStart_ + page,
                    std::string_view(reinterpret_cast<const char*>(&block_[page]), end - page));
      page = end;
    }
  } catch (const files::FileError& e) {
    error_ = e.what();
  }
  written_ = filled_;
}

void WavWriter::write(const float* samples, std::size_t count) {
  if (!file_.open() || !error_.empty() || count == 0 || !fits(count)) return;
  for (std::size_t i = 0; i < count;) {
    const std::size_t n = room(2 * (count - i)) / 2;
    for (std::size_t k = 0; k < n; ++k) {
      putLe16(&block_[filled_ + 2 * k], std::uint16_t(Pcm16(samples[i + k])));
    }
    given(2 * n);
    i += n;
  }
  samples_ += count;
  if (promptly_) writeBlock();
}

void WavWriter::write(const std::int16_t* samples, std::size_t count) {
  if (!file_.open() || !error_.empty() || count == 0 || !fits(count)) return;
  for (std::size_t i = 0; i < count;) {
    const std::size_t n = room(2 * (count - i)) / 2;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&block_[filled_], samples + i, 2 * n);
    } else {
      for (std::size_t k = 0; k < n; ++k) {
        putLe16(&block_[filled_ + 2 * k], std::uint16_t(samples[i + k]));
      }
    }
    given(2 * n);
    i += n;
  }
  samples_ += count;
  if (promptly_) writeBlock();
}

void WavWriter::writeSilence(std::uint64_t count) {
  if (!file_.open() || !error_.empty() || count == 0 || !fits(count)) return;
  samples_ += count;
  std::uint64_t bytes = 2 * count;
  // The rest of this block, then whole blocks of silence, which are never written.
  const std::size_t first = room(std::size_t(std::min<std::uint64_t>(bytes, block_.size())));
  std::memset(&block_[filled_], 0, first);
  filled_ += first;
  bytes -= first;
  if (bytes == 0) return;
  writeBlock();
  blockStart_ += block_.size() + bytes / block_.size() * block_.size();
  filled_ = std::size_t(bytes % block_.size());
  written_ = 0;
  given_ = 0;
  std::memset(block_.data(), 0, filled_);
}

void WavWriter::close() {
  if (file_.open()) writeBlock();
  // A write that failed has given the file up already: that is reported once, here.
  if (!error_.empty()) {
    file_.discard();
    throw files::FileError(std::exchange(error_, std::string()));
  }
  if (!file_.open()) return;
  try {
    file_.extendTo(kHeaderBytes + samples_ * 2);  // a silence at the end
    file_.writeAt(0, header(rate_, std::uint32_t(samples_ * 2)));
  } catch (const files::FileError&) {
    file_.discard();
    throw;
  }
  file_.commit();
}

SpeakerWavWriter::SpeakerWavWriter(files::Target target, files::Flush flush)
    : target_(std::move(target)), flush_(flush) {}

SpeakerWavWriter::~SpeakerWavWriter() {
  if (wav_) wav_->discard();  // nothing once finish() has put it in place
}

// A tenth of a second of sound at a time; its silences go to the file as zeros without being
// rendered.
void SpeakerWavWriter::writeTenth(const pc::Timeline& timeline, std::uint64_t until) {
  if (!wav_ && error_.empty()) {
    try {
      wav_.emplace(target_, wave_.rate(), flush_);
    } catch (const files::FileError& e) {
      error_ = e.what();
    }
  }
  until_ = until;
  // A file that could not be made or written takes nothing more: the wave only moves on, so
  // that the entries it has passed can still be forgotten.
  if (!wav_ || !wav_->writing()) {
    wave_.skip(timeline, until);
    return;
  }
  // Silence and tones in turn: only the samples a tone sounds in are rendered.
  const std::uint64_t due = wave_.samplesDueBy(until);
  while (wave_.nextSample() < due) {
    wav_->writeSilence(wave_.skipSilence(timeline, until));
    if (wave_.nextSample() >= due) break;
    const std::uint64_t toneEnd = wave_.toneEndSample(timeline);
    const std::uint64_t to = toneEnd > wave_.nextSample() ? std::min(due, toneEnd) : due;
    block_.clear();
    wave_.renderPcm16(timeline, std::min(until, wave_.cycleEnding(to)), kSpeakerLoudness, block_);
    wav_->write(block_.data(), block_.size());
  }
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
