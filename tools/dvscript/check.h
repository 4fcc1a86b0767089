#pragma once
// tools/dvscript/: the script authoring tool: storing and reading the script file (codec.h),
// whole files (files.h) and the check that walks a script the way the show reads it, with the
// show's own rules (script/rules.h).
//
// Walks a stored script the way the show reads it and reports how the show will end and every
// line it cannot show.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/colours.h"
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
// A warning is something the show shows otherwise than the author likely meant; it does not
// stop the show and does not make the check fail. A hint is less: the show runs as meant, but
// could say more (a voice file without its words). `column` counts from 1, 0 when the whole
// line is meant.
struct Finding {
  int line = 0;
  std::string message;
  int column = 0;
  bool warning = false;
  bool hint = false;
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

  std::string form;  // how the file was read: empty, or a sentence saying plain or stored

  // The show ends by a farewell or a clean end and nothing but warnings was found.
  bool clean() const {
    if (ending == Ending::Stop) return false;
    for (const Finding& f : findings)
      if (!f.warning && !f.hint) return false;
    return true;
  }
};

// A script file is either plain text (as `encode` reads it) or stored (as the show reads it).
enum class ScriptForm { Plain, Stored };
// Plain when script::isPlainScript says so; any other is stored.
ScriptForm detectForm(std::string_view bytes);

// What the library tells about one picture, as the show's kit finds it by name.
struct PictureFacts {
  std::int16_t status = 0;  // the kit's status for the lookup: 0 found
  int width = 0, height = 0;
  std::array<pc::Rgb, 16> palette{};
  bool cga = false;  // a four-colour CGA picture: its palette's bytes name CGA colours
};
using PictureLookup = std::function<PictureFacts(const std::string& name)>;
// Looks pictures up in the library file `library` with the kit's own lookup.
PictureLookup libraryLookup(const std::filesystem::path& library);

struct CheckOptions {
  PictureLookup pictures;   // none: picture names are not checked
  std::string libraryName;  // for the messages
  // The show folder, where a voiced show's voice files have their words (NAME.txt beside
  // NAME.vox); none: the words are not looked for.
  std::optional<std::filesystem::path> showFolder;
  // The number a message gives a stored line (numbered from 1; one past the last for the line
  // the show would read after it), when it is said otherwise: the project build says the line
  // of its show.txt. None: the stored line's own number.
  std::function<int(int)> lineNumber;
};

// The most characters the show can centre: the subtitle, a narration caption; and the longest
// voice file name a narrator's command line can hold.
inline constexpr int kLongestSubtitle = script::longestCentred(script::kSubtitleCentre);
inline constexpr int kLongestCaption = script::longestCentred(script::kCaptionCentre);
inline constexpr int kLongestVoiceFile =
    int(runtime::Runtime::kLongestCommand - script::kNarratorCommand.size());
// The user's name assumed when a reply is laid out (the name is typed during the show).
inline constexpr int kAssumedNameLength = 8;

// Checks a stored script.
CheckResult checkScript(std::string_view bytes, const CheckOptions& options = {});
// Checks a script file in either form (detectForm, unless `form` says which). A plain file
// is stored line by line as `encode` stores it; a line that cannot be stored is reported with
// its column, and its storable start is checked on. Text that is not a plain script at all
// (not UTF-8, a tab) throws ScriptError.
CheckResult checkScriptFile(std::string_view bytes, const CheckOptions& options = {},
                            std::optional<ScriptForm> form = std::nullopt);

// The number (from 1) of the first word of `reply` that the companion's line cannot show
// because it would wrap below the last dialogue row, or 0 when the whole reply fits. Words
// are laid out as the show lays them out after the companion's name: "%1" taken as a name of
// kAssumedNameLength characters, "%2" as its longest word, "afternoon".
int replyOverflowWord(std::string_view companionName, std::string_view reply);

// How many words `reply` holds when none is left out (two blanks in a row make an empty word
// between them), and the column (from 1) where the first word past the most the companion's
// line shows (script::kReplyMostWords) begins: 0 when there is none.
struct ReplyWordCount {
  int words = 0;
  int firstUnshownColumn = 0;
};
ReplyWordCount countReplyWords(std::string_view reply);

// The report `check` prints for the file `fileName`.
std::string formatReport(const CheckResult& result, const std::string& fileName);

}  // namespace dvscript
