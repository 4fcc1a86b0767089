/*
 * Picks events and text out of a finished run's event list, keeping their order and leaving the
 * result unchanged.
 */
#include "support/run.h"

#include "support/events.h"

namespace dvtest {

std::vector<runtime::Event> RunResult::eventsNamed(const std::string& ev) const {
  return EventsNamed(events, ev);
}

std::string RunResult::allText() const {
  std::string out;
  for (const runtime::Event& e : events) {
    if (e.kind == runtime::EventKind::Text) out += e.text("text");
  }
  return out;
}

}  // namespace dvtest
