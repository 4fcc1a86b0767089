#pragma once
// A voice for the show's words, whatever speaks them (host/speech/, a test's fake), as the
// speech host (host/headless/speech_host.h) uses it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Where a voice that synthesises in the process plays its samples (mono 16-bit, `rate` a
// second): the front-end's sound device beside the speaker, or an export's sound track.
using SampleSink = std::function<void(const std::vector<std::int16_t>& samples, int rate)>;

// What speaks: one text at a time.
class Speech {
 public:
  virtual ~Speech() = default;
  // Starts saying `text` (UTF-8, lines apart). Returns how long it takes, in seconds, when the
  // voice knows that at once (it synthesises in the process); nullopt when only speaking()
  // will tell.
  virtual std::optional<double> say(const std::string& text) = 0;
  // Whether it is still saying the last text.
  virtual bool speaking() { return false; }
  // A voice that synthesises in the process plays what it says through `sink` from now on
  // (without one it is silent); a voice that speaks by itself (a speech server) has no use
  // for it.
  virtual void playThrough(SampleSink sink) { (void)sink; }
};

}  // namespace host
