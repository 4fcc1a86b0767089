#pragma once
// Walks a stored script the way the show reads it and reports how the show will end and every
// line it cannot show.
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"
#include "script/rules.h"

namespace dvscript {

// How the show will end.
enum class Ending {
  Farewell,  // a user line reading bye, good bye or good-bye (any letter case)
  CleanEnd,  // the script runs out (or cannot be decoded) at a narration line
  Stop,      // a run-time error report: the show stops without its closing screens
};

// A line the show cannot show as meant. `line` is the stored line's number from 1, 0 for the
// file as a whole.
struct Finding {
  int line = 0;
  std::string message;
};

struct CheckResult {
  int lineCount = 0;  // lines as the show reads them
  bool voiced = false;
  int turns = 0;  // conversation turns the show begins
  Ending ending = Ending::Stop;
  int endLine = 0;         // the line at which the show ends (a missing one: one past the last)
  std::string endError;    // for Stop: the error's message, e.g. "Input past end of file"
  std::string endSummary;  // a sentence saying how and where the show ends
  std::vector<Finding> findings;

  // The show ends by a farewell or a clean end and nothing was found.
  bool clean() const { return ending != Ending::Stop && findings.empty(); }
};

// The most characters the show can centre: the subtitle, a narration caption; and the longest
// voice file name a narrator's command line can hold.
inline constexpr int kLongestSubtitle = script::longestCentred(script::kSubtitleCentre);
inline constexpr int kLongestCaption = script::longestCentred(script::kCaptionCentre);
inline constexpr int kLongestVoiceFile =
    int(runtime::Runtime::kLongestCommand - script::kNarratorCommand.size());
// The user's name assumed when a reply is laid out (the name is typed during the show).
inline constexpr int kAssumedNameLength = 8;

CheckResult checkScript(std::string_view bytes);

// The number (from 1) of the first word of `reply` that the companion's line cannot show
// because it would wrap below the last dialogue row, or 0 when the whole reply fits. Words
// are laid out as the show lays them out after the companion's name: "%1" taken as a name of
// kAssumedNameLength characters, "%2" as its longest word, "afternoon".
int replyOverflowWord(std::string_view companionName, std::string_view reply);

// The report `check` prints for the file `fileName`.
std::string formatReport(const CheckResult& result, const std::string& fileName);

}  // namespace dvscript
