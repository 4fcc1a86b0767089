#pragma once
// dialogue/: the conversation's words: splitting a reply into words (SplitWords), composing
// the reply on screen (ComposeReply), typing a scripted line (TypeScriptedLine), the pauses
// (WaitSeconds) and trimming (TrimText).
#include <vector>

#include "state/state.h"

namespace dialogue {

using runtime::Text;

// Blanks (code 32 only) off both ends.
Text TrimText(const Text& text);
// Polls SecondsSinceMidnight until `seconds` have passed (counting across midnight).
void WaitSeconds(show::Show& s, float seconds);
// Reads the user's next line from the script and types it out letter by letter, a 37 Hz click
// and a random pause after each; returns the decoded line, untrimmed.
Text TypeScriptedLine(show::Show& s);
// Splits `line` into words (quote-aware); stores at most maxWords of them in `words` (which it
// resizes to hold them, word 1 at index 0) and returns how many it stored (at least 1). The
// character right after a closing quote is never shown; `skipped`, when given, receives the
// 1-based positions of those characters that the line holds.
int SplitWords(const Text& line, std::vector<Text>& words, int maxWords,
               std::vector<std::size_t>* skipped = nullptr);
// Shows ReplyText word by word after the companion's name and rebuilds ReplyText from the
// units shown.
void ComposeReply(show::Show& s);

}  // namespace dialogue
