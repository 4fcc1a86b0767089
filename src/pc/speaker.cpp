#include "pc/speaker.h"

namespace pc {

bool Speaker::enqueue(double hz, std::uint64_t length, std::uint64_t now) {
  advance(now);
  if (full()) return false;
  Sound s;
  s.hz = hz;
  s.length = length;
  if (!sounding_ && queue_.empty()) {
    start(s, now);
  } else {
    queue_.push_back(s);
  }
  return true;
}

void Speaker::start(const Sound& s, std::uint64_t at) {
  current_ = s;
  current_.start = at;
  sounding_ = true;
  if (!keepTimeline_) timeline_.clear();
  timeline_.push_back(current_);
  if (onStart) onStart(current_);
}

void Speaker::advance(std::uint64_t now) {
  while (sounding_) {
    std::uint64_t end = current_.start + current_.length;
    if (end > now) break;
    sounding_ = false;
    if (queue_.empty()) break;
    Sound next = queue_.front();
    queue_.pop_front();
    start(next, end);
  }
}

void Speaker::silence(std::uint64_t now) {
  advance(now);
  if (sounding_) {
    std::uint64_t played = now - current_.start;
    if (!timeline_.empty()) timeline_.back().length = played;
    sounding_ = false;
  }
  queue_.clear();
}

std::uint64_t Speaker::busyUntil() const {
  if (!sounding_) return 0;
  std::uint64_t end = current_.start + current_.length;
  for (const Sound& s : queue_) end += s.length;
  return end;
}

}  // namespace pc
