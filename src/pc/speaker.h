#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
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

  // Every entry that began to sound, in order; an entry cut short by silence() has its
  // length shortened to what actually sounded.
  const std::vector<Sound>& timeline() const { return timeline_; }
  // Off, the timeline holds only the entry that began last: a machine whose sound nobody
  // renders (the web player on the virtual clock) then needs the same memory however long it
  // plays. On by default.
  void keepTimeline(bool keep) { keepTimeline_ = keep; }
  // Called as each entry starts to sound.
  std::function<void(const Sound&)> onStart;

 private:
  void start(const Sound& s, std::uint64_t at);

  std::deque<Sound> queue_;
  bool sounding_ = false;
  Sound current_;
  std::vector<Sound> timeline_;
  bool keepTimeline_ = true;
};

}  // namespace pc
