#pragma once
// A front-end for tests of the run-time services and the layers above them: it keeps every
// event and utterance and stops a run whose virtual time runs away (a wait that never ends).
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "support/events.h"

namespace dvtest {

class RecordingHost : public runtime::Host {
 public:
  std::vector<runtime::Event> events;
  // Every notice of an utterance: as it starts, and once complete.
  std::vector<runtime::Utterance> utterances;
  // Virtual seconds after which a pump stops the run with an error.
  double timeLimit = 3600;

  void onEvent(runtime::Runtime&, const runtime::Event& e) override { events.push_back(e); }
  void onUtterance(runtime::Runtime&, const runtime::Utterance& u) override {
    utterances.push_back(u);
  }
  void pump(runtime::Runtime& rt) override {
    if (rt.now() > timeLimit) throw std::runtime_error("virtual time ran past the test's limit");
  }
  std::vector<runtime::Event> eventsNamed(const std::string& ev) const {
    return EventsNamed(events, ev);
  }
};

}  // namespace dvtest
