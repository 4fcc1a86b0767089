#pragma once
// WAV files of the speaker's sound: 16-bit mono PCM, written safely (see files/files.h).
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/files.h"
#include "host/common/speaker_wave.h"
#include "pc/speaker.h"

namespace host {

// A 16-bit mono PCM WAV file, written in blocks as samples arrive. The header's sizes are
// filled in when it is closed (and by the destructor), and only then is the file put in place,
// so the target never holds a file without its sizes. Each block is a whole number of the file
// system's pages at its own place in the file, and a page of nothing but silence is never
// written: it stays a hole, which takes no room on the disk and reads as zeros.
class WavWriter {
 public:
  // Throws files::FileError when the file cannot be written.
  WavWriter(const files::Target& target, int rate, files::Flush flush = files::Flush::AtCommit);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Appends samples (-1..1). A write that fails is remembered and reported by close(); the
  // samples after it are dropped, so a sound played beside the recording goes on.
  void write(const float* samples, std::size_t count);
  // Appends 16-bit PCM samples, as they are.
  void write(const std::int16_t* samples, std::size_t count);
  // Appends `count` samples of silence, as write() would with zeros.
  void writeSilence(std::uint64_t count);
  // Fills in the header and puts the file in place. Throws files::FileError when any part of
  // the recording could not be written (the target is then left as it was).
  void close();
  // Gives the file up, leaving the target as it was.
  void discard() { file_.discard(); }
  // Asks that a signal that ends the program put the file in place as a WAV file of the samples
  // written so far, instead of removing it; from then on the samples go to the file as they are
  // given, not a block at a time (a silence at the end is lost).
  void keepOnEndingSignal();
  const std::filesystem::path& path() const { return path_; }
  std::uint64_t samples() const { return samples_; }
  // Whether samples still go to the file: it is open and no write has failed.
  bool writing() const { return file_.open() && error_.empty(); }

 private:
  bool fits(std::uint64_t count);
  // Room for `bytes` more bytes of samples in the block, writing it out first when full; at
  // most the room left in the block.
  std::size_t room(std::size_t bytes);
  // Counts `bytes` more of the block as filled with samples given (as against silence).
  void given(std::size_t bytes);
  void writeBlock();

  std::filesystem::path path_;
  files::SafeFile file_;
  int rate_;
  std::uint64_t samples_ = 0;
  std::string error_;
  bool promptly_ = false;  // every write goes to the file at once
  // The bytes of the file from blockStart_ on, filled_ of them so far, written_ of those to
  // the file.
  std::vector<unsigned char> block_;
  std::uint64_t blockStart_ = 0;
  std::size_t filled_ = 0, written_ = 0;
  std::uint64_t given_ = 0;  // a bit for each page of the block that samples were given for
};

// The speaker's whole timeline as a WAV file, from the machine's start to the end of its last
// entry, as the front-ends play it at full volume, written while the show goes on: each
// writeUntil() renders and writes the tenths of a second that the timeline has settled, and
// finish() the rest. The file is made with the first samples.
class SpeakerWavWriter {
 public:
  explicit SpeakerWavWriter(files::Target target, files::Flush flush = files::Flush::AtCommit);
  // A file never finished is given up: the target stays as it was.
  ~SpeakerWavWriter();
  SpeakerWavWriter(const SpeakerWavWriter&) = delete;
  SpeakerWavWriter& operator=(const SpeakerWavWriter&) = delete;

  // Writes the tenths of a second that end by `settledCycle` (before which `timeline` no
  // longer changes) and by the end of its last entry. Of the timeline's entries only the last
  // can change between calls. A failure is reported by finish().
  void writeUntil(const pc::Timeline& timeline, std::uint64_t settledCycle);
  // Writes the rest, to the end of the timeline's last entry, and puts the file in place.
  // Throws files::FileError when any of it could not be written.
  void finish(const pc::Timeline& timeline);
  // The first entry of the timeline that what is still to be written may need: the entries
  // before it can be forgotten.
  std::size_t firstNeeded() const { return std::min(wave_.firstNeeded(), endsSeen_); }

 private:
  void writeTenth(const pc::Timeline& timeline, std::uint64_t until);
  std::uint64_t endOf(const pc::Timeline& timeline);

  files::Target target_;
  files::Flush flush_;
  SquareWave wave_;
  std::optional<WavWriter> wav_;
  std::string error_;        // the file could not be made
  std::uint64_t until_ = 0;  // the cycle up to which the sound is written
  // The latest end of the entries before the endsSeen_-th, which no longer change.
  std::uint64_t endBefore_ = 0;
  std::size_t endsSeen_ = 0;
  std::vector<std::int16_t> block_;
};

}  // namespace host
