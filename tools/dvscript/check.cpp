#include "dvscript/check.h"

#include <optional>

#include "dialogue/dialogue.h"
#include "dvscript/codec.h"
#include "pc/cp437.h"
#include "runtime/errors.h"
#include "script/rules.h"
#include "script/script.h"

namespace dvscript {

namespace {

constexpr const char* kInputPastEnd = runtime::kInputPastEndOfFileMessage;
constexpr const char* kIllegalFunctionCall = runtime::kIllegalFunctionCallMessage;

// A text of the script in quotation marks, as UTF-8 for the terminal.
std::string inQuotes(std::string_view text) {
  return "\"" + pc::cp437ToUtf8(text) + "\"";
}

// The characters of a set in words: "<, > or |".
std::string oneOf(std::string_view characters) {
  std::string out;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (i > 0) out += i + 1 == characters.size() ? " or " : ", ";
    out += characters[i];
  }
  return out;
}

// The longest word the time of day's placeholder can stand for.
std::string_view longestTimeOfDayWord() {
  std::string_view longest;
  for (std::string_view word : script::kTimeOfDayWords)
    if (word.size() > longest.size()) longest = word;
  return longest;
}

class Walk {
 public:
  explicit Walk(std::string_view bytes) : stored_(splitStoredLines(bytes)) {
    result_.lineCount = static_cast<int>(stored_.size());
    checkLineEnds(bytes);
  }

  CheckResult run() {
    walk();
    return std::move(result_);
  }

 private:
  // The lines are read in the show's order, and what the show does with each is checked at the
  // moment the show does it: a line shown after a later line is read can only fail after that
  // read, so the first error the show meets decides the ending.
  void walk() {
    const auto name = readPlain("the companion's name");
    if (!name) return;
    companionName_ = *name;
    const auto subtitle = readPlain("the subtitle");
    if (!subtitle) return;
    const int subtitleLine = lastLine();
    // The title screen shows the subtitle once the voice flag has been read too.
    const bool flagRead = readVoiceFlag();
    subtitleShown(*subtitle, subtitleLine);
    if (!flagRead) return;
    const auto intro = readNarration("the introductory narration");
    if (!intro) return;
    narrationShown(*intro);

    for (int turn = 1;; ++turn) {
      result_.turns = turn;
      const std::string t = "turn " + std::to_string(turn) + "'s ";
      if (!readPlain(t + "first picture line")) return;
      if (!readPlain(t + "second picture line")) return;
      const auto narration = readNarration(t + "narration");
      if (!narration) return;
      // Turn 1 is the turn in which the user types a name; every later one reads a user line,
      // and only then plays or shows the turn's narration.
      std::optional<std::string> said;
      if (turn > 1) said = readPlain(t + "user line");
      narrationShown(*narration);
      if (turn > 1) {
        if (!said) return;
        if (script::isFarewell(*said)) {
          end(Ending::Farewell, lastLine(), "",
              "The show ends with the farewell " + inQuotes(*said) + " on line " +
                  std::to_string(lastLine()) + " (turn " + std::to_string(turn) + ").");
          unreadAfter(lastLine());
          return;
        }
        // The concealment screen: no reply is read, the companion's line is shown again.
        if (script::isHide(*said)) continue;
      }
      const auto reply = readPlain(t + "reply");
      if (!reply) return;
      if (const int word = replyOverflowWord(companionName_, *reply))
        find(lastLine(), t + "reply needs more than the " + std::to_string(script::kReplyRows) +
                             " rows of the companion's lines (with a user name of " +
                             std::to_string(kAssumedNameLength) + " characters): word " +
                             std::to_string(word) + " and those after it are not shown");
    }
  }

  // A narration line as read, to be checked when the show plays or shows it.
  struct Narration {
    std::string what;
    int line = 0;
    std::string text;
  };

  void subtitleShown(const std::string& subtitle, int line) {
    if (subtitle.size() > std::size_t(kLongestSubtitle))
      displayStop(line, "the subtitle is " + std::to_string(subtitle.size()) +
                            " characters long, over the " + std::to_string(kLongestSubtitle) +
                            " the title screen can centre");
  }

  // A voiced narration is skipped, or handed to the narrator on a command line; otherwise the
  // caption is centred on the screen.
  void narrationShown(const Narration& n) {
    if (result_.voiced) {
      if (script::holdsRedirection(n.text))
        find(n.line, n.what + " names a voice file holding " +
                         oneOf(script::kRedirectionCharacters) + ": that narration is skipped");
      else if (script::holdsCodeZero(n.text))
        find(n.line, n.what +
                         " names a voice file holding character code 0, which no "
                         "program's argument can carry: that narration is skipped");
      else if (n.text.size() > std::size_t(kLongestVoiceFile))
        displayStop(n.line, n.what + " names a voice file of " + std::to_string(n.text.size()) +
                                " characters, over the " + std::to_string(kLongestVoiceFile) +
                                " a narrator's command line can hold");
    } else if (n.text.size() > std::size_t(kLongestCaption)) {
      displayStop(n.line, n.what + " is a caption of " + std::to_string(n.text.size()) +
                              " characters, over the " + std::to_string(kLongestCaption) +
                              " the screen can centre");
    }
  }

  int lastLine() const { return static_cast<int>(next_); }

  void find(int line, std::string message) {
    result_.findings.push_back({line, std::move(message)});
  }

  // The first thing that ends the show decides its ending; later findings are still listed.
  void end(Ending how, int line, const std::string& error, const std::string& summary) {
    if (ended_) return;
    ended_ = true;
    result_.ending = how;
    result_.endLine = line;
    result_.endError = error;
    result_.endSummary = summary;
  }

  // A line that makes a screen position fail: the show stops with "Illegal function call"
  // there. The walk goes on, as if the line were mended, to find what else needs mending.
  void displayStop(int line, const std::string& why) {
    find(line, why + ": the show stops there with " + inQuotes(kIllegalFunctionCall));
    end(Ending::Stop, line, kIllegalFunctionCall,
        std::string("The show stops with ") + inQuotes(kIllegalFunctionCall) + " at line " +
            std::to_string(line) + ".");
  }

  void pastEnd(const std::string& what) {
    const int line = lastLine() + 1;
    end(Ending::Stop, line, kInputPastEnd,
        std::string("The show stops with ") + inQuotes(kInputPastEnd) + " reading " + what +
            " (line " + std::to_string(line) + ", after the last line).");
  }

  // An unguarded read: the end of the file or an undecodable character stops the show.
  std::optional<std::string> readPlain(const std::string& what) {
    if (next_ >= stored_.size()) {
      pastEnd(what);
      return std::nullopt;
    }
    const std::string& line = stored_[next_++];
    if (const int column = undecodableColumn(line)) {
      find(lastLine(), what + " cannot be decoded at column " + std::to_string(column));
      end(Ending::Stop, lastLine(), kIllegalFunctionCall,
          std::string("The show stops with ") + inQuotes(kIllegalFunctionCall) + " decoding " +
              what + " on line " + std::to_string(lastLine()) + ".");
      return std::nullopt;
    }
    return script::DecodeLine(line);
  }

  // Only the voice flag line's first character is read; the rest is never decoded.
  bool readVoiceFlag() {
    if (next_ >= stored_.size()) {
      pastEnd("the voice flag");
      return false;
    }
    const std::string first = stored_[next_++].substr(0, 1);
    if (undecodableColumn(first)) {
      find(lastLine(), "the voice flag cannot be decoded at column 1");
      end(Ending::Stop, lastLine(), kIllegalFunctionCall,
          std::string("The show stops with ") + inQuotes(kIllegalFunctionCall) +
              " decoding the voice flag on line " + std::to_string(lastLine()) + ".");
      return false;
    }
    result_.voiced = script::DecodeLine(first) == "V";
    return true;
  }

  // A guarded read: running out of script or an undecodable character ends the show cleanly
  // here, with its closing screens.
  std::optional<Narration> readNarration(const std::string& what) {
    if (next_ >= stored_.size()) {
      end(Ending::CleanEnd, lastLine() + 1, "",
          "The show ends cleanly at " + what + ": the script ends after line " +
              std::to_string(lastLine()) + ".");
      return std::nullopt;
    }
    const std::string& line = stored_[next_++];
    if (const int column = undecodableColumn(line)) {
      find(lastLine(), what + " cannot be decoded at column " + std::to_string(column) +
                           ": the show ends there as if the script ended");
      end(Ending::CleanEnd, lastLine(), "",
          "The show ends at " + what + " on line " + std::to_string(lastLine()) +
              ", which cannot be decoded.");
      unreadAfter(lastLine());
      return std::nullopt;
    }
    return Narration{what, lastLine(), script::DecodeLine(line)};
  }

  void unreadAfter(int line) {
    if (std::size_t(line) >= stored_.size()) return;
    const int first = line + 1;
    const int last = static_cast<int>(stored_.size());
    find(first, (first == last
                     ? "line " + std::to_string(first) + " comes"
                     : "lines " + std::to_string(first) + " to " + std::to_string(last) + " come") +
                    " after the end of the show and " + (first == last ? "is" : "are") +
                    " never read");
  }

  // What the show's line reading makes of the file's bytes, beyond the lines themselves.
  void checkLineEnds(std::string_view bytes) {
    const std::size_t eof = bytes.find('\x1A');
    const std::string_view read = bytes.substr(0, eof);
    int line = 1;
    int column = 1;
    int bareLineFeeds = 0;
    int firstLine = 0;
    int firstColumn = 0;
    for (std::size_t i = 0; i < read.size(); ++i) {
      if (read[i] == '\r') {
        ++line;
        column = 1;
        if (i + 1 < read.size() && read[i + 1] == '\n') ++i;
        continue;
      }
      if (read[i] == '\n') {
        if (bareLineFeeds++ == 0) firstLine = line, firstColumn = column;
      }
      ++column;
    }
    if (bareLineFeeds > 0)
      find(firstLine, "the file holds " + std::to_string(bareLineFeeds) + " line feed" +
                          (bareLineFeeds == 1 ? "" : "s") +
                          " without a carriage return (the first at column " +
                          std::to_string(firstColumn) +
                          "): the show reads only a carriage return as a line end, so a file "
                          "written with Unix line ends is one long line to it");
    if (eof != std::string_view::npos && eof + 1 < bytes.size())
      find(line, "character code 26 at column " + std::to_string(column) +
                     " ends the file for the show: the " + std::to_string(bytes.size() - eof - 1) +
                     " bytes after it are never read");
  }

  std::vector<std::string> stored_;
  std::size_t next_ = 0;
  std::string companionName_;
  bool ended_ = false;
  CheckResult result_;
};

}  // namespace

CheckResult checkScript(std::string_view bytes) {
  return Walk(bytes).run();
}

int replyOverflowWord(std::string_view companionName, std::string_view reply) {
  std::vector<std::string> words;
  const int count = dialogue::SplitWords(std::string(reply), words, script::kReplyMostWords);
  const std::string name = dialogue::TrimText(std::string(companionName));
  const std::string assumedName(kAssumedNameLength, 'N');
  // Rows from 1 for the name row; the cursor is followed as the console moves it, since a
  // unit too long for the rest of its row is moved on to the next one.
  const int lastRow = script::kReplyRows;
  int row = 1;
  script::GridPosition cursor =
      script::writtenAt({row, script::kDialogueColumn}, int(name.size())).after;
  cursor = script::writtenAt(cursor, int(script::kNameArrow.size())).after;
  script::ReplyRunning running(name.size());
  for (int n = 0; n < count; ++n) {
    const script::ReplyWord word = script::splitMark(words[std::size_t(n)]);
    const std::string shown = script::fillPlaceholder(word.word, assumedName, longestTimeOfDayWord);
    const int length = int(script::replyUnit(word, shown).size());
    const bool wraps = running.nextUnitWraps(std::size_t(length));
    const script::GridPosition at =
        wraps ? script::GridPosition{row + 1, script::kReplyContinuationColumn} : cursor;
    const script::Written written = script::writtenAt(at, length);
    if (written.lastRow > lastRow) return n + 1;
    if (wraps) ++row;
    cursor = written.after;
  }
  return 0;
}

std::string formatReport(const CheckResult& result, const std::string& fileName) {
  std::string out = fileName + ": " + std::to_string(result.lineCount) + " line" +
                    (result.lineCount == 1 ? "" : "s") + ", " +
                    (result.voiced ? "voiced" : "not voiced (captions)") + ", " +
                    std::to_string(result.turns) + " turn" + (result.turns == 1 ? "" : "s") + "\n";
  for (const auto& f : result.findings) {
    if (f.line > 0) out += "line " + std::to_string(f.line) + ": ";
    out += f.message + "\n";
  }
  out += result.endSummary + "\n";
  if (result.clean()) out += "No problems found.\n";
  return out;
}

}  // namespace dvscript
