// dvscript build: the finished show folder from a project folder (project.h).
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "dvscript/check.h"
#include "dvscript/codec.h"
#include "files/files.h"
#include "kit/kit.h"
#include "kit/operations.h"
#include "pc/cp437.h"
#include "pcllib/cga.h"
#include "pcllib/library.h"
#include "pcllib/pcx.h"
#include "pcllib/quantise.h"
#include "project/picture_file.h"
#include "project/project.h"
#include "project/project_files.h"
#include "project/show_length.h"
#include "project/voice.h"
#include "script/narration_words.h"
#include "script/rules.h"

namespace project {

namespace fs = std::filesystem;

namespace {

constexpr const char* kScriptFile = "show.txt";
constexpr std::uint64_t kLargestScript = 1024 * 1024;
// The folder of the text-layout variant inside the show folder.
constexpr const char* kTextLayoutFolder = "text";
// The voice files every voiced show plays besides its narrations.
constexpr const char* kChimeFile = "Sound1.vox";
constexpr const char* kFinalFile = "Final.vox";

// One record of the script: its plain text (code page 437) and its line in show.txt.
struct Record {
  // Counted over the whole of show.txt, notes included, so it is usually larger than the record's
  // own position in the list. Messages need this number; projectLine gets from one to the other.
  int line = 0;
  std::string text;
};

// The start of a message about a place in the script. Columns count from 1, so 0 stands for "no
// column" and leaves that part out.
std::string at(int line, int column = 0) {
  std::string s = std::string(kScriptFile) + ", line " + std::to_string(line);
  if (column > 0) s += ", column " + std::to_string(column);
  return s;
}

// A note for the author: "#" alone, or "# " and anything after.
bool isNote(std::string_view line) {
  // The blank matters: "#1 fan" has none after the sign and stays a record of the show.
  return line == "#" || line.starts_with("# ");
}

// A plain replacement for a character the PC's code page lacks, where one is plain.
std::optional<std::string> plainReplacement(char32_t c) {
  switch (c) {
    case U'\u2018':
    case U'\u2019':
    case U'\u201A':
    case U'\u2032':
      return "'";
    case U'\u201C':
    case U'\u201D':
    case U'\u201E':
    case U'\u2033':
      return "\"";
    case U'\u2013':
    case U'\u2014':
    case U'\u2012':
    case U'\u2212':
      return "-";
    case U'\u2026':
      return "...";
    case U'\u20AC':
      return "EUR";
    case U'\u00A0':
    case U'\u2009':
    case U'\u202F':
      return " ";
    default:
      return std::nullopt;
  }
}

// At least four hex digits, more where needed: U+2019, but U+1F600.
std::string codePoint(char32_t c) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", unsigned(c));
  return hex;
}

// The records of show.txt: notes left out, each line in code page 437. Every character that
// cannot be shown is reported, all in one go.
std::vector<Record> readRecords(std::string_view utf8, Problems& problems) {
  // A byte order mark would otherwise become part of the first line, and a "# " note there would
  // be taken for a record.
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  if (utf8.find('\r') != std::string_view::npos && utf8.find('\n') == std::string_view::npos)
    problems.add(std::string(kScriptFile) +
                 " ends its lines with carriage returns alone (old Mac line ends), so it reads as "
                 "one line: save it with LF or CR LF line ends");
  std::vector<Record> records;
  std::vector<std::string> unsupported;
  int number = 0;
  // The any() test ends the loop before its first line when the line ends were refused above. It
  // is also why unsupported characters are gathered in a list of their own: added to problems at
  // once, the first would end the loop and hide the rest.
  for (std::size_t start = 0; start < utf8.size() && !problems.any();) {
    std::size_t end = utf8.find('\n', start);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view line = utf8.substr(start, end - start);
    // Stepping over the line feed means that a final one opens no extra record: "A\nB\n" gives two
    // records. Without a final line feed, start ends up past the size and the loop stops as well.
    start = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The line has been counted already, so the numbers in messages still match an editor's after
    // a note is dropped.
    if (isNote(line)) continue;
    std::string text;
    int column = 0;
    for (std::size_t i = 0; i < line.size();) {
      const std::size_t begin = i;
      // Counts characters, not bytes: nextUtf8 moves i over a whole character, so the column after
      // an accented letter goes up by one only.
      ++column;
      char32_t c = 0;
      if (!pc::nextUtf8(line, i, c)) {
        problems.add(at(number, column) + ": the text is not UTF-8: save " + kScriptFile +
                     " as UTF-8");
        // Past a bad byte the text cannot be split into characters reliably, so reading ends here,
        // and the unsupported characters gathered so far go unreported. The caller stops on the
        // problem and does not use the shortened list.
        return records;
      }
      // Control codes never reach the code page lookup, so a tab is reported like any other
      // character that cannot be shown.
      const bool control = c < 0x20 || c == 0x7F;
      const std::optional<std::uint8_t> code = control ? std::nullopt : pc::unicodeToCp437(c);
      if (code) {
        text += char(*code);
        continue;
      }
      const std::optional<std::string> instead = plainReplacement(c);
      const std::string what =
          c == '\t' ? std::string("a tab")
          : control ? "control code " + std::to_string(int(c))
                    : codePoint(c) + " \"" + std::string(line.substr(begin, i - begin)) + "\"";
      std::string fix = "leave it out";
      if (instead)
        fix = *instead == " " ? "write a blank instead" : "write \"" + *instead + "\" instead";
      if (control) fix = "write a blank instead";
      unsupported.push_back(at(number, column) + ": " + what +
                            " is not one of the PC's characters; " + fix);
    }
    // An empty line is a record too. The show tells records apart by their position alone, so
    // dropping one would shift the meaning of all that follow.
    records.push_back({number, text});
  }
  for (std::string& u : unsupported) problems.add(std::move(u));
  return records;
}

// What the show reads of the script, walked in the show's order.
struct Plan {
  bool voiced = false;
  struct Picture {
    int line = 0;
    int turn = 0;
    bool second = false;
    std::string name;
  };
  struct Narration {
    int line = 0;
    int turn = 0;  // 0: the introductory narration
    std::string text;
  };
  std::vector<Picture> pictures;
  std::vector<Narration> narrations;
  int hides = 0;
};

// Gives each record its meaning by counting. Records 1 to 4 are two that are skipped here, the
// voice flag and the introductory narration. Turn 1 takes records 5 to 8 (two pictures, narration,
// reply); a later turn takes five, as the user's line comes before the reply, so turn 2 is records
// 9 to 13. The walk ends quietly where the records run out, and what was gathered until then is
// the plan.
Plan planOf(const std::vector<Record>& records) {
  Plan plan;
  std::size_t at = 0;
  // Past the end it keeps returning null, so callers may ask again without harm. The pointers stay
  // good because the records are not changed during the walk.
  auto next = [&]() -> const Record* { return at < records.size() ? &records[at++] : nullptr; };
  next();
  next();
  // Only the first character counts, and only as a capital: "Voiced" turns the voice on, "v" does
  // not.
  if (const Record* flag = next()) plan.voiced = flag->text.substr(0, 1) == "V";
  if (const Record* intro = next())
    plan.narrations.push_back({intro->line, 0, intro->text});
  else
    return plan;
  for (int turn = 1;; ++turn) {
    const Record* first = next();
    const Record* second = next();
    // Both picture lines have to be there: a script that ends after the first of them adds no
    // picture for that turn.
    if (!first || !second) return plan;
    plan.pictures.push_back({first->line, turn, false, first->text});
    plan.pictures.push_back({second->line, turn, true, second->text});
    const Record* narration = next();
    if (!narration) return plan;
    plan.narrations.push_back({narration->line, turn, narration->text});
    if (turn > 1) {
      const Record* said = next();
      // A farewell ends the walk before a reply is read, so records after it bring no pictures or
      // narrations into the plan.
      if (!said || script::isFarewell(said->text)) return plan;
      // A HIDE turn has no reply record. Going straight to the next turn keeps the count in step;
      // reading one more here would take the next turn's first picture for a reply. The number of
      // hides later decides how many typed lines keys.txt needs.
      if (script::isHide(said->text)) {
        ++plan.hides;
        continue;
      }
    }
    if (!next()) return plan;
  }
}

std::string turnsPicture(const Plan::Picture& p) {
  return "turn " + std::to_string(p.turn) + "'s " + (p.second ? "second" : "first") + " picture";
}

// The kind of a picture by its name, in words, with the size it must keep to.
struct Kind {
  // Used only in messages, such as "too large for ...".
  std::string words;
  int widest = 0, tallest = 0;
};

// The gallery's pictures have limits of their own, so they are told apart by the caller's flag and
// not by their names. For the others the blanks that pad the key are taken out first, as the kind
// is judged from the bare name.
Kind kindOf(const std::string& key, bool gallery) {
  if (gallery)
    return {"a gallery picture (HEARTFC1 to HEARTFC3)", script::galleryWidest(),
            script::galleryTallest()};
  std::string name;
  for (char c : key)
    if (c != ' ') name += c;
  const script::PicturePlace place =
      script::isPortraitKind(name) ? script::portraitPlace(480) : script::landscapePlace(480);
  return {script::kindInWords(name), place.widest(), place.tallest()};
}

struct Picture {
  std::string file;  // as in the project, e.g. "pictures/HILLS.png"
  // The name in the form the library uses for lookups. It ties the project file, both libraries
  // and the checker's facts together.
  std::string key;
  imaging::Image image;
};

// The pictures the show needs, hearts first, each read, sized and decoded.
std::vector<Picture> readPictures(const ProjectFiles& files, const Plan& plan, Problems& problems) {
  std::map<std::string, std::string> byKey;  // key -> file name in pictures/
  for (const std::string& name : files.list("pictures")) {
    const std::string file = "pictures/" + name;
    // Files whose names begin with a dot, such as those a file manager leaves behind, are passed
    // over in silence; other foreign files are reported.
    if (!FormatOfName(name)) {
      if (!name.starts_with("."))
        problems.add(
            file +
            " is not a PNG or JPEG picture (.png, .jpg): convert it, or move it out of pictures/");
      continue;
    }
    std::string key;
    try {
      // The real extension is swapped for the library's, so HILLS.png and HILLS.jpg come out with
      // the same key and meet as duplicates below.
      key = pcllib::KeyForFileName(fs::path(name).stem().string() + ".pcx");
    } catch (const pcllib::LibraryError& e) {
      problems.add(file + ": " + e.what() + "; rename it");
      continue;
    }
    // emplace keeps the entry that is there already, so the message can name both files.
    if (const auto [it, added] = byKey.emplace(key, file); !added)
      problems.add(file + " and " + it->second +
                   " give the same picture name (the show does not tell letter case or the "
                   "extension apart): keep one of them");
  }
  if (!files.exists("pictures"))
    problems.add(
        "the project has no pictures/ folder: put the gallery's HEARTFC1.png to "
        "HEARTFC3.png and the pictures show.txt names there");
  std::vector<std::pair<std::string, std::string>> wanted;  // key, who wants it
  std::set<std::string> seen;
  for (int k = 1; k <= script::kGalleryPictures; ++k) {
    const std::string key = kit::NameKey(script::galleryPicture(k));
    // The gallery's keys enter the set first. A turn that names HEARTFC1 then adds no second
    // entry, and the picture keeps the gallery's size limits.
    seen.insert(key);
    // The empty second part marks a gallery picture; the loop below tests for it.
    wanted.push_back({key, ""});
  }
  for (const Plan::Picture& p : plan.pictures) {
    if (p.name.empty() && !p.second) continue;  // an empty first line shows nothing
    const std::string full = p.name + std::string(script::kPictureSuffix);
    std::string key;
    try {
      key = pcllib::KeyForFileName(full);
    } catch (const pcllib::LibraryError& e) {
      problems.add(at(p.line) + ": " + turnsPicture(p) + " \"" + pc::cp437ToUtf8(p.name) +
                   "\" cannot be a picture's name: " + e.what());
      continue;
    }
    // A picture used in several turns is read and stored once, and messages about it name the
    // first line that asks for it.
    if (!seen.insert(key).second) continue;
    wanted.push_back(
        {key, at(p.line) + ": " + turnsPicture(p) + " \"" + pc::cp437ToUtf8(p.name) + "\""});
  }
  std::vector<Picture> pictures;
  for (const auto& [key, who] : wanted) {
    const bool gallery = who.empty();
    // The key's first eight characters are the name, padded with blanks: "ROOM    " becomes
    // "ROOM". If all were blank, find_last_not_of would give npos, npos + 1 is 0, and the stem
    // would come out empty.
    std::string stem = key.substr(0, 8);
    stem.erase(stem.find_last_not_of(' ') + 1);
    const auto found = byKey.find(key);
    if (found == byKey.end()) {
      if (gallery)
        problems.add("pictures/" + stem + ".png is missing: the gallery shows " + stem +
                     " whatever the script says; draw it (at most " +
                     std::to_string(script::galleryWidest()) + " x " +
                     std::to_string(script::galleryTallest()) + ")");
      else {
        std::string have;
        for (const auto& [k, f] : byKey)
          have += (have.empty() ? "" : ", ") + fs::path(f).stem().string();
        problems.add(who + " is not in pictures/: add pictures/" + stem +
                     ".png (or .jpg), or correct the name" +
                     (have.empty() ? std::string() : " (pictures/ holds " + have + ")"));
      }
      continue;
    }
    const std::string& file = found->second;
    const std::optional<std::string> bytes =
        files.read(file, kLargestPictureFile, "a picture", problems);
    if (!bytes) continue;
    imaging::Image image;
    try {
      image = DecodePicture(*bytes, *FormatOfName(file), file);
    } catch (const PictureFileError& e) {
      problems.add(e.what());
      continue;
    }
    const Kind kind = kindOf(key, gallery);
    // Either side alone is enough to refuse a picture. It is not scaled down: its pixels go into
    // the library one for one.
    if (image.width > kind.widest || image.height > kind.tallest) {
      problems.add(file + " is " + std::to_string(image.width) + " x " +
                   std::to_string(image.height) + ", too large for " + kind.words +
                   ": make it at most " + std::to_string(kind.widest) + " x " +
                   std::to_string(kind.tallest) + (who.empty() ? std::string() : " (" + who + ")"));
      continue;
    }
    // The order here, gallery first and then by first use, is also the order of the pictures in
    // both libraries.
    pictures.push_back({file, key, std::move(image)});
  }
  return pictures;
}

// A voice file name as a narration line gives it, or why the line is no such name.
std::optional<std::string> voiceNameProblem(const std::string& text) {
  // The text is in code page 437, so it has to be turned into UTF-8 before it goes into a message.
  const std::string shown = pc::cp437ToUtf8(text);
  std::string lower = text;
  // The cast keeps bytes above 7Fh from reaching tolower as negative numbers, which is undefined.
  // Only the test of the ending uses the lowered copy, so TURN01.VOX passes too.
  for (char& c : lower) c = char(std::tolower(std::uint8_t(c)));
  // The likely slip, a caption left in a voiced show, is looked for first, since it needs other
  // advice than a badly formed file name.
  if (text.find(' ') != std::string::npos || !lower.ends_with(".vox"))
    return "\"" + shown +
           "\" looks like a caption, but in a voiced show a narration line names a voice file: "
           "write a name such as TURN01.vox there and put the words in voices/TURN01.txt (or "
           "make the show not voiced with N as its third line)";
  if (script::holdsRedirection(text) || text.find('/') != std::string::npos ||
      text.size() > std::size_t(dvscript::kLongestVoiceFile))
    return "\"" + shown +
           "\" cannot be a voice file's name: use letters, digits and .vox, at most " +
           std::to_string(dvscript::kLongestVoiceFile) + " characters";
  return std::nullopt;
}

// A file the build writes, relative to the show folder.
struct Output {
  std::string name;
  std::string bytes;
};

std::string bytesOf(const std::vector<std::uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

// The voice files of a voiced show, each with its words beside it.
void makeVoices(const ProjectFiles& files, const Plan& plan, Problems& problems,
                std::vector<Output>& outputs) {
  struct Wanted {
    std::string voice, who;
  };
  std::vector<Wanted> wanted;
  std::set<std::string> seen;
  for (const Plan::Narration& n : plan.narrations) {
    const std::string what = at(n.line) + ": " +
                             (n.turn == 0 ? std::string("the introductory narration")
                                          : "turn " + std::to_string(n.turn) + "'s narration");
    if (const auto why = voiceNameProblem(n.text)) {
      problems.add(what + ": " + *why);
      continue;
    }
    // A voice file named by several turns is spoken once; the first of those narrations is the one
    // that messages mention.
    if (seen.insert(n.text).second) wanted.push_back({pc::cp437ToUtf8(n.text), what});
  }
  // No record names this file, so it is added by hand, and its words are required of every voiced
  // show.
  wanted.push_back({kFinalFile, "the words said before the closing pages"});
  if (problems.any()) return;
  if (!CanSpeak()) {
    problems.add(
        "the show is voiced, but this dvscript cannot speak (it was built without the "
        "espeak-ng library, or espeak-ng-data is not installed)");
    return;
  }
  for (const Wanted& w : wanted) {
    const std::string stem = fs::path(w.voice).stem().string();
    const std::string wordsFile = "voices/" + stem + ".txt";
    if (!files.exists(wordsFile)) {
      problems.add(w.who + " names " + w.voice + ", whose words are missing: write them in " +
                   wordsFile);
      continue;
    }
    const auto bytes =
        files.read(wordsFile, script::kLongestNarrationWords, "the words of " + w.voice, problems);
    if (!bytes) continue;
    // Gives no value when the file has nothing to say, which is reported rather than spoken as
    // silence.
    const std::optional<std::string> words = script::narrationWords(*bytes);
    if (!words) {
      problems.add(wordsFile + " holds no words: write what " + w.voice + " says");
      continue;
    }
    try {
      outputs.push_back({w.voice, bytesOf(SpeakWords(*words))});
    } catch (const VoiceError& e) {
      problems.add(wordsFile + ": " + e.what());
      continue;
    }
    outputs.push_back({stem + ".txt", *words + "\n"});
  }
  outputs.push_back({kChimeFile, bytesOf(Chime())});
}

// The keys of a headless run to the show's end.
std::string keysFor(const Plan& plan) {
  // The doubled backslash puts the two characters \r into keys.txt as text, while \n really ends
  // the line.
  std::string keys =
      "# Keys for a headless run of this show (dvdemo --frontend headless --keys keys.txt).\n"
      "# The name, typed when the companion asks for it.\n"
      "input Alex\\r\n";
  if (plan.hides > 0) {
    keys += "# The line typed under the table of numbers after each HIDE.\n";
    // One typed line for each HIDE the plan met, in the same form as the name above.
    for (int n = 0; n < plan.hides; ++n) keys += "input back to work\\r\n";
  }
  // A voiced show has one prompt fewer to answer than one with captions.
  const int pages = plan.voiced ? 3 : 4;
  keys += "# Each closing page with a prompt continues a second after it.\n";
  for (int n = 0; n < pages; ++n) keys += "on \"Press ENTER to continue\" +1 \\r\n";
  return keys;
}

// The line of show.txt that the stored script's line `stored` (from 1) was made from; past the
// last record, the line after the last record's.
int projectLine(int stored, const std::vector<Record>& records) {
  if (std::size_t(stored) > records.size()) return records.empty() ? 1 : records.back().line + 1;
  return records[std::size_t(stored - 1)].line;
}

// The check's findings, with the script's record numbers turned into show.txt's lines.
std::string where(const dvscript::Finding& f, const std::vector<Record>& records) {
  // A finding about the script as a whole has no line, and projectLine must not be asked for one.
  if (f.line <= 0) return std::string(kScriptFile);
  // Past the last record there is no text for a column to point into, so only the line is given.
  return at(projectLine(f.line, records), std::size_t(f.line) > records.size() ? 0 : f.column);
}

// Names may hold a folder, such as text/DVScr.dat, so the parent is created for each file. A
// failure throws and leaves the files written before it in place.
void writeAll(const fs::path& outFolder, const std::vector<Output>& outputs) {
  for (const Output& o : outputs) {
    const fs::path path = outFolder / o.name;
    fs::create_directories(path.parent_path());
    files::WriteFileSafely(path, o.bytes);
  }
}

// Why `outFolder` cannot take the show, or nothing: a new or empty folder, or one a build
// made (it holds DVScr.dat).
std::optional<std::string> outFolderProblem(const fs::path& outFolder, const fs::path& project) {
  std::error_code ec;
  const fs::file_status st = fs::status(outFolder, ec);
  // Nothing there yet is fine, as writeAll creates the folder. The order of the tests matters: the
  // later ones assume that the path exists and is a folder.
  if (!fs::exists(st)) return std::nullopt;
  if (!fs::is_directory(st))
    return outFolder.string() + " is not a folder: give a folder for the show";
  if (fs::equivalent(outFolder, project, ec))
    return outFolder.string() + " is the project itself: give another folder for the show";
  if (fs::is_empty(outFolder, ec) || fs::exists(outFolder / "DVScr.dat", ec)) return std::nullopt;
  return outFolder.string() +
         " holds files but no show: give a new or empty folder (or one an earlier build made), "
         "so nothing of yours is replaced";
}

}  // namespace

// Works in stages: read the script, plan it, prepare pictures and voices, encode, check, write.
// Problems are gathered within a stage, and nothing is written until all stages have passed, so a
// failed build leaves an earlier show as it was.
int Build(const fs::path& folder, const fs::path& outFolder, std::ostream& out, std::ostream& err) {
  // Optional because the constructor may throw: it has to run inside the try, while the object
  // must outlive it.
  std::optional<ProjectFiles> files;
  try {
    files.emplace(folder);
  } catch (const std::exception& e) {
    err << "dvscript: " << e.what() << "\n";
    return kBadFolders;
  }
  if (const auto why = outFolderProblem(outFolder, files->root())) {
    err << "dvscript: " << *why << "\n";
    return kBadFolders;
  }
  Problems problems;
  auto report = [&]() {
    for (const std::string& m : problems.messages) err << m << "\n";
    err << "Nothing was written; the project has " << problems.messages.size()
        << (problems.messages.size() == 1 ? " problem.\n" : " problems.\n");
    return kProblems;
  };
  const std::optional<std::string> text =
      files->read(kScriptFile, kLargestScript, "the script", problems);
  if (!text) return report();
  const std::vector<Record> records = readRecords(*text, problems);
  // The plan goes by the position of records, so a list cut short by a reading error must not get
  // any further.
  if (problems.any()) return report();

  std::string stored;
  for (const Record& r : records) {
    try {
      // Each record becomes exactly one stored line, so stored line n is record n, which
      // projectLine relies on. A line that fails to encode is left out, but then the build ends
      // before the check could see shifted numbers.
      stored += dvscript::encodeLine(r.text, r.line) + "\r\n";
    } catch (const dvscript::ScriptError& e) {
      problems.add(at(r.line, e.column()) + ": " + e.reason());
    }
  }
  const Plan plan = planOf(records);
  // Runs even if lines failed to encode, so that the author sees the script's and the pictures'
  // problems together.
  std::vector<Picture> pictures = readPictures(*files, plan, problems);
  std::vector<Output> outputs;
  // Speech is made only once everything before it is in order.
  if (plan.voiced && !problems.any()) makeVoices(*files, plan, problems, outputs);
  if (problems.any()) return report();

  // One palette for every picture, keeping the frame's and the text's entries; and one set of
  // CGA colours for the text layout.
  std::vector<const imaging::Image*> images;
  // These pointers reach into the list of pictures, which must not grow or move while they are in
  // use.
  for (const Picture& p : pictures) images.push_back(&p.image);
  // With the EGA choice the colours look the same in the VGA and the EGA layouts, so a single
  // library serves both.
  const std::array<pc::Rgb, 16> palette = pcllib::SharedPalette(images, pcllib::PaletteChoice::Ega);
  const pcllib::CgaPick cga = pcllib::BestCgaColours(images);
  std::vector<pcllib::LibraryPicture> library, cgaLibrary;
  std::map<std::string, dvscript::PictureFacts> facts;
  for (const Picture& p : pictures) {
    // Each picture is encoded twice under the same key, once for each layout, so the same script
    // finds it in either library.
    const pcllib::IndexedImage indexed = pcllib::MapToPalette(p.image, palette, false);
    library.push_back({p.key, pcllib::EncodePcx(indexed)});
    cgaLibrary.push_back({p.key, pcllib::EncodeCgaPcx(pcllib::MapToCga(p.image, cga.colours, false),
                                                      cga.colours.choice)});
    // The checker learns about the pictures from these facts, not from a library on disk, since
    // none has been written yet.
    facts[p.key] = {kit::kDone, indexed.width, indexed.height, palette, false};
  }

  dvscript::CheckOptions options;
  options.libraryName = "the pictures";
  // Both lambdas hold references to locals of this function, so the options must not be used after
  // it returns.
  options.lineNumber = [&records](int stored) { return projectLine(stored, records); };
  options.pictures = [&facts](const std::string& name) {
    // The script's spelling goes through NameKey, as the facts are stored under keys; a plain
    // comparison would miss a name that differs only in its form.
    const auto found = facts.find(kit::NameKey(name));
    if (found != facts.end()) return found->second;
    dvscript::PictureFacts missing;
    missing.status = kit::kNotFound;
    return missing;
  };
  const dvscript::CheckResult checked = dvscript::checkScript(stored, options);
  std::vector<std::string> warnings;
  for (const dvscript::Finding& f : checked.findings) {
    const std::string line = where(f, records) + ": " + f.message;
    // Warnings and hints are kept apart, as they must not stop the build.
    if (f.warning || f.hint)
      warnings.push_back(line);
    else
      problems.add(line);
  }
  // A script that ends in a stop is refused even if no finding explains it; the summary then
  // serves as the message.
  if (checked.ending == dvscript::Ending::Stop && !problems.any())
    problems.add(std::string(kScriptFile) + ": " + checked.endSummary);
  if (problems.any()) {
    for (const std::string& w : warnings) err << "warning: " << w << "\n";
    return report();
  }

  // The text-layout variant plays the same voice files.
  const std::string text_ = std::string(kTextLayoutFolder) + "/";
  // Taken before the loop, which appends to the same list: testing against outputs.size() would
  // never end. With captions it is 0 and nothing is copied.
  const std::size_t voiceFiles = outputs.size();
  for (std::size_t n = 0; n < voiceFiles; ++n)
    outputs.push_back({text_ + outputs[n].name, outputs[n].bytes});
  const std::string keys = keysFor(plan);
  // Both folders get the same script and keys; only the picture library differs.
  outputs.push_back({"DVScr.dat", stored});
  outputs.push_back({std::string(script::kLibraryName), bytesOf(pcllib::EncodeLibrary(library))});
  outputs.push_back({"keys.txt", keys});
  outputs.push_back({text_ + "DVScr.dat", stored});
  outputs.push_back(
      {text_ + std::string(script::kLibraryName), bytesOf(pcllib::EncodeLibrary(cgaLibrary))});
  outputs.push_back({text_ + "keys.txt", keys});
  try {
    writeAll(outFolder, outputs);
  } catch (const std::exception& e) {
    err << "dvscript: " << e.what() << "\n";
    return kProblems;
  }
  for (const std::string& w : warnings) err << "warning: " << w << "\n";

  out << "Made " << outFolder.string() << "/ from " << folder.string() << "/:\n";
  out << "  DVScr.dat      " << records.size() << " lines, " << checked.turns << " turns, "
      << (plan.voiced ? "voiced" : "captions") << "\n";
  out << "  DemoLib.pcl    " << pictures.size() << " pictures in one palette\n";
  // Takes off the chime and halves the rest, a sound and a text for each voice: 7 files make 3
  // voices.
  if (plan.voiced)
    out << "  voice files    " << (voiceFiles - 1) / 2 << " spoken with their words, and "
        << kChimeFile << "\n";
  out << "  keys.txt       the keys of a headless run\n";
  out << "  text/          the text-layout variant (CGA pictures; play it with --adapter cga)\n";
  out << (checked.ending == dvscript::Ending::Farewell
              ? "The show ends with the farewell of turn "
              : "The show ends when the script runs out, in turn ")
      << checked.turns << ", and the closing pages follow.\n";
  // Comes after the writing, as it is handed the finished show folder.
  out << ShowLength(outFolder);
  out << "Play it: dvdemo " << outFolder.string() << "\n";
  return 0;
}

}  // namespace project
