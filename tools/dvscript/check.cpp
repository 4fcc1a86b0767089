#include "dvscript/check.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "dialogue/dialogue.h"
#include "dvscript/codec.h"
#include "files/files.h"
#include "kit/kit.h"
#include "kit/operations.h"
#include "kit/pcx_format.h"
#include "pc/cga.h"
#include "pc/cp437.h"
#include "runtime/errors.h"
#include "script/narration_words.h"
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
  Walk(std::string_view bytes, const CheckOptions& options)
      : stored_(splitStoredLines(bytes)), options_(options) {
    result_.lineCount = static_cast<int>(stored_.size());
    checkLineEnds(bytes);
  }

  CheckResult run() {
    walk();
    checkFixedVoiceFiles();
    if (options_.pictures) checkPictures();
    checkCaptionsBesidePortraits();
    return std::move(result_);
  }

  // Findings made before the walk, such as a plain line that cannot be stored.
  void add(Finding f) { result_.findings.push_back(std::move(f)); }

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
      const auto first = readPlain(t + "first picture line");
      if (!first) return;
      pictures_.push_back({lastLine(), turn, false, *first});
      const auto second = readPlain(t + "second picture line");
      if (!second) return;
      pictures_.push_back({lastLine(), turn, true, *second});
      turn_ = turn;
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
                  lineSaid(lastLine()) + " (turn " + std::to_string(turn) + ").");
          unreadAfter(lastLine());
          return;
        }
        // The concealment screen: no reply is read, the companion's line is shown again.
        if (script::isHide(*said)) continue;
      }
      const auto reply = readPlain(t + "reply");
      if (!reply) return;
      checkQuotes(*reply, t + "reply");
      if (const int word = replyOverflowWord(companionName_, *reply)) {
        find(lastLine(), t + "reply needs more than the " + std::to_string(script::kReplyRows) +
                             " rows of the companion's lines (with a user name of " +
                             std::to_string(kAssumedNameLength) + " characters): word " +
                             std::to_string(word) + " and those after it are not shown");
      } else if (const ReplyWordCount count = countReplyWords(*reply); count.firstUnshownColumn) {
        const std::string most = std::to_string(script::kReplyMostWords);
        result_.findings.push_back(
            {lastLine(),
             t + "reply has " + std::to_string(count.words) + " words, over the " + most +
                 " the companion's line shows: word " +
                 std::to_string(script::kReplyMostWords + 1) +
                 " and those after it are not shown; join or leave out words (two blanks in a "
                 "row make an empty word between them)",
             count.firstUnshownColumn});
      }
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
      if (looksLikeCaption(n.text))
        find(n.line, n.what + ", " + inQuotes(n.text) +
                         ", looks like a caption, but a voiced show hands it to the narrator as "
                         "a voice file's name, and nothing is heard or shown: write the voice "
                         "file's name there (TURN01.vox), or make the show not voiced (N as its "
                         "third line)");
      else if (script::holdsRedirection(n.text))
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
      else if (voiceFilePresent(n))
        wordsOfVoice(n);
    } else if (endsWithVox(n.text) && !looksLikeCaption(n.text)) {
      warn(n.line, 0,
           n.what + ", " + inQuotes(n.text) +
               ", names a voice file, but the show is not voiced (its third line is not V): the "
               "name is shown as a caption; make the third line V, or write a caption");
    } else if (n.text.size() > std::size_t(kLongestCaption)) {
      displayStop(n.line, n.what + " is a caption of " + std::to_string(n.text.size()) +
                              " characters, over the " + std::to_string(kLongestCaption) +
                              " the screen can centre");
    }
  }

  // A narration line with a blank in it: a caption, not a file's name.
  static bool endsWithVox(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = char(std::tolower(std::uint8_t(c)));
    return lower.ends_with(".vox");
  }
  static bool looksLikeCaption(const std::string& text) {
    return text.find(' ') != std::string::npos;
  }

  // The voice file the narrator is given lies in the show folder.
  bool voiceFilePresent(const Narration& n) {
    if (!options_.showFolder) return true;
    const std::string name = pc::cp437ToUtf8(n.text);
    std::error_code ec;
    if (std::filesystem::is_regular_file(runtime::ResolveInFolder(*options_.showFolder, name), ec))
      return true;
    find(n.line, n.what + " names " + name +
                     ", which is not in the show folder: the narrator says \"Voice file not "
                     "found\" on the screen instead; add " +
                     name + " (dvscript build makes it from voices/" +
                     std::filesystem::path(name).stem().string() + ".txt)");
    return false;
  }

  // A voiced show also plays Sound1.vox at the title and the closing pages, and Final.vox
  // before them.
  void checkFixedVoiceFiles() {
    if (!result_.voiced || !options_.showFolder) return;
    for (const char* name : {"Sound1.vox", "Final.vox"}) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(runtime::ResolveInFolder(*options_.showFolder, name),
                                           ec))
        continue;
      find(0, std::string(name) + " is not in the show folder: a voiced show plays it " +
                  (std::string(name) == "Final.vox"
                       ? "before the closing pages"
                       : "at the title and after each closing page (a short chime)") +
                  "; add it (dvscript build makes both)");
    }
  }

  // A voice file the narrator speaks has its words beside it, or the transcript, the captions
  // and a screen reader can only name the file.
  void wordsOfVoice(const Narration& n) {
    if (!options_.showFolder) return;
    const std::optional<std::string> name = script::narrationWordsName(n.text);
    if (!name) return;
    const std::filesystem::path path =
        runtime::ResolveInFolder(*options_.showFolder, pc::cp437ToUtf8(*name));
    const std::string shown = pc::cp437ToUtf8(*name);
    const std::optional<std::string> bytes = script::readWordsFile(path);
    if (!bytes) {
      hint(n.line, n.what + ", " + pc::cp437ToUtf8(n.text) + ", has no words beside it (" + shown +
                       "): a transcript and the captions can only name the voice file");
      return;
    }
    if (const std::optional<std::string> why = script::whyNoNarrationWords(*bytes))
      hint(n.line, n.what + ", " + pc::cp437ToUtf8(n.text) + ": the words in " + shown +
                       " are not used: " + *why);
  }

  void hint(int line, std::string message) {
    Finding f{line, std::move(message)};
    f.hint = true;
    result_.findings.push_back(std::move(f));
  }

  int lastLine() const { return static_cast<int>(next_); }

  void find(int line, std::string message) {
    result_.findings.push_back({line, std::move(message)});
  }

  // A stored line's number as the messages say it.
  std::string lineSaid(int line) const {
    return std::to_string(options_.lineNumber ? options_.lineNumber(line) : line);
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
            lineSaid(line) + ".");
  }

  void pastEnd(const std::string& what) {
    const int line = lastLine() + 1;
    end(Ending::Stop, line, kInputPastEnd,
        std::string("The show stops with ") + inQuotes(kInputPastEnd) + " reading " + what +
            " (line " + lineSaid(line) + ", after the last line).");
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
              what + " on line " + lineSaid(lastLine()) + ".");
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
              " decoding the voice flag on line " + lineSaid(lastLine()) + ".");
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
              lineSaid(lastLine()) + ".");
      return std::nullopt;
    }
    const std::string& line = stored_[next_++];
    if (const int column = undecodableColumn(line)) {
      find(lastLine(), what + " cannot be decoded at column " + std::to_string(column) +
                           ": the show ends there as if the script ended");
      end(Ending::CleanEnd, lastLine(), "",
          "The show ends at " + what + " on line " + lineSaid(lastLine()) +
              ", which cannot be decoded.");
      unreadAfter(lastLine());
      return std::nullopt;
    }
    const std::string text = script::DecodeLine(line);
    if (!result_.voiced && turn_ > 0) captions_[turn_] = {lastLine(), text};
    return Narration{what, lastLine(), text};
  }

  void unreadAfter(int line) {
    if (std::size_t(line) >= stored_.size()) return;
    const int first = line + 1;
    const int last = static_cast<int>(stored_.size());
    find(first, (first == last ? "line " + lineSaid(first) + " comes"
                               : "lines " + lineSaid(first) + " to " + lineSaid(last) + " come") +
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

  // The character right after a closing quote is never shown; a blank there is meant to go.
  void checkQuotes(const std::string& reply, const std::string& what) {
    std::vector<std::string> words;
    std::vector<std::size_t> skipped;
    dialogue::SplitWords(reply, words, script::kReplyMostWords, &skipped);
    for (std::size_t position : skipped) {
      const char c = reply[position - 1];
      if (c == ' ') continue;
      warn(lastLine(), int(position),
           what + ": the character " + inQuotes(std::string(1, c)) +
               " right after a closing quote is never shown (the show drops the character "
               "after every closing quote); put a blank after the quote, and the " +
               inQuotes(std::string(1, c)) + " inside the quotes if it is wanted");
    }
  }

  void warn(int line, int column, std::string message) {
    result_.findings.push_back({line, std::move(message), column, true});
  }

  struct PictureLine {
    int line = 0;
    int turn = 0;
    bool second = false;
    std::string name;  // as the script writes it, without the suffix
  };

  static std::string sizeText(int w, int h) {
    return std::to_string(w) + " x " + std::to_string(h);
  }

  // Every picture the show asks the library for: the gallery's three and each picture line's.
  void checkPictures() {
    const std::string library = options_.libraryName;
    // A file the show cannot open or read as a library gives no picture at all: said once.
    const std::int16_t whole = options_.pictures(script::galleryPicture(1)).status;
    if (whole == kit::kCannotOpen || whole == kit::kNotLibrary) {
      find(0, library + ": " + kit::StatusText(whole) +
                  ", so the show shows none of its pictures: the screen turns black for the "
                  "gallery, and every picture step writes \"Error # " +
                  std::to_string(whole) + "\". Make the library with pcllib create");
      return;
    }
    std::set<std::string> looked;
    for (int k = 1; k <= script::kGalleryPictures; ++k) {
      const std::string name = script::galleryPicture(k);
      const PictureFacts facts = options_.pictures(name);
      if (facts.status != kit::kDone) {
        find(0, "the gallery shows " + name + ", and " + library +
                    " does not give it: " + kit::StatusText(facts.status) +
                    "; without it the screen turns black for the gallery's "
                    "two seconds. Add " +
                    name + " to the library (pcllib create)");
        continue;
      }
      checkSize(0, name, facts, "a gallery picture", script::galleryWidest(),
                script::galleryTallest());
      checkPalette(0, name, facts);
    }
    for (const PictureLine& p : pictures_) {
      if (!p.second && p.name.empty()) continue;  // an empty first line shows nothing
      const std::string full = p.name + std::string(script::kPictureSuffix);
      const std::string what = "turn " + std::to_string(p.turn) + "'s " +
                               (p.second ? "second" : "first") + " picture " + inQuotes(p.name);
      const PictureFacts facts = options_.pictures(full);
      if (facts.status != kit::kDone) {
        find(p.line, what + ": " + library + " does not give " + inQuotes(full) + ": " +
                         kit::StatusText(facts.status) + "; the show leaves it out" +
                         (p.second ? " and writes \"Error # " + std::to_string(facts.status) +
                                         "\" on the screen"
                                   : std::string()) +
                         ". Correct the name (pcllib list " + library +
                         " shows the names) or add the picture");
        continue;
      }
      if (!looked.insert(kit::NameKey(full)).second) continue;
      const bool portrait = script::isPortraitKind(full);
      const script::PicturePlace place =
          portrait ? script::portraitPlace(kVgaHeight) : script::landscapePlace(kVgaHeight);
      checkSize(p.line, full, facts, script::kindInWords(full), place.widest(), place.tallest());
      checkPalette(p.line, full, facts);
    }
  }

  static constexpr int kVgaHeight = 480;

  void checkSize(int line, const std::string& name, const PictureFacts& facts,
                 const std::string& kind, int widest, int tallest) {
    if (facts.width <= widest && facts.height <= tallest) return;
    warn(line, 0,
         name + " is " + sizeText(facts.width, facts.height) + ", too large for " + kind +
             " (at most " + sizeText(widest, tallest) +
             " in the VGA layout): it is drawn over its outline and what lies beside it; "
             "make it at most " +
             sizeText(widest, tallest));
  }

  static double contrast(pc::Rgb a, pc::Rgb b) { return pc::Contrast(a, b); }
  static std::string colourText(pc::Rgb c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
  }
  static std::string ratioText(double r) {
    return std::to_string(int(r * 10 + 0.5) / 10) + "." + std::to_string(int(r * 10 + 0.5) % 10) +
           ":1";
  }

  // While a picture is shown its palette colours the frame and every text on the screen.
  void checkPalette(int line, const std::string& name, const PictureFacts& facts) {
    if (facts.cga) {
      // Only the text layout shows it as drawn, and there only the gallery, whose captions
      // stand in colour 3 on the background of the CGA colours the picture asks for.
      if (line != 0) return;
      const kit::CgaPaletteChoice choice = kit::CgaChoiceOf(facts.palette);
      const auto colours = pc::cgaColours(choice.palette, choice.backgroundValue());
      const pc::Rgb text = colours[script::kCgaTextValue], behind = colours[0];
      const double captionContrast = contrast(text, behind);
      if (captionContrast < kReadableText)
        warn(line, 0,
             name +
                 "'s CGA colours make the gallery's captions unreadable in the text layout: "
                 "colour " +
                 std::to_string(script::kCgaTextValue) + " (" + colourText(text) +
                 ") on the background (" + colourText(behind) + ") has a contrast of only " +
                 ratioText(captionContrast) +
                 "; convert it with pcllib convert --cga, which keeps them readable");
      return;
    }
    const pc::Rgb text = facts.palette[script::kTextEntry];
    const pc::Rgb behind = facts.palette[script::kTextBackgroundEntry];
    const pc::Rgb fill = facts.palette[script::kFrameFillEntry];
    const std::string advice =
        "; convert the pictures together with pcllib convert, which keeps the frame's and "
        "the text's colours in those entries";
    const double textContrast = contrast(text, behind);
    if (textContrast < kReadableText)
      warn(line, 0,
           name + "'s palette makes the text unreadable while it is shown: entry " +
               std::to_string(script::kTextEntry) + " (the text, " + colourText(text) +
               ") against entry " + std::to_string(script::kTextBackgroundEntry) + " behind it (" +
               colourText(behind) + ") has a contrast of only " + ratioText(textContrast) + advice);
    const double frameContrast = contrast(text, fill);
    if (frameContrast < kVisibleFrame)
      warn(line, 0,
           name + "'s palette hides the frame while it is shown: its fill, entry " +
               std::to_string(script::kFrameFillEntry) + " (" + colourText(fill) +
               "), and its outlines and title, entry " + std::to_string(script::kTextEntry) + " (" +
               colourText(text) + "), have a contrast of only " + ratioText(frameContrast) +
               advice);
  }
  static constexpr double kReadableText = pc::kReadableContrast;
  static constexpr double kVisibleFrame = 2.0;

  // A caption wider than a portrait keeps its two ends beside the portrait that the next turn
  // draws over it (without clearing the screen), until that turn's own caption.
  void checkCaptionsBesidePortraits() {
    std::string lastFace;  // the second picture of the latest step, as the show keeps it
    std::map<int, std::vector<const PictureLine*>> byTurn;
    for (const PictureLine& p : pictures_) byTurn[p.turn].push_back(&p);
    const script::PicturePlace portrait = script::portraitPlace(kVgaHeight);
    const int firstColumn = portrait.x / 8 + 1;
    const int lastColumn = (portrait.x + portrait.widest() - 1) / 8 + 1;
    for (auto& [turn, lines] : byTurn) {
      bool coveredWithoutClearing = false;
      for (const PictureLine* p : lines) {
        if (!p->second && p->name.empty()) continue;
        const std::string full = p->name + std::string(script::kPictureSuffix);
        const bool isPortrait = script::isPortraitKind(full);
        const bool clears =
            isPortrait ? script::isFaceKind(lastFace) : script::isPortraitKind(lastFace);
        if (clears) break;
        if (isPortrait) coveredWithoutClearing = true;
      }
      for (const PictureLine* p : lines)
        if (p->second) lastFace = p->name + std::string(script::kPictureSuffix);
      const auto caption = captions_.find(turn - 1);
      if (!coveredWithoutClearing || caption == captions_.end()) continue;
      const std::string& text = caption->second.text;
      // A caption too long to centre stops the show where it is shown (reported there).
      if (text.empty() || text.size() > std::size_t(kLongestCaption)) continue;
      const int from = script::centredColumn(text.size(), script::kCaptionCentre);
      const int to = from + int(text.size()) - 1;
      if (from >= firstColumn && to <= lastColumn) continue;
      // The longest caption that, centred, stays within the portrait's columns.
      int longest = 0;
      for (int n = 1; n <= lastColumn - firstColumn + 1; ++n) {
        const int f = script::centredColumn(std::size_t(n), script::kCaptionCentre);
        if (f >= firstColumn && f + n - 1 <= lastColumn) longest = n;
      }
      warn(caption->second.line, from,
           "turn " + std::to_string(turn - 1) + "'s caption runs from column " +
               std::to_string(from) + " to " + std::to_string(to) + ", and turn " +
               std::to_string(turn) + "'s portrait covers only columns " +
               std::to_string(firstColumn) + " to " + std::to_string(lastColumn) +
               " of it: its two ends stay beside the portrait until turn " + std::to_string(turn) +
               "'s caption; keep it to " + std::to_string(longest) +
               " characters, or let a landscape come first");
    }
  }

  struct Caption {
    int line = 0;
    std::string text;
  };

  std::vector<std::string> stored_;
  const CheckOptions& options_;
  std::vector<PictureLine> pictures_;
  std::map<int, Caption> captions_;
  int turn_ = 0;
  std::size_t next_ = 0;
  std::string companionName_;
  bool ended_ = false;
  CheckResult result_;
};

}  // namespace

CheckResult checkScript(std::string_view bytes, const CheckOptions& options) {
  return Walk(bytes, options).run();
}

ScriptForm detectForm(std::string_view bytes) {
  return script::isPlainScript(bytes) ? ScriptForm::Plain : ScriptForm::Stored;
}

CheckResult checkScriptFile(std::string_view bytes, const CheckOptions& options,
                            std::optional<ScriptForm> form) {
  const ScriptForm chosen = form.value_or(detectForm(bytes));
  const std::string how =
      form ? std::string()
      : chosen == ScriptForm::Plain
          ? " (it holds blanks or bare line feeds, which a stored script never does)"
          : " (it holds no blank and no bare line feed, as a stored script)";
  if (chosen == ScriptForm::Stored) {
    CheckResult r = checkScript(bytes, options);
    r.form = "Read as a stored script" + how + ".";
    return r;
  }
  // Each plain line is stored as `encode` would store it; the storable start of a line that
  // cannot be stored whole stands in for it, so the walk goes on.
  const std::vector<std::string> plain = plainLinesFromText(bytes);
  std::string stored;
  std::vector<Finding> refused;
  for (std::size_t n = 0; n < plain.size(); ++n) {
    const int lineNumber = int(n + 1);
    try {
      stored += encodeLine(plain[n], lineNumber);
    } catch (const ScriptError& e) {
      refused.push_back({lineNumber, "cannot be stored: " + e.reason(), e.column(), false});
      stored +=
          encodeLine(plain[n].substr(0, std::size_t(std::max(0, e.column() - 1))), lineNumber);
    }
    stored += "\r\n";
  }
  Walk walk(stored, options);
  for (Finding& f : refused) walk.add(std::move(f));
  CheckResult r = walk.run();
  r.form =
      "Read as a plain script" + how + "; the show reads it once `dvscript encode` has stored it.";
  return r;
}

PictureLookup libraryLookup(const std::filesystem::path& library) {
  return [library](const std::string& name) {
    PictureFacts facts;
    // As the show opens it: only a regular file is a library, and a pipe is never waited on.
    files::File f;
    try {
      f = files::OpenRegularFile(library);
    } catch (const files::NotAFileError&) {
    }
    if (!f) {
      facts.status = kit::kCannotOpen;
      return facts;
    }
    facts.status = kit::FindLibraryEntry(f.get(), name);
    if (facts.status != kit::kDone) return facts;
    std::vector<std::uint8_t> head(kit::kPcxHeaderSize);
    head.resize(std::fread(head.data(), 1, head.size(), f.get()));
    const auto pcx = kit::ReadPcxHeader(head);
    if (!pcx) {
      facts.status = kit::kNotPcx;
      return facts;
    }
    facts.width = pcx->width();
    facts.height = pcx->height();
    facts.palette = pcx->palette;
    facts.cga = pcx->isCga();
    return facts;
  };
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

ReplyWordCount countReplyWords(std::string_view reply) {
  const std::string line(reply);
  std::vector<std::string> words;
  ReplyWordCount count;
  // Every word takes a character at least, so no reply holds more words than one past its
  // length.
  count.words = dialogue::SplitWords(line, words, int(line.size()) + 1);
  if (count.words <= script::kReplyMostWords) return count;
  // The first word past the most begins where a start of the line first holds that many words.
  for (std::size_t length = 1; length <= line.size(); ++length) {
    if (dialogue::SplitWords(line.substr(0, length), words, script::kReplyMostWords + 1) >
        script::kReplyMostWords) {
      count.firstUnshownColumn = int(length);
      break;
    }
  }
  return count;
}

std::string formatReport(const CheckResult& result, const std::string& fileName) {
  std::string out = fileName + ": " + std::to_string(result.lineCount) + " line" +
                    (result.lineCount == 1 ? "" : "s") + ", " +
                    (result.voiced ? "voiced" : "not voiced (captions)") + ", " +
                    std::to_string(result.turns) + " turn" + (result.turns == 1 ? "" : "s") + "\n";
  if (!result.form.empty()) out += result.form + "\n";
  int warnings = 0, hints = 0;
  for (const auto& f : result.findings) {
    if (f.line > 0) {
      out += "line " + std::to_string(f.line);
      if (f.column > 0) out += ", column " + std::to_string(f.column);
      out += ": ";
    }
    if (f.warning) out += "warning: ", ++warnings;
    if (f.hint) out += "hint: ", ++hints;
    out += f.message + "\n";
  }
  out += result.endSummary + "\n";
  auto counted = [](int n, const std::string& what) {
    return ", " + std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  if (result.clean())
    out += "No problems found" + (warnings ? counted(warnings, "warning") : "") +
           (hints ? counted(hints, "hint") : "") + ".\n";
  return out;
}

}  // namespace dvscript
