/*
 * Plays queued sounds by cycle counts and records those that started, dropping records no mark
 * needs. Enqueueing and silencing first bring the state up to `now`, so they act on what sounds at
 * that moment. Each sound begins through start(), which records the entry, forgets old ones, then
 * calls onStart.
 */
#include "pc/speaker.h"

#include <algorithm>

namespace pc {

void Timeline::replaceFrom(std::size_t number, const std::vector<Sound>& from) {
  if (empty()) {
    entries_.clear();
    base_ = number;
    forgotten_ = 0;
  } else {
    entries_.resize(std::max(number, first()) - base_);
  }
  entries_.insert(entries_.end(), from.begin(), from.end());
}

void Timeline::forgetBefore(std::size_t number) {
  forgotten_ = std::max(forgotten_, std::min(number, size()) - base_);
  // The forgotten entries go once they are as many as those held: each entry is moved at most
  // once on average, and the memory stays within twice what is held.
  constexpr std::size_t kFewest = 256;
  // With 600 entries held, 300 must be forgotten before the other 300 move down.
  if (forgotten_ >= kFewest && 2 * forgotten_ >= entries_.size()) {
    entries_.erase(entries_.begin(), entries_.begin() + std::ptrdiff_t(forgotten_));
    base_ += forgotten_;
    forgotten_ = 0;
  }
}

TimelineMark Speaker::markTimeline() const {
  auto mark = std::make_shared<std::size_t>(timeline_.first());
  marks_.push_back(mark);
  return mark;
}

void Speaker::forget() {
  if (timeline_.empty()) return;
  std::size_t keep = timeline_.size() - 1;
  // Marks whose readers are gone drop out here, so they stop holding entries.
  std::erase_if(marks_, [&](const std::weak_ptr<std::size_t>& m) {
    const std::shared_ptr<std::size_t> mark = m.lock();
    if (mark) keep = std::min(keep, *mark);
    return !mark;
  });
  timeline_.forgetBefore(keep);
}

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
  timeline_.push_back(current_);
  forget();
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
    // The next start is the old end, not `now`: lengths 100 and 50 from cycle 0, polled at 170,
    // start at 0 and 100.
    start(next, end);
  }
}

void Speaker::silence(std::uint64_t now) {
  advance(now);
  if (sounding_) {
    // After advance the end lies beyond `now`, so this only shortens the entry.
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
