#pragma once
// The page's voice: what the show says, spoken by the browser (the Web Speech API's
// speechSynthesis, in the viewer's own voice and language settings). Only the page knows when
// a line has been said: its 'end' event, or a timeout for a browser that never sends one.
#include <optional>
#include <string>

#include "host/common/speech.h"

namespace host {

class WebSpeech : public Speech {
 public:
  // nullopt always: the length is known only when the page says the line is over.
  std::optional<double> say(const std::string& text) override;
  bool speaking() override;
};

}  // namespace host
