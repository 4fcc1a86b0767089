// Tunes and tones: the tune language turned into entries of the speaker's note queue.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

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
constexpr int kHighestNoteNumber = 84;
constexpr int kShortestLength = 64;
constexpr int kSlowestTempo = 32;
constexpr int kFastestTempo = 255;
// Articulations: the eighths of a note that sound.
constexpr int kStaccato = 6;
constexpr int kNormal = 7;
constexpr int kLegato = 8;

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

// Plays one tune text: reads it command by command, changes the tune state and hands each
// entry to the queue as soon as its command is read, so a command that is wrong stops the tune
// there, after what came before it was queued.
class TunePlayer {
 public:
  using Queue = std::function<void(double hertz, std::uint64_t cycles)>;

  TunePlayer(const Text& text, TuneState& state, Queue queue)
      : reader_(text), state_(state), queue_(std::move(queue)) {}

  void play() {
    while (reader_.more()) command(reader_.command());
  }

 private:
  void command(char c) {
    switch (c) {
      case 'O':
        state_.octave = reader_.required(0, kHighestOctave);
        break;
      case 'L':
        state_.defaultLength = reader_.required(1, kShortestLength);
        break;
      case 'T':
        state_.tempo = reader_.required(kSlowestTempo, kFastestTempo);
        break;
      case '>':
        state_.octave = std::min(state_.octave + 1, kHighestOctave);
        break;
      case '<':
        state_.octave = std::max(state_.octave - 1, 0);
        break;
      case 'P':
        rest();
        break;
      case 'N':
        numberedNote();
        break;
      case 'M':
        mode();
        break;
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G':
        letterNote(c);
        break;
      default:
        throw IllegalFunctionCall();
    }
  }

  // "P" n: a rest of length n, with its dots.
  void rest() {
    const int length = reader_.required(1, kShortestLength);
    silence(unitsOf(state_.tempo, length, reader_.dots()));
  }

  // "N" n: note n of the whole range (1 the lowest C), at the default length; N0 is a rest.
  void numberedNote() {
    const int n = reader_.required(0, kHighestNoteNumber);
    const int dots = reader_.dots();
    if (n == 0) {
      silence(unitsOf(state_.tempo, state_.defaultLength, dots));
    } else {
      note(n - 1, state_.defaultLength, dots);
    }
  }

  // "M" and a letter: background or foreground mode, or the articulation.
  void mode() {
    if (!reader_.more()) throw IllegalFunctionCall();
    switch (reader_.command()) {
      case 'B':
        state_.background = true;
        break;
      case 'F':
        state_.background = false;
        break;
      case 'N':
        state_.articulation = kNormal;
        break;
      case 'L':
        state_.articulation = kLegato;
        break;
      case 'S':
        state_.articulation = kStaccato;
        break;
      default:
        throw IllegalFunctionCall();
    }
  }

  // A letter A to G of the current octave, raised by "#" or "+", lowered by "-", with its own
  // length and its dots.
  void letterNote(char letter) {
    int n = state_.octave * kNotesPerOctave + kLetterNote[letter - 'A'];
    if (reader_.peek('#') || reader_.peek('+')) {
      reader_.skip();
      ++n;
    } else if (reader_.peek('-')) {
      reader_.skip();
      --n;
    }
    // C flat of octave 0 and B sharp of octave 6 lie outside the speaker's range.
    if (n < 0 || n >= (kHighestOctave + 1) * kNotesPerOctave) throw IllegalFunctionCall();
    const std::optional<int> own = reader_.number();
    if (own && (*own < 1 || *own > kShortestLength)) throw IllegalFunctionCall();
    note(n, own.value_or(state_.defaultLength), reader_.dots());
  }

  // A note is the tone for its sounding part and a silence for the rest; legato has none.
  void note(int n, int length, int dots) {
    const int units = unitsOf(state_.tempo, length, dots);
    const int sounding = std::max(1, units * state_.articulation / 8);
    queue_(pitchOf(n / kNotesPerOctave, n % kNotesPerOctave),
           std::uint64_t(sounding) * kCyclesPerUnit);
    if (state_.articulation != kLegato) silence(units * (8 - state_.articulation) / 8);
  }

  void silence(int units) { queue_(0, std::uint64_t(units) * kCyclesPerUnit); }

  TuneReader reader_;
  TuneState& state_;
  Queue queue_;
};

}  // namespace

void Runtime::queueSound(double hertz, std::uint64_t cycles) {
  updateClock();
  syncSound();
  // A full queue gets room when the sounding entry ends: the wait ends at exactly that cycle.
  while (machine_->speaker.full()) waitStep(machine_->speaker.soundingEnds());
  machine_->speaker.enqueue(hertz, cycles, machine_->clock.cycles());
}

void Runtime::finishSound() {
  if (tune_.background) return;
  syncSound();
  while (!machine_->speaker.idle()) waitStep(machine_->speaker.busyUntil());
}

void Runtime::PlayTune(const Text& tune) {
  serviceCalled();
  TunePlayer(tune, tune_, [this](double hertz, std::uint64_t cycles) {
    queueSound(hertz, cycles);
  }).play();
  finishSound();
}

void Runtime::SoundTone(float hertz, float ticks) {
  serviceCalled();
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
