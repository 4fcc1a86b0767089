#pragma once
// Picking events out of what a run reported.
#include <string>
#include <vector>

#include "runtime/event.h"

namespace dvtest {

// The events of one kind ("text", "tone", ...), in order.
inline std::vector<runtime::Event> EventsNamed(const std::vector<runtime::Event>& events,
                                               const std::string& ev) {
  std::vector<runtime::Event> out;
  for (const runtime::Event& e : events)
    if (e.name() == ev) out.push_back(e);
  return out;
}

}  // namespace dvtest
