#pragma once
// What the show makes of its script's lines, beyond decoding them: the words of the user's line
// that end or conceal the show, the voice file names that are never narrated, the screen limits
// of the title and the captions, and how the companion's reply is laid out word by word. The show
// follows these rules and `dvscript check` predicts the show's run with the very same ones, so
// the two cannot drift apart. Plain functions over strings: nothing here needs the module state
// or the run-time services.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "pc/video.h"

namespace script {

// ---- The user's line -------------------------------------------------------------------------

// Upper case as the show compares the user's line: only the letters a to z change.
inline std::string upperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A user's line that says good-bye ends the show: bye, good bye or good-bye, in any letter case.
inline bool isFarewell(const std::string& said) {
  const std::string upper = upperCase(said);
  return upper == "BYE" || upper == "GOOD BYE" || upper == "GOOD-BYE";
}

// A user's line reading hide (in any letter case) calls up the concealment screen; no reply is
// read for that turn.
inline bool isHide(const std::string& said) {
  return upperCase(said) == "HIDE";
}

// ---- Narration -------------------------------------------------------------------------------

// The narrator is started as this program name followed by the voice file's name.
inline constexpr std::string_view kNarratorCommand = "Narrator ";
// The narrator's program name alone.
inline constexpr std::string_view kNarratorProgram =
    kNarratorCommand.substr(0, kNarratorCommand.size() - 1);
// A voice file name holding one of these characters (a redirection or a pipe) is never handed
// to the narrator: that narration is skipped.
inline constexpr std::string_view kRedirectionCharacters = "<>|";

inline bool holdsRedirection(std::string_view voiceFile) {
  return voiceFile.find_first_of(kRedirectionCharacters) != std::string_view::npos;
}
// Nor is one holding character code 0: no argument of a program can carry that byte.
inline bool holdsCodeZero(std::string_view voiceFile) {
  return voiceFile.find('\0') != std::string_view::npos;
}
// Whether the narration of `voiceFile` is skipped, for either reason, before any command line
// is made of it.
inline bool isSkippedNarration(std::string_view voiceFile) {
  return holdsRedirection(voiceFile) || holdsCodeZero(voiceFile);
}

// ---- Centred texts ---------------------------------------------------------------------------

// The columns the subtitle (its brackets not counted) and the narration captions are centred
// on.
inline constexpr int kSubtitleCentre = 38;
inline constexpr int kCaptionCentre = 39;

// The start column of a text of `length` characters centred on `centre`: centre − length \ 2.
inline constexpr int centredColumn(std::size_t length, int centre) {
  return centre - static_cast<int>(length / 2);
}
// The longest text that centres on `centre` without starting left of column 1 (a position
// there is an "Illegal function call").
inline constexpr int longestCentred(int centre) {
  return 2 * centre - 1;
}

// ---- Writing on the text grid ----------------------------------------------------------------

inline constexpr int kGridColumns = pc::VideoAdapter::kColumns;

// A cursor position on the text grid, from 1. The column is one past the last when the row is
// full: the next character goes to the start of the next row.
struct GridPosition {
  int row = 1;
  int column = 1;
};

// What writing a text of `length` characters at `at` does, as the console writes it: a text
// longer than the rest of the row starts a new row first (unless at column 1), and the text
// wraps after the last column.
struct Written {
  int lastRow = 0;     // the last row the text touches
  GridPosition after;  // where the cursor stands after it
};
inline Written writtenAt(GridPosition at, int length) {
  if (length <= 0) return {at.row, at};
  if (at.column != 1 && length > kGridColumns - at.column + 1) at = {at.row + 1, 1};
  const int lastCell = at.column - 1 + length - 1;  // from 0, counted on from the row's start
  const int lastRow = at.row + lastCell / kGridColumns;
  return {lastRow, {lastRow, lastCell % kGridColumns + 2}};
}

// ---- Picture lines ---------------------------------------------------------------------------

// Every picture comes from this library in the show's folder; a picture line names a picture
// without its suffix, which the picture step appends.
inline constexpr std::string_view kLibraryName = "DemoLib.pcl";
inline constexpr std::string_view kPictureSuffix = ".PCX";

// A stored script never holds a blank or a line feed: every plain character has a code of at
// least 32, and its position (at least 1) is added to it; lines end with CR LF. So a file
// holding a blank, or a line feed without a carriage return before it, is a plain script, which
// the show cannot read.
inline bool isPlainScript(std::string_view bytes) {
  if (bytes.find(' ') != std::string_view::npos) return true;
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos;
       at = bytes.find('\n', at + 1))
    if (at == 0 || bytes[at - 1] != '\r') return true;
  return false;
}

// The gallery shows these three pictures, k = 1 to 3, whatever the script says.
inline constexpr int kGalleryPictures = 3;
inline std::string galleryPicture(int k) {
  return "HEARTFC" + std::to_string(k) + ".pcx";
}

// The 8th character of a full picture name (empty for shorter names) decides its kind: an
// empty one, "U" or "S" is a portrait, any other a landscape; "L", or a name beginning with
// "Face", is a face, after which a portrait clears the screen. All exact and case-sensitive.
inline std::string eighthCharacter(const std::string& name) {
  return name.size() >= 8 ? name.substr(7, 1) : std::string();
}
inline bool isPortraitKind(const std::string& name) {
  const std::string c8 = eighthCharacter(name);
  return c8.empty() || c8 == "U" || c8 == "S";
}
inline bool isFaceKind(const std::string& name) {
  return eighthCharacter(name) == "L" || name.rfind("Face", 0) == 0;
}

// A full picture name's kind in words, with what in the name makes it so: the words a size
// warning gives, since a name that makes the wrong kind is fixed by renaming.
inline std::string kindInWords(const std::string& name) {
  const std::string stem = name.substr(0, name.find('.'));
  if (!isPortraitKind(name))
    return "a landscape (by its name: a portrait's name is 8 characters ending in U or S, or at "
           "most 3)";
  if (stem.size() <= 3)
    return "a portrait (by its name: a name of 1 to 3 characters is a portrait; give a landscape "
           "4 to 7)";
  return "a portrait (by its name: its 8th character is " + eighthCharacter(name) + ")";
}

// Where a picture step puts a picture of each kind, and the fixed outline drawn around it
// (corners included). The kit puts the picture's left edge at x rounded down to a multiple of 8.
struct PicturePlace {
  int x = 0, y = 0;
  int boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
  // The largest picture that stays inside its outline.
  int widest() const { return boxRight - (x / 8 * 8); }
  int tallest() const { return boxBottom - y; }
};
inline PicturePlace portraitPlace(int screenHeight) {
  const int x = 200, y = screenHeight / 16 - 2;
  return {x, y, x - 1, y - 1, x + 254, y + 367};
}
inline PicturePlace landscapePlace(int screenHeight) {
  const int x = 150, y = screenHeight / 10;
  return {x, y, x - 8, y - 1, x + 363, y + 254};
}
// The gallery's k-th picture, from the right: x = 470 − 140·k, y = a quarter of the screen.
inline constexpr int galleryX(int k) {
  return 470 - 140 * k;
}
inline constexpr int galleryY(int screenHeight) {
  return screenHeight / 4;
}
// The largest gallery picture in the VGA layout: the first (the right-most) ends at the picture
// area's right edge, and all three end above their captions' row.
inline constexpr int galleryWidest() {
  return 640 - 23 - galleryX(1) / 8 * 8 + 1;
}
inline constexpr int galleryTallest() {
  return (25 - 2) * 16 - galleryY(480);
}

// While a picture is shown its palette colours the whole screen: the frame's fill takes entry
// 5, its outlines and all text entry 15, and the text stands on entry 0.
inline constexpr int kFrameFillEntry = 5;
inline constexpr int kTextEntry = 15;
inline constexpr int kTextBackgroundEntry = 0;
// In the text layout the gallery is shown in the CGA's four-colour mode, where its captions
// take pixel value 3 (the console's colour 7) and stand on pixel value 0, the background.
inline constexpr int kCgaTextValue = 3;

// ---- The companion's reply -------------------------------------------------------------------

// The reply is written on the name row and the rows below it, words after the name and its
// arrow, from kDialogueColumn.
inline constexpr int kDialogueColumn = 5;
inline constexpr std::string_view kNameArrow = " -> ";
inline constexpr int kReplyRows = 3;  // the name row and the two below it
inline constexpr int kReplyMostWords = 50;
// A unit that takes the running length over the threshold goes to the next row, at the
// continuation column.
inline constexpr int kReplyWrapThreshold = 70;
inline constexpr int kReplyContinuationColumn = 13;

// The placeholders a reply may hold: the user's name and the time of day's word.
inline constexpr std::string_view kUserNamePlaceholder = "%1";
inline constexpr std::string_view kTimeOfDayPlaceholder = "%2";
inline constexpr std::array<std::string_view, 3> kTimeOfDayWords = {"morning", "afternoon",
                                                                    "evening"};

// A reply word with its closing mark (one of , . ! ?) taken off.
struct ReplyWord {
  std::string word;
  std::string mark;  // empty, or the one mark
};
inline ReplyWord splitMark(std::string word) {
  std::string mark;
  if (!word.empty() && std::string_view(",.!?").find(word.back()) != std::string_view::npos) {
    mark = word.substr(word.size() - 1);
    word.pop_back();
  }
  return {std::move(word), std::move(mark)};
}

// The word as shown: a placeholder replaced by the user's name or the time of day's word.
// `timeOfDay()` gives that word; it is asked only for the placeholder, since the show reads
// the clock for it.
template <typename TimeOfDay>
std::string fillPlaceholder(const std::string& word, const std::string& userName,
                            TimeOfDay&& timeOfDay) {
  if (word == kUserNamePlaceholder) return userName;
  if (word == kTimeOfDayPlaceholder) return std::string(timeOfDay());
  return word;
}

// What one word puts on the screen: the word as shown, its mark and a blank.
inline std::string replyUnit(const ReplyWord& word, const std::string& shown) {
  return shown + word.mark + " ";
}

// The running length that decides where the reply wraps. It starts ten past the name's length
// (the left column, the arrow and one more), every unit adds its length, and a unit that takes
// it over the threshold starts a new row, where the count starts again from the continuation
// column.
class ReplyRunning {
 public:
  explicit ReplyRunning(std::size_t nameLength) : running_(static_cast<int>(nameLength) + 10) {}

  // Counts the next unit in; true when it goes to the next row at kReplyContinuationColumn.
  bool nextUnitWraps(std::size_t unitLength) {
    const int length = static_cast<int>(unitLength);
    running_ += length;
    if (running_ <= kReplyWrapThreshold) return false;
    running_ = length + kReplyContinuationColumn;
    return true;
  }

 private:
  int running_;
};

}  // namespace script
