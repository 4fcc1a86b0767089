#pragma once
// Run-time services over an emulated PC with blank fonts, with a host that keeps every event,
// types scripted keys when the program waits for them, and can act at every pump.
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "runtime/runtime.h"
#include "support/fonts.h"
#include "support/recording_host.h"

namespace rttest {

using dvtest::BlankFonts;

// Keys as the keyboard buffer holds them: each character a key, "\0" + scan code an extended key.
inline std::vector<pc::Key> Keys(const std::string& text) {
  std::vector<pc::Key> keys;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0' && i + 1 < text.size()) {
      keys.push_back({0, std::uint8_t(text[++i])});
    } else {
      keys.push_back({std::uint8_t(text[i]), 0});
    }
  }
  return keys;
}

class TestHost : public dvtest::RecordingHost {
 public:
  // Lines of keys given one at a time when the program waits for typing with an empty buffer.
  std::deque<std::string> typing;
  // Called at every pump.
  std::function<void(runtime::Runtime&)> onPump;
  // Keys the host puts in by itself at their machine time (seconds), in order.
  std::deque<std::pair<double, pc::Key>> timedKeys;
  int pumps = 0;
  int awaits = 0;
  int screenChanges = 0;

  void pump(runtime::Runtime& rt) override {
    ++pumps;
    while (!timedKeys.empty() && timedKeys.front().first <= rt.now()) {
      rt.machine().keyboard.press(timedKeys.front().second);
      timedKeys.pop_front();
    }
    if (onPump) onPump(rt);
    RecordingHost::pump(rt);
  }
  void awaitTyping(runtime::Runtime& rt) override {
    ++awaits;
    if (typing.empty()) throw std::runtime_error("the program waits for keys the test never gives");
    for (const pc::Key& k : Keys(typing.front())) rt.machine().keyboard.press(k);
    typing.pop_front();
  }
  std::optional<double> nextTimedKey(const runtime::Runtime&) const override {
    if (timedKeys.empty()) return std::nullopt;
    return timedKeys.front().first;
  }
  void beforeScreenChange(runtime::Runtime&) override { ++screenChanges; }
  // What the host makes of a command (by default it leaves it to be started).
  std::function<runtime::CommandOutcome(const std::vector<std::string>&)> onCommand;
  runtime::CommandOutcome runCommand(runtime::Runtime&,
                                     const std::vector<std::string>& argv) override {
    return onCommand ? onCommand(argv) : runtime::CommandOutcome{};
  }
  // Called for each file the program looks for.
  std::function<void(const std::filesystem::path&)> onFetch;
  void fetchFile(const std::filesystem::path& path) override {
    if (onFetch) onFetch(path);
  }
};

inline runtime::Options TestOptions(pc::AdapterKind adapter = pc::AdapterKind::Vga) {
  runtime::Options o;
  o.adapter = adapter;
  o.clock = runtime::ClockMode::Virtual;
  o.fonts = BlankFonts();
  return o;
}

// A runtime on a host of its own.
struct Rig {
  explicit Rig(runtime::Options options = TestOptions()) : rt(options, host) {}
  TestHost host;
  runtime::Runtime rt;
  // The tests read the speaker's whole timeline.
  pc::TimelineMark wholeSound = rt.machine().speaker.markTimeline();

  // Row `row` (from 1) of the screen, blanks at the right dropped.
  std::string row(int row) const {
    std::string text = rt.machine().video.rowText(row - 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  std::uint64_t ticks() const { return rt.machine().clock.ticks(); }
};

}  // namespace rttest
