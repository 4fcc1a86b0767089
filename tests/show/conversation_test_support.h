#pragma once
// Small scripts and key files for whole-show runs of the conversation.
#include <algorithm>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "support/support.h"

namespace convtest {

using Lines = std::vector<std::string>;

// The header (companion, subtitle, voice flag) and the introductory narration.
inline Lines header(const std::string& voiceFlag = "N") {
  return {"Darlivette", "Demo", voiceFlag, "Welcome to the show"};
}

// The first turn: its two picture lines, its narration line and the reply read after the name.
inline Lines firstTurn(const std::string& narration, const std::string& reply) {
  return {"AB", "CD", narration, reply};
}

// A later turn: pictures, narration, the user's line and the reply.
inline Lines turn(const std::string& narration, const std::string& user, const std::string& reply) {
  return {"AB", "CD", narration, user, reply};
}

// A last turn that ends with a farewell (no reply is read after it).
inline Lines lastTurn(const std::string& narration, const std::string& user = "bye") {
  return {"AB", "CD", narration, user};
}

inline Lines join(const std::vector<Lines>& parts) {
  Lines out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Continues every closing page.
inline std::string closingKeys() {
  std::string keys;
  for (int i = 0; i < 4; ++i) keys += "on \"Press ENTER to continue\" +0.5 \\r\n";
  return keys;
}

inline int countOf(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// Tones of the typing click.
inline int clicks(const dvtest::RunResult& r) {
  const auto tones = r.eventsNamed("tone");
  return int(std::count_if(tones.begin(), tones.end(),
                           [](const runtime::Event& e) { return e.number("hz") == 37; }));
}

// The first text event whose text is exactly `text`, or null.
inline const runtime::Event* firstText(const std::vector<runtime::Event>& events,
                                       const std::string& text, size_t from = 0) {
  for (size_t i = from; i < events.size(); ++i)
    if (events[i].kind == runtime::EventKind::Text && events[i].text("text") == text)
      return &events[i];
  return nullptr;
}

// The page a viewer saw that holds `piece` (the last such page), or "".
inline std::string pageWith(const dvtest::RunResult& r, const std::string& piece) {
  for (auto it = r.screens.rbegin(); it != r.screens.rend(); ++it)
    if (it->find(piece) != std::string::npos) return *it;
  return {};
}

// Row `row` (from 1) of a page, without its trailing blanks.
inline std::string pageRow(const std::string& page, int row) {
  size_t start = 0;
  for (int i = 1; i < row; ++i) {
    start = page.find('\n', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  std::string line = page.substr(start, page.find('\n', start) - start);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Columns 5 to 76 of row `row` of a page (the part the conversation blanks and writes),
// without trailing blanks; characters outside ASCII read as "?".
inline std::string dialogueColumns(const std::string& page, int row) {
  const std::string utf8 = pageRow(page, row);
  std::string cells;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t ch = 0;
    pc::nextUtf8(utf8, i, ch);
    cells += ch < 0x80 ? char(ch) : '?';
  }
  if (cells.size() <= 4) return {};
  std::string part = cells.substr(4, 72);
  while (!part.empty() && part.back() == ' ') part.pop_back();
  return part;
}

}  // namespace convtest
