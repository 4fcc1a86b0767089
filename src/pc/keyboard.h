#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace pc {

// One key as the BIOS buffer holds it: the character code and the scan code. Extended keys
// (arrows, function keys) have character 0.
struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

// The BIOS keyboard buffer: 15 keys; a key pressed while it is full is lost.
class Keyboard {
 public:
  static constexpr std::size_t kCapacity = 15;

  // A key press: queued unless the buffer is full. Returns whether it was kept.
  bool press(Key key) {
    if (keys_.size() >= kCapacity) return false;
    keys_.push_back(key);
    ++presses_;
    return true;
  }
  std::optional<Key> take() {
    if (keys_.empty()) return std::nullopt;
    Key k = keys_.front();
    keys_.pop_front();
    return k;
  }
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }
  void clear() { keys_.clear(); }
  // The `n` keys that came last, oldest first (all of them when fewer wait).
  std::vector<Key> newest(std::size_t n) const {
    const std::size_t from = keys_.size() - std::min(n, keys_.size());
    return {keys_.begin() + std::ptrdiff_t(from), keys_.end()};
  }
  // How many presses were ever kept: lets a pause notice "a new key press".
  std::uint64_t presses() const { return presses_; }

 private:
  std::deque<Key> keys_;
  std::uint64_t presses_ = 0;
};

}  // namespace pc
