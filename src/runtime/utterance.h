#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace runtime {

// What kind of thing the program says. The names (UtteranceName) are "title", "subtitle",
// "caption", "narration", "reply", "user", "name-prompt", "hide-prompt", "numbers", "page",
// "error".
enum class UtteranceKind {
  Title,       // a line of the title screen
  Subtitle,    // the bracketed subtitle of the title screen
  Caption,     // a text under a picture, or a narration shown instead of spoken
  Narration,   // a voice file played, with its words when the show has them
  Reply,       // the companion's line, as the composer showed it
  User,        // the user's line: the name typed, a scripted line, the line under the table
  NamePrompt,  // the show waits for the user to type a name
  HidePrompt,  // the show waits for a line under the table of numbers
  Numbers,     // the table of numbers that conceals the show
  Page,        // a closing page's text
  Error,       // the run-time error report
};

std::string_view UtteranceName(UtteranceKind kind);

// One thing the program says, as a transcript, captions or a screen reader want it: apart from
// the screen's events, and never changing what the screen shows or when. Texts are UTF-8; a text
// of several lines has them separated by '\n'.
struct Utterance {
  int number = 0;  // from 1, in the order the utterances start
  UtteranceKind kind = UtteranceKind::Caption;
  std::string speaker;        // who says it (the companion, the user), empty for the show itself
  std::string text;           // what is said; what is known of it while it is still going on
  std::string voiceFile;      // a narration's voice file
  double start = 0;           // machine time, in seconds since the start
  std::optional<double> end;  // once it is complete
};

// Who says what, as a transcript or a caption shows it: "Darlivette: Good evening, Alex!",
// "Narrator: " and a narration's words (its voice file in brackets when it has none), the
// subtitle in its brackets, the show's other texts as they are.
std::string SaidLine(const Utterance& u);

}  // namespace runtime
