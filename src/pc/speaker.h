#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace pc {

// One entry of the speaker's note queue: a tone of `hz` (0 for a silence) lasting `length`
// PIT cycles. `start` is the cycle it began to sound at (set when it starts).
struct Sound {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  double hz = 0;
  bool isRest() const { return hz <= 0; }
};

// The entries that began to sound, in order, numbered from 0 for the first one. Only the entries
// from first() on are held: the speaker forgets those no reader needs any more (see
// Speaker::markTimeline), so a show of any length keeps what is still to be heard.
class Timeline {
 public:
  Timeline() = default;
  // A whole timeline from its first entry on (as a test or a benchmark writes one).
  Timeline(std::vector<Sound> entries) : entries_(std::move(entries)) {}  // NOLINT: implicit

  // The number of the first entry held, and one past the last: the entries ever started.
  std::size_t first() const { return base_ + forgotten_; }
  std::size_t size() const { return base_ + entries_.size(); }
  // Nothing held.
  bool empty() const { return first() == size(); }
  // Entry `number`, from first() to size() - 1.
  const Sound& operator[](std::size_t number) const { return entries_[number - base_]; }
  const Sound& front() const { return entries_[forgotten_]; }
  const Sound& back() const { return entries_.back(); }
  Sound& back() { return entries_.back(); }
  // The entries held, in order.
  std::vector<Sound>::const_iterator begin() const {
    return entries_.begin() + std::ptrdiff_t(forgotten_);
  }
  std::vector<Sound>::const_iterator end() const { return entries_.end(); }

  void push_back(const Sound& s) { entries_.push_back(s); }
  // The entries from `number` on become `from`: a copy of another timeline kept up to date
  // (`number` at most size(); any number when nothing is held, which starts the copy there).
  void replaceFrom(std::size_t number, const std::vector<Sound>& from);
  // Forgets the entries before `number` (no further than size()).
  void forgetBefore(std::size_t number);

 private:
  std::vector<Sound> entries_;  // entries_[0] is entry base_; the first forgotten_ are forgotten
  std::size_t base_ = 0;
  std::size_t forgotten_ = 0;
};

// A reader's place in a speaker's timeline: while the reader keeps it, the speaker holds every
// entry from number *mark on. The reader moves it on as it is done with entries.
using TimelineMark = std::shared_ptr<std::size_t>;

// The PC speaker fed from a note queue by the timer, as the music service drives it: at most
// 38 entries wait; the one sounding is no longer in the queue. Each entry starts exactly when
// the one before it ends, so a tune never drifts whatever the polling rate.
class Speaker {
 public:
  static constexpr std::size_t kQueueCapacity = 38;

  // Queues an entry at time `now`; false (nothing queued) when the queue is full.
  bool enqueue(double hz, std::uint64_t length, std::uint64_t now);
  // Plays everything that is due by `now`: entries end, the next ones start.
  void advance(std::uint64_t now);
  // Stops the sounding entry at `now` and drops the queue.
  void silence(std::uint64_t now);

  std::size_t waiting() const { return queue_.size(); }
  bool full() const { return queue_.size() >= kQueueCapacity; }
  // Nothing sounding and nothing waiting.
  bool idle() const { return !sounding_ && queue_.empty(); }
  // The cycle at which the sounding entry ends (the next time the queue gets room).
  std::uint64_t soundingEnds() const { return sounding_ ? current_.start + current_.length : 0; }
  // The cycle at which everything queued has played.
  std::uint64_t busyUntil() const;
  // The sounding entry, if any.
  const Sound* sounding() const { return sounding_ ? &current_ : nullptr; }

  // The entries that began to sound, in order; an entry cut short by silence() has its
  // length shortened to what actually sounded. It holds the entries from the earliest mark of
  // a reader on, and always the last one (which silence() may still shorten): with no reader,
  // nothing else.
  const Timeline& timeline() const { return timeline_; }
  // A mark for a reader of the timeline, at the first entry held now. A reader takes it before
  // the entries it needs can be forgotten: no later than the event of the first of them (each
  // entry's event comes as it starts, before the next one starts). Marking is not a change of
  // what the speaker plays, so it can be done through a const speaker.
  TimelineMark markTimeline() const;
  // Called as each entry starts to sound.
  std::function<void(const Sound&)> onStart;

 private:
  void start(const Sound& s, std::uint64_t at);
  // Forgets the entries before the earliest mark, keeping the last.
  void forget();

  std::deque<Sound> queue_;
  bool sounding_ = false;
  Sound current_;
  Timeline timeline_;
  mutable std::vector<std::weak_ptr<std::size_t>> marks_;
};

}  // namespace pc
