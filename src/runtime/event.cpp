/*
 * Turns one event into a single-line JSON object and classifies event kinds. toJson writes the
 * time and the kind's name first, then visits each field's value with ValueWriter, which picks the
 * JSON form by the value's type. The helpers all append to the one string toJson owns, so the text
 * comes out strictly in call order.
 */
#include "runtime/event.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace runtime {

namespace {

void appendString(std::string& out, const std::string& text) {
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}

// A real number with up to `decimals` decimals, trailing zeros dropped; JSON has no
// infinities, so those (and NaN) become null.
void appendNumber(std::string& out, double value, int decimals, bool trim) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  // snprintf returns the length it needed, so 1e60 with six decimals (68 characters) does not fit
  // and takes this way out.
  if (n <= 0 || n >= int(sizeof buf)) {
    std::snprintf(buf, sizeof buf, "%.17g", value);  // too large to write out: C's own form
    out += buf;
    return;
  }
  // Only zeros after a point may go: 2.500000 becomes 2.5 and 3.000000 becomes 3, while a plain
  // 100 must stay whole.
  if (trim && std::strchr(buf, '.')) {
    while (n > 0 && buf[n - 1] == '0') --n;
    if (n > 0 && buf[n - 1] == '.') --n;
  }
  const std::string_view text(buf, std::size_t(n));
  // A tiny negative such as -0.0000001 rounds and trims to "-0", written as 0.
  out += text == "-0" ? std::string_view("0") : text;
}

struct ValueWriter {
  std::string& out;
  void operator()(std::int64_t v) const { out += std::to_string(v); }
  void operator()(double v) const { appendNumber(out, v, 6, true); }
  void operator()(bool v) const { out += v ? "true" : "false"; }
  void operator()(const std::string& v) const { appendString(out, v); }
  void operator()(const std::vector<std::string>& v) const {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      appendString(out, v[i]);
    }
    out += ']';
  }
};

}  // namespace

std::string_view EventName(EventKind kind) {
  switch (kind) {
    case EventKind::Mode:
      return "mode";
    case EventKind::Cls:
      return "cls";
    case EventKind::Text:
      return "text";
    case EventKind::Box:
      return "box";
    case EventKind::Palette:
      return "palette";
    case EventKind::Picture:
      return "picture";
    case EventKind::Tone:
      return "tone";
    case EventKind::Rest:
      return "rest";
    case EventKind::Key:
      return "key";
    case EventKind::Command:
      return "command";
    case EventKind::Error:
      return "error";
    case EventKind::Exit:
      return "exit";
    case EventKind::Pause:
      return "pause";
  }
  return "?";
}

// Works by exclusion: a kind added later counts as changing the screen until it is listed here.
bool ChangesScreen(EventKind kind) {
  return kind != EventKind::Tone && kind != EventKind::Rest && kind != EventKind::Key &&
         kind != EventKind::Pause;
}

std::string toJson(const Event& e) {
  std::string out = "{\"t\":";
  // Untrimmed, so the time keeps three decimals: 1.5 is written 1.500.
  appendNumber(out, e.t, 3, false);
  out += ",\"ev\":";
  out += '"';
  out += EventName(e.kind);  // names are plain letters: nothing to escape
  out += '"';
  for (const auto& [name, value] : e.fields) {
    out += ',';
    appendString(out, name);
    out += ':';
    std::visit(ValueWriter{out}, value);
  }
  out += '}';
  return out;
}

}  // namespace runtime
