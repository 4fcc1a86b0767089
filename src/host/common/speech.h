#pragma once
// A voice for the show's words, whatever speaks them (host/speech/, a test's fake), as the
// speech host (host/headless/speech_host.h) uses it.
#include <optional>
#include <string>

namespace host {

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
};

}  // namespace host
