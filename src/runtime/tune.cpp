// Tunes and tones: the tune language turned into entries of the speaker's note queue.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "runtime/runtime.h"
#include "runtime/runtime_internal.h"

namespace runtime {

namespace {

// One unit of a note's length is 1.5 periods of the timer running at 1193182 / 2048 Hz.
constexpr std::uint64_t kCyclesPerUnit = 3 * 2048 / 2;
// 96000 units make a minute's worth of quarter notes' "tempo x length" product.
constexpr int kUnitsPerMinuteQuarter = 96000;
constexpr int kHighestOctave = 6;
constexpr int kNotesPerOctave = 12;

// Octave 6 in Hz, from C to B.
constexpr int kTopOctave[kNotesPerOctave] = {4186, 4435, 4699, 4978, 5274, 5588,
                                             5920, 6272, 6645, 7040, 7459, 7902};

// The note's place in the octave for the letters A to G.
constexpr int kLetterNote[7] = {9, 11, 0, 2, 4, 5, 7};

int pitchOf(int octave, int note) {
  const int shift = kHighestOctave - octave;
  if (shift == 0) return kTopOctave[note];
  // Divided by 2^shift, halves rounded up.
  return (kTopOctave[note] + (1 << (shift - 1))) >> shift;
}

// Reads the tune text command by command.
class TuneReader {
 public:
  explicit TuneReader(const Text& text) : text_(text) {}

  // Skips blanks and tabs (and the ";" BASIC allows between commands); false at the end.
  bool more() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == ';'))
      ++pos_;
    return pos_ < text_.size();
  }
  char command() { return char(std::toupper(static_cast<unsigned char>(text_[pos_++]))); }
  bool peek(char c) {
    skipBlanks();
    return pos_ < text_.size() &&
           std::toupper(static_cast<unsigned char>(text_[pos_])) == static_cast<unsigned char>(c);
  }
  void skip() { ++pos_; }
  // A number after a command; none there: nullopt.
  std::optional<int> number() {
    skipBlanks();
    if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_])))
      return std::nullopt;
    long value = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      value = value * 10 + (text_[pos_++] - '0');
      if (value > 32767) throw IllegalFunctionCall();
    }
    return int(value);
  }
  // A number that must be there and in range.
  int required(int low, int high) {
    const std::optional<int> n = number();
    if (!n || *n < low || *n > high) throw IllegalFunctionCall();
    return *n;
  }
  int dots() {
    int n = 0;
    while (peek('.')) {
      skip();
      ++n;
    }
    return n;
  }

 private:
  void skipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  const Text& text_;
  std::size_t pos_ = 0;
};

// The units a note or rest of `length` lasts at `tempo`, lengthened by its dots: the first
// adds half, the second a quarter, and so on.
int unitsOf(int tempo, int length, int dots) {
  const int base = kUnitsPerMinuteQuarter / (tempo * length);
  int units = base, extra = base;
  for (int i = 0; i < dots; ++i) {
    extra /= 2;
    units += extra;
  }
  return units;
}

}  // namespace

void Runtime::queueSound(double hertz, std::uint64_t cycles) {
  updateClock();
  syncSound();
  // A full queue: wait for the sounding entry to end and make room.
  while (machine_->speaker.full()) waitTick();
  machine_->speaker.enqueue(hertz, cycles, machine_->clock.cycles());
}

void Runtime::finishSound() {
  if (background_) return;
  syncSound();
  while (!machine_->speaker.idle()) waitTick();
}

void Runtime::PlayTune(const Text& tune) {
  TuneReader reader(tune);
  auto playNote = [&](int note, int length, int dots) {
    const int units = unitsOf(tempo_, length, dots);
    const int sounding = std::max(1, units * articulation_ / 8);
    const int silent = units * (8 - articulation_) / 8;
    queueSound(pitchOf(note / kNotesPerOctave, note % kNotesPerOctave),
               std::uint64_t(sounding) * kCyclesPerUnit);
    // A note is always two entries, the tone and the silence after it; legato has none.
    if (articulation_ != 8) queueSound(0, std::uint64_t(silent) * kCyclesPerUnit);
  };
  while (reader.more()) {
    const char c = reader.command();
    switch (c) {
      case 'O':
        octave_ = reader.required(0, kHighestOctave);
        break;
      case 'L':
        defaultLength_ = reader.required(1, 64);
        break;
      case 'T':
        tempo_ = reader.required(32, 255);
        break;
      case '>':
        octave_ = std::min(octave_ + 1, kHighestOctave);
        break;
      case '<':
        octave_ = std::max(octave_ - 1, 0);
        break;
      case 'P': {
        const int length = reader.required(1, 64);
        const int units = unitsOf(tempo_, length, reader.dots());
        queueSound(0, std::uint64_t(units) * kCyclesPerUnit);
        break;
      }
      case 'N': {
        const int n = reader.required(0, 84);
        const int dots = reader.dots();
        if (n == 0) {
          queueSound(0, std::uint64_t(unitsOf(tempo_, defaultLength_, dots)) * kCyclesPerUnit);
        } else {
          playNote(n - 1, defaultLength_, dots);
        }
        break;
      }
      case 'M': {
        if (!reader.more()) throw IllegalFunctionCall();
        switch (reader.command()) {
          case 'B':
            background_ = true;
            break;
          case 'F':
            background_ = false;
            break;
          case 'N':
            articulation_ = 7;
            break;
          case 'L':
            articulation_ = 8;
            break;
          case 'S':
            articulation_ = 6;
            break;
          default:
            throw IllegalFunctionCall();
        }
        break;
      }
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': {
        int note = octave_ * kNotesPerOctave + kLetterNote[c - 'A'];
        if (reader.peek('#') || reader.peek('+')) {
          reader.skip();
          ++note;
        } else if (reader.peek('-')) {
          reader.skip();
          --note;
        }
        // C flat of octave 0 and B sharp of octave 6 lie outside the speaker's range.
        if (note < 0 || note >= (kHighestOctave + 1) * kNotesPerOctave) throw IllegalFunctionCall();
        const std::optional<int> own = reader.number();
        if (own && (*own < 1 || *own > 64)) throw IllegalFunctionCall();
        playNote(note, own.value_or(defaultLength_), reader.dots());
        break;
      }
      default:
        throw IllegalFunctionCall();
    }
  }
  finishSound();
}

void Runtime::SoundTone(float hertz, float ticks) {
  if (!(hertz >= 37 && hertz <= 32767) || !(ticks >= 0 && ticks <= 65535)) {
    throw IllegalFunctionCall();
  }
  if (ticks == 0) {
    // A tone of no length stops what is sounding.
    updateClock();
    machine_->speaker.silence(machine_->clock.cycles());
    return;
  }
  queueSound(hertz, std::uint64_t(std::llround(double(ticks) * double(pc::kCyclesPerTick))));
  finishSound();
}

}  // namespace runtime
