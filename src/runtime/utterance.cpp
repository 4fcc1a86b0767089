// What the program says, told to the host as utterances beside the screen's events. Nothing
// here writes to the screen, moves the clock or counts as a service call, so a run with
// utterances is tick for tick the run without them.
#include "runtime/utterance.h"

#include "pc/cp437.h"
#include "runtime/runtime.h"

namespace runtime {

namespace {

// A text of the program as an utterance says it: code page 437 as UTF-8, except the line feeds
// between its lines, which stay line feeds (the screen would show code 10 as a pictograph).
std::string spoken(const Text& text) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != Text::npos; from = at + 1) {
    pc::appendCp437AsUtf8(out, std::string_view(text).substr(from, at - from));
    out += '\n';
  }
  pc::appendCp437AsUtf8(out, std::string_view(text).substr(from));
  return out;
}

}  // namespace

std::string_view UtteranceName(UtteranceKind kind) {
  switch (kind) {
    case UtteranceKind::Title:
      return "title";
    case UtteranceKind::Subtitle:
      return "subtitle";
    case UtteranceKind::Caption:
      return "caption";
    case UtteranceKind::Narration:
      return "narration";
    case UtteranceKind::Reply:
      return "reply";
    case UtteranceKind::User:
      return "user";
    case UtteranceKind::NamePrompt:
      return "name-prompt";
    case UtteranceKind::HidePrompt:
      return "hide-prompt";
    case UtteranceKind::Numbers:
      return "numbers";
    case UtteranceKind::Page:
      return "page";
    case UtteranceKind::Error:
      return "error";
  }
  return "caption";
}

std::string SaidLine(const Utterance& u) {
  switch (u.kind) {
    case UtteranceKind::Reply:
    case UtteranceKind::User:
      return u.speaker.empty() ? u.text : u.speaker + ": " + u.text;
    case UtteranceKind::Narration:
      return "Narrator: " + (u.text.empty() ? "(" + u.voiceFile + ")" : u.text);
    case UtteranceKind::Subtitle:
      return "(" + u.text + ")";
    default:
      return u.text;
  }
}

int Runtime::beginUtterance(UtteranceKind kind, const Text& speaker, const Text& text) {
  Utterance u;
  u.kind = kind;
  u.speaker = spoken(speaker);
  u.text = spoken(text);
  return startUtterance(std::move(u));
}

int Runtime::beginNarration(const Text& voiceFile, const std::string& words) {
  Utterance u;
  u.kind = UtteranceKind::Narration;
  u.voiceFile = spoken(voiceFile);
  u.text = words;
  return startUtterance(std::move(u));
}

int Runtime::startUtterance(Utterance u) {
  u.number = ++utterances_;
  u.start = now();
  const int number = u.number;
  host_.onUtterance(*this, u);
  openUtterances_.emplace(number, std::move(u));
  return number;
}

void Runtime::endUtterance(int number, const std::optional<Text>& text) {
  const auto it = openUtterances_.find(number);
  if (it == openUtterances_.end()) return;
  Utterance u = std::move(it->second);
  openUtterances_.erase(it);
  if (text) u.text = spoken(*text);
  u.end = now();
  host_.onUtterance(*this, u);
  // A reader is given as long as they want on each line of the conversation and each page.
  const bool aLine = u.kind == UtteranceKind::Reply || u.kind == UtteranceKind::Caption ||
                     u.kind == UtteranceKind::Page;
  if (options_.step && aLine) host_.awaitGoOn(*this);
}

void Runtime::utter(UtteranceKind kind, const Text& text, const Text& speaker) {
  endUtterance(beginUtterance(kind, speaker, text));
}

}  // namespace runtime
