#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace runtime {

// What kind of thing happened. The JSON names of recordings (EventName) are "mode", "cls",
// "text", "box", "palette", "picture", "tone", "rest", "key", "command", "error", "exit", "pause".
enum class EventKind {
  Mode,
  Cls,
  Text,
  Box,
  Palette,
  Picture,
  Tone,
  Rest,
  Key,
  Command,
  Error,
  Exit,
  Pause  // the show's clock stood still for the viewer (a pause, a step, speech)
};

// The kind's name in recordings.
std::string_view EventName(EventKind kind);

// Whether an event of this kind can change what the screen shows: sounds and keys cannot, so a
// front-end need not draw again after them.
bool ChangesScreen(EventKind kind);

// One thing that happened, for recordings and tests: its kind, `t` the machine's time in
// seconds, and the fields carry its details. Texts are UTF-8.
struct Event {
  using Value = std::variant<std::int64_t, double, bool, std::string, std::vector<std::string>>;
  double t = 0;
  EventKind kind = EventKind::Text;
  std::vector<std::pair<std::string, Value>> fields;

  const Value* field(const std::string& name) const {
    for (const auto& [k, v] : fields)
      if (k == name) return &v;
    return nullptr;
  }
  std::string_view name() const { return EventName(kind); }
  std::int64_t integer(const std::string& name) const {
    const Value* v = field(name);
    return v && std::holds_alternative<std::int64_t>(*v) ? std::get<std::int64_t>(*v) : 0;
  }
  double number(const std::string& name) const {
    const Value* v = field(name);
    if (!v) return 0;
    if (std::holds_alternative<double>(*v)) return std::get<double>(*v);
    if (std::holds_alternative<std::int64_t>(*v)) return double(std::get<std::int64_t>(*v));
    return 0;
  }
  std::string text(const std::string& name) const {
    const Value* v = field(name);
    return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : std::string();
  }
};

// The event as one line of JSON: {"t":1.234,"ev":"text","row":1,...}
std::string toJson(const Event& e);

}  // namespace runtime
