#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace runtime {

// One thing that happened, for recordings and tests: `ev` names it ("mode", "cls", "text",
// "box", "palette", "picture", "tone", "rest", "key", "command", "error", "exit"), `t` is the
// machine's time in seconds, and the fields carry its details. Texts are UTF-8.
struct Event {
  using Value = std::variant<std::int64_t, double, bool, std::string, std::vector<std::string>>;
  double t = 0;
  std::string ev;
  std::vector<std::pair<std::string, Value>> fields;

  const Value* field(const std::string& name) const {
    for (const auto& [k, v] : fields)
      if (k == name) return &v;
    return nullptr;
  }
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
