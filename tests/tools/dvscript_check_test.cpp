/*
 * Runs dvscript's checker over scripts built in memory and compares its ending, line numbers, turn
 * count and findings with tables of cases. The helpers at the top put a script together from a
 * header, turn 1 and later turns, and encodeScript brings it into stored form. Some tests add a
 * temporary show folder, where the checker looks for voice files and their words. The last two
 * tests also give the same replies to dialogue::ComposeReply, so that the checker's prediction is
 * held against the show's own code.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dialogue/dialogue.h"
#include "dialogue/stage.h"
#include "dvscript/check.h"
#include "dvscript/codec.h"
#include "support/files.h"

namespace {

using dvscript::Ending;
using Lines = std::vector<std::string>;

Lines concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const Lines kHeader = {"Darlivette", "Subtitle", ""};
// V on the third line makes the show voiced: its narration lines are then names of voice files
// instead of captions.
const Lines kVoicedHeader = {"Darlivette", "Subtitle", "V"};
// Turn 1 (the typed name): two pictures, the narration, the reply.
const Lines kTurn1 = {"FACE1.PCX", "FACE2.PCX", "Turn one", "Hello %1."};
// Any turn after the first: two pictures, the narration, the user's line and the reply. Pass false
// for a farewell or HIDE, after which the show reads no reply; a line left there would be taken as
// something else or never read.
Lines turn(const std::string& said, bool withReply = true) {
  Lines t = {"FACE3.PCX", "FACE4.PCX", "Caption", said};
  if (withReply) t.push_back("A reply.");
  return t;
}

// The findings as text, one to a line, for comparing them whole and for showing them when a test
// fails.
std::string findingsOf(const dvscript::CheckResult& r) {
  std::string all;
  for (const auto& f : r.findings)
    all += "line " + std::to_string(f.line) + ": " + f.message + "\n";
  return all;
}

// endLine is the line at which the walk ends, which is one past the last line when the script runs
// out. turns counts a turn as soon as it is begun, even if its first line is missing.
struct WalkCase {
  const char* name;
  Lines lines;
  Ending ending;
  int endLine;
  const char* endError;  // for Stop
  int turns;
};

TEST(DvscriptCheck, WalksTheScriptInTheShowsReadingOrder) {
  const std::vector<WalkCase> cases = {
      {"header only ends at the introductory narration", kHeader, Ending::CleanEnd, 4, "", 0},
      {"two header lines",
       {"Darlivette", "Subtitle"},
       Ending::Stop,
       3,
       "Input past end of file",
       0},
      {"empty file", {}, Ending::Stop, 1, "Input past end of file", 0},
      {"no picture line after the introduction", concat({kHeader, {"Intro"}}), Ending::Stop, 5,
       "Input past end of file", 1},
      {"clean end at turn 1's narration", concat({kHeader, {"Intro", "P1", "Q1"}}),
       Ending::CleanEnd, 7, "", 1},
      {"turn 1 takes a typed name, then its reply", concat({kHeader, {"Intro"}, kTurn1}),
       Ending::Stop, 9, "Input past end of file", 2},
      {"a farewell ends the show", concat({kHeader, {"Intro"}, kTurn1, turn("Good-Bye", false)}),
       Ending::Farewell, 12, "", 2},
      {"farewells in any letter case",
       concat({kHeader, {"Intro"}, kTurn1, turn("fine"), turn("good bye", false)}),
       Ending::Farewell, 17, "", 3},
      {"a farewell word followed by a blank is not one",
       concat({kHeader, {"Intro"}, kTurn1, turn("bye ", false)}), Ending::Stop, 13,
       "Input past end of file", 2},
      {"goodbye as one word is not a farewell",
       concat({kHeader, {"Intro"}, kTurn1, turn("goodbye", false)}), Ending::Stop, 13,
       "Input past end of file", 2},
      {"HIDE reads no reply: the next turn starts with its pictures",
       concat({kHeader, {"Intro"}, kTurn1, turn("Hide", false), turn("BYE", false)}),
       Ending::Farewell, 16, "", 3},
      {"a turn ending at its narration line", concat({kHeader, {"Intro"}, kTurn1, {"P2", "Q2"}}),
       Ending::CleanEnd, 11, "", 2},
  };
  for (const auto& c : cases) {
    const auto r = dvscript::checkScript(dvscript::encodeScript(c.lines));
    EXPECT_EQ(r.ending, c.ending) << c.name << "\n" << r.endSummary;
    EXPECT_EQ(r.endLine, c.endLine) << c.name << "\n" << r.endSummary;
    EXPECT_EQ(r.endError, c.endError) << c.name;
    EXPECT_EQ(r.turns, c.turns) << c.name;
    EXPECT_TRUE(r.findings.empty()) << c.name << "\n" << findingsOf(r);
    // None of these scripts has a finding, so the ending alone decides whether it is clean.
    EXPECT_EQ(r.clean(), c.ending != Ending::Stop) << c.name;
  }
}

struct FindingCase {
  const char* name;
  std::string bytes;
  int line;          // where the finding is
  const char* says;  // part of its message
  Ending ending;
  int endLine;
};

std::string enc(const Lines& lines) {
  return dvscript::encodeScript(lines);
}

TEST(DvscriptCheck, ReportsWhatTheShowCannotShow) {
  // 77 characters is the most a caption may have, so the second string is one too long. Being a
  // repeated letter, neither holds anything else to report.
  const std::string caption77(77, 'c'), caption78(78, 'c');
  // The undecodable bytes are smaller than their own column, so taking the position away leaves
  // less than zero: code 1 at column 3, a blank (32) at column 40, code 0 at column 1. They are
  // added after encoding, since the encoder could not produce them. The name with code 0 is given
  // its length of 7, because a plain C string would end at that code.
  const std::vector<FindingCase> cases = {
      {"a subtitle over 75 characters stops the title screen",
       enc({"Darlivette", std::string(76, 's'), "", "Intro", "P", "Q"}), 2, "over the 75",
       Ending::Stop, 2},
      {"a subtitle over 75 characters, the script ending after it: the show reads the voice "
       "flag before the title screen, and stops there first",
       enc({"Darlivette", std::string(76, 's')}), 2, "over the 75", Ending::Stop, 3},
      {"a caption over 77 characters", enc(concat({kHeader, {caption78, "P", "Q"}})), 4,
       "over the 77", Ending::Stop, 4},
      {"a turn's caption over 77 characters",
       enc(concat({kHeader, {"Intro"}, kTurn1, {"P", "Q", caption78, "fine", "A reply."}})), 11,
       "over the 77", Ending::Stop, 11},
      {"a turn's caption over 77 characters, the script ending after it: the show reads the "
       "user's line before the caption, and stops there first",
       enc(concat({kHeader, {"Intro"}, kTurn1, {"P", "Q", caption78}})), 11, "over the 77",
       Ending::Stop, 12},
      {"turn 1's caption over 77 characters comes before its reply is read",
       enc(concat({kHeader, {"Intro", "P", "Q", caption78}})), 7, "over the 77", Ending::Stop, 7},
      {"a voiced narration name over 115 characters",
       enc(concat({kVoicedHeader, {std::string(116, 'n'), "P", "Q"}})), 4, "over the 115",
       Ending::Stop, 4},
      {"a voiced narration name holding a redirection is skipped",
       enc(concat({kVoicedHeader, {"a>b.vox", "P", "Q"}})), 4, "skipped", Ending::CleanEnd, 7},
      {"a voiced narration name holding code 0 is skipped",
       enc(concat({kVoicedHeader, {std::string("a\0b.vox", 7), "P", "Q"}})), 4, "character code 0",
       Ending::CleanEnd, 7},
      {"a skipped narration makes no command line, however long its name",
       enc(concat({kVoicedHeader, {std::string(120, 'n') + "|", "P", "Q"}})), 4, "skipped",
       Ending::CleanEnd, 7},
      {"an undecodable narration line ends the show there",
       enc(concat({kHeader})) + "ab\x01\r\n" + enc({"P", "Q"}), 4, "cannot be decoded at column 3",
       Ending::CleanEnd, 4},
      {"an undecodable picture line stops the show",
       enc(concat({kHeader, {"Intro"}})) + std::string(39, 'x') + " \r\n", 5,
       "cannot be decoded at column 40", Ending::Stop, 5},
      {"an undecodable voice flag", enc({"Darlivette", "Sub"}) + std::string(1, '\0') + "\r\n", 3,
       "voice flag", Ending::Stop, 3},
      {"lines after the farewell are never read",
       enc(concat({kHeader, {"Intro"}, kTurn1, turn("bye", false), {"left over", "and more"}})), 13,
       "lines 13 to 14", Ending::Farewell, 12},
      {"Unix line ends make one long line",
       [] {
         // Lines are encoded one by one here because encodeScript would end them with CR LF, and
         // this case needs the bare line feed.
         std::string s;
         for (const auto& l : kHeader) s += dvscript::encodeLine(l, 1) + "\n";
         return s;
       }(),
       1, "Unix line ends", Ending::Stop, 1},
      {"bytes after code 26 are never read", enc(kHeader) + "\x1A" + enc({"Intro"}), 4,
       "never read", Ending::CleanEnd, 4},
  };
  for (const auto& c : cases) {
    const auto r = dvscript::checkScript(c.bytes);
    const std::string all = findingsOf(r);
    // A failed ASSERT leaves the whole test, so the cases after it are not tried; the EXPECT
    // checks below let the loop go on.
    ASSERT_FALSE(r.findings.empty()) << c.name;
    bool found = false;
    // A script may have further findings, so one match is enough, but the line and the words must
    // belong to the same finding.
    for (const auto& f : r.findings)
      found |= f.line == c.line && f.message.find(c.says) != std::string::npos;
    EXPECT_TRUE(found) << c.name << "\n" << all;
    EXPECT_EQ(r.ending, c.ending) << c.name << "\n" << r.endSummary;
    EXPECT_EQ(r.endLine, c.endLine) << c.name << "\n" << r.endSummary;
    // Holds for the clean endings and the farewell too: an error found on the way fails the check
    // however the show ends.
    EXPECT_FALSE(r.clean()) << c.name;
  }
}

// The counterpart of the table above, where 76, 78 and 116 characters are one too many.
TEST(DvscriptCheck, LimitsAreInclusive) {
  // 75 characters of subtitle, 77 of caption, 115 of voice file name all fit.
  EXPECT_TRUE(
      dvscript::checkScript(enc({"D", std::string(75, 's'), "", std::string(77, 'c'), "P", "Q"}))
          .clean());
  EXPECT_TRUE(dvscript::checkScript(enc({"D", "S", "V", std::string(115, 'n'), "P", "Q"})).clean());
  // A voiced narration name is not a caption, so 78 characters are fine there.
  EXPECT_TRUE(dvscript::checkScript(enc({"D", "S", "V", std::string(78, 'n'), "P", "Q"})).clean());
}

TEST(DvscriptCheck, HintsAtAVoiceFileWithoutItsWords) {
  dvtest::TempDir dir;
  // The script names intro.vox in small letters, and the expected text has no entry for it, so the
  // words must be found whatever the letter case.
  dvtest::WriteFile(dir / "INTRO.TXT", "Welcome.");
  // Only blanks and a line end: the file exists but holds no words.
  dvtest::WriteFile(dir / "T1.txt", " \n ");
  // 5000 bytes is over the limit of 4096.
  dvtest::WriteFile(dir / "T2.txt", std::string(5000, 'a'));
  // The voice files themselves are all present, Sound1 and Final included, so that a missing one
  // adds no finding to the hints. Their contents do not matter here, and they are left empty.
  for (const char* vox : {"INTRO.vox", "T1.vox", "T2.vox", "T3.vox", "Sound1.vox", "Final.vox"})
    dvtest::WriteFile(dir / vox, "");
  dvscript::CheckOptions options;
  options.showFolder = dir.path();
  const std::string script = enc(concat({kVoicedHeader,
                                         {"intro.vox", "P", "Q", "T1.vox", "Hi."},
                                         {"P", "Q", "T2.vox", "fine", "Good."},
                                         {"P", "Q", "T3.vox", "bye"}}));
  const auto r = dvscript::checkScript(script, options);
  EXPECT_EQ(findingsOf(r),
            "line 7: turn 1's narration, T1.vox: the words in T1.txt are not used: it holds no "
            "words\n"
            "line 11: turn 2's narration, T2.vox: the words in T2.txt are not used: it is over "
            "4096 bytes\n"
            "line 16: turn 3's narration, T3.vox, has no words beside it (T3.txt): a transcript "
            "and the captions can only name the voice file\n");
  for (const auto& f : r.findings) EXPECT_TRUE(f.hint && !f.warning) << f.message;
  // A hint, like a warning, does not fail the check.
  EXPECT_TRUE(r.clean());
  const std::string report = dvscript::formatReport(r, "DVScr.dat");
  EXPECT_NE(report.find("line 16: hint: turn 3's"), std::string::npos) << report;
  EXPECT_NE(report.find("No problems found, 3 hints."), std::string::npos) << report;
  // Without a show folder nothing is looked for.
  EXPECT_EQ(findingsOf(dvscript::checkScript(script)), "");
}

// A voiced show's mistakes fail the check, each with its fix: a voice file missing from the show
// folder, a narration line that is still a caption, the two voice files every voiced show plays;
// and a show that is not voiced shows a voice file's name as its caption.
TEST(DvscriptCheck, FindsTheMistakesOfAVoicedShow) {
  dvtest::TempDir dir;
  // TURN03.vox and Sound1.vox are left out, and the checker has to miss exactly these two.
  for (const char* vox : {"INTRO.vox", "T1.vox", "Final.vox"}) dvtest::WriteFile(dir / vox, "");
  // With words beside the two narrations that have a voice file, no hints mix with the errors.
  for (const char* words : {"INTRO.txt", "T1.txt"}) dvtest::WriteFile(dir / words, "Words.");
  dvscript::CheckOptions options;
  options.showFolder = dir.path();
  const auto r =
      dvscript::checkScript(enc(concat({kVoicedHeader,
                                        {"intro.vox", "P", "Q", "T1.vox", "Hi."},
                                        {"P", "Q", "She has kept the light on.", "fine", "Good."},
                                        {"P", "Q", "TURN03.vox", "bye"}})),
                            options);
  EXPECT_FALSE(r.clean());
  EXPECT_EQ(findingsOf(r),
            "line 11: turn 2's narration, \"She has kept the light on.\", looks like a caption, "
            "but a voiced show hands it to the narrator as a voice file's name, and nothing is "
            "heard or shown: write the voice file's name there (TURN01.vox), or make the show "
            "not voiced (N as its third line)\n"
            "line 16: turn 3's narration names TURN03.vox, which is not in the show folder: the "
            "narrator says \"Voice file not found\" on the screen instead; add TURN03.vox "
            "(dvscript build makes it from voices/TURN03.txt)\n"
            "line 0: Sound1.vox is not in the show folder: a voiced show plays it at the title "
            "and after each closing page (a short chime); add it (dvscript build makes both)\n");

  // The same folder with a header that is not voiced: the missing Sound1.vox no longer counts, and
  // "T2", having no .vox ending, passes as a caption.
  const auto captions = dvscript::checkScript(
      enc(concat({kHeader, {"Intro", "P", "Q", "T1.vox", "Hi."}, {"P", "Q", "T2", "bye"}})),
      options);
  EXPECT_TRUE(captions.clean());
  ASSERT_EQ(captions.findings.size(), 1u) << findingsOf(captions);
  EXPECT_TRUE(captions.findings[0].warning);
  EXPECT_EQ(captions.findings[0].message,
            "turn 1's narration, \"T1.vox\", names a voice file, but the show is not voiced (its "
            "third line is not V): the name is shown as a caption; make the third line V, or "
            "write a caption");
}

// Header, introduction, turn 1 and a turn without a reply make 3 + 1 + 4 + 4 = 12 lines, and the
// farewell is the last of them.
TEST(DvscriptCheck, ItsReportSaysHowTheShowEnds) {
  const auto r =
      dvscript::checkScript(enc(concat({kHeader, {"Intro"}, kTurn1, turn("Good bye", false)})));
  const std::string report = dvscript::formatReport(r, "DVScr.dat");
  EXPECT_NE(report.find("DVScr.dat: 12 lines, not voiced"), std::string::npos) << report;
  EXPECT_NE(report.find("farewell \"Good bye\" on line 12 (turn 2)"), std::string::npos) << report;
  EXPECT_NE(report.find("No problems found."), std::string::npos) << report;
}

// Units of "aaaa " after "Darlivette -> ": the running length starts at 20, so 10 units fill
// the name row, the 11th wraps to column 13 and 11 more fill each row below.
std::string words(int count, const std::string& word = "aaaa") {
  // Blanks go between the words only, so count words of length n give count * (n + 1) - 1
  // characters.
  std::string s;
  for (int i = 0; i < count; ++i) s += (i ? " " : "") + word;
  return s;
}

TEST(DvscriptCheck, FindsRepliesLongerThanTheDialogueRows) {
  struct Case {
    const char* name;
    std::string companion;
    std::string reply;
    int hiddenWord;
  };
  // hiddenWord is the first word that finds no room, counted from 1, with 0 for none. Three rows
  // hold 10 + 11 + 11 = 32 units, so the 33rd is hidden. "%1" as 8 letters and a blank takes 9
  // places instead of 5, which leaves 9 words on the name row and hides the 32nd. A quoted group
  // counts as one word, so the group and 12 more make 13. In the last two cases 21 units fill two
  // rows, and the long word needs the third for itself.
  const std::vector<Case> cases = {
      {"three full rows fit", "Darlivette", words(32), 0},
      {"a 33rd unit would need a fourth row", "Darlivette", words(33), 33},
      {"blanks around the name do not count", "  Darlivette  ", words(33), 33},
      {"a shorter name leaves more room", "Darl", words(33), 0},
      {"%1 counts as a name of 8 characters", "Darlivette", "%1 " + words(31), 32},
      {"%2 counts as afternoon", "Darlivette", "%2, " + words(31), 31},
      {"words after the 50th are not shown at all", "Darlivette", words(60, "a"), 0},
      {"a quoted group is one unit", "Darlivette", "'" + words(12) + "' " + words(12), 13},
      // The third row from column 13 holds 68 characters, a long word and its blank included.
      {"a long word that just fits the last row", "Darlivette",
       words(21) + " " + std::string(67, 'L'), 0},
      {"a longer word is moved on below the last row", "Darlivette",
       words(21) + " " + std::string(68, 'L'), 22},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dvscript::replyOverflowWord(c.companion, c.reply), c.hiddenWord) << c.name;

  // Letters cannot be stored that far into a line (code plus position over 255); digits can.
  const auto r = dvscript::checkScript(
      enc(concat({kHeader, {"Intro", "P", "Q", "N", words(40, "1111"), "P", "Q"}})));
  // The reply's last digit is at column 40 * 5 - 1 = 199 and has code 49, so it is stored as 248.
  // An "a", code 97, would come to 296 there.
  ASSERT_EQ(r.findings.size(), 1u) << findingsOf(r);
  EXPECT_EQ(r.findings[0].line, 8);
  EXPECT_NE(r.findings[0].message.find("word 33"), std::string::npos) << r.findings[0].message;
  EXPECT_EQ(r.ending, Ending::CleanEnd);
  EXPECT_FALSE(r.clean());
}

TEST(DvscriptCheck, FindsRepliesOfMoreWordsThanTheCompanionsLineShows) {
  struct Case {
    const char* name;
    std::string reply;
    int column;  // where the first word not shown begins; 0 for a clean reply
    const char* says;
    std::string shown;  // what the show's companion line writes, when words are not shown
  };
  // Splitting at every single blank makes an empty word between two blanks in a row, so this reply
  // has 26 + 25 = 51 words, and the last "a" begins at column 3 * 25 + 1 = 76.
  std::string doubled;  // 26 words with two blanks between each: 25 empty words between them
  for (int i = 0; i < 26; ++i) doubled += i ? "  a" : "a";
  auto repeated = [](int count, const std::string& unit) {
    std::string s;
    for (int i = 0; i < count; ++i) s += unit;
    return s;
  };
  // The column follows from the word's place: the 51st "a" comes after 50 pairs of letter and
  // blank, at 101. In the quoted case the group and its blank take 8 columns and 49 more pairs
  // take 98, which gives 107. What is shown keeps a blank after each word and loses the quotes.
  const std::vector<Case> cases = {
      {"50 words are all shown", words(50, "a"), 0, "", ""},
      {"a 51st word is not", words(51, "a"), 101, "reply has 51 words, over the 50",
       repeated(50, "a ")},
      {"two blanks in a row make an empty word", doubled, 76, "reply has 51 words",
       repeated(25, "a  ")},
      {"a 51st word after a quoted group", "'a b c' " + words(50, "a"), 107, "word 51",
       "a b c " + repeated(49, "a ")},
      // 51 units of "111 " need more than the three rows: the rows are what is reported.
      {"a reply past its rows is reported for its rows alone", words(51, "111"), 0,
       "rows of the companion's lines", ""},
  };
  for (const auto& c : cases) {
    const auto r = dvscript::checkScript(
        enc(concat({kHeader, {"Intro", "P", "Q", "Turn", c.reply, "P", "Q"}})));
    // A row with no text in says expects a clean reply, and the checks below would have no finding
    // to look at.
    if (*c.says == 0) {
      EXPECT_TRUE(r.clean()) << c.name << "\n" << findingsOf(r);
      continue;
    }
    ASSERT_EQ(r.findings.size(), 1u) << c.name << "\n" << findingsOf(r);
    const dvscript::Finding& f = r.findings[0];
    EXPECT_EQ(f.line, 8) << c.name;
    EXPECT_EQ(f.column, c.column) << c.name;
    EXPECT_NE(f.message.find(c.says), std::string::npos) << c.name << "\n" << f.message;
    EXPECT_FALSE(f.warning) << c.name;
    EXPECT_FALSE(r.clean()) << c.name;

    // The show's companion line writes the words before the one the checker names.
    if (c.shown.empty()) continue;
    dlgtest::Stage stage(dlgtest::Layout::Vga, 15 * 3600);
    // The names and the reply have to be set before ComposeReply, which lays the reply out from
    // them and leaves in ReplyText the words it shows.
    stage.show.CompanionName = "Darlivette";
    stage.show.UserName = "Alex";
    stage.show.ReplyText = c.reply;
    dialogue::ComposeReply(stage.show);
    EXPECT_EQ(stage.show.ReplyText, c.shown) << c.name;
  }
}

// The checker's prediction is the show's own layout: for replies of every shape, the words
// ComposeReply shows before it stops are exactly those before the word the checker names (with
// a user name of the assumed length, in the afternoon, when %2 is at its longest).
TEST(DvscriptCheck, PredictsWhereTheShowStopsAReply) {
  // A fixed seed gives the same replies on each run of the same build, so a failure can be
  // repeated.
  std::mt19937 random(20);
  // Both ends are included: pick(1, 55) can give 1 and 55.
  auto pick = [&](int from, int to) {
    return std::uniform_int_distribution<int>(from, to)(random);
  };
  const std::vector<std::string> names = {"Darlivette", "  Darl  ", "A", "Companionwithalongname"};
  // The blank mark is listed three times, so about three words in seven carry no mark.
  const std::vector<std::string> marks = {"", "", "", ",", ".", "!", "?"};
  int stoppedEarly = 0;
  // The four names take turns, which gives each of them 100 replies.
  for (int n = 0; n < 400; ++n) {
    const std::string& name = names[std::size_t(n) % names.size()];
    std::string reply;
    // Up to 55 words, so that the limit of 50 is passed at times.
    const int count = pick(1, 55);
    for (int w = 0; w < count; ++w) {
      // Out of 20 kinds, one is "%1", one "%2", one a word of 40 to 68 letters that can hardly
      // share a row, and the other 17 are short words.
      const int kind = pick(0, 19);
      std::string word = kind == 0   ? "%1"
                         : kind == 1 ? "%2"
                         : kind == 2 ? std::string(std::size_t(pick(40, 68)), 'L')
                                     : std::string(std::size_t(pick(1, 12)), 'w');
      word += marks[std::size_t(pick(0, int(marks.size()) - 1))];
      reply += (w ? " " : "") + word;
    }
    dlgtest::Stage stage(dlgtest::Layout::Vga, 15 * 3600);
    show::Show& s = stage.show;
    s.CompanionName = name;
    // The checker cannot know the user's name and reckons with this length, so the show must be
    // given a name just as long for the two to agree.
    s.UserName = std::string(std::size_t(dvscript::kAssumedNameLength), 'N');
    s.ReplyText = reply;
    dialogue::ComposeReply(s);

    std::vector<std::string> sent, shown;
    // Counts at most 50 words, the most the show takes from a reply.
    const int sentCount = dialogue::SplitWords(reply, sent, 50);
    // ReplyText is empty when not even the first word was shown, and that counts as 0. The limit
    // of 60 is above 50, so it cuts nothing off here.
    const int shownCount = s.ReplyText.empty() ? 0 : dialogue::SplitWords(s.ReplyText, shown, 60);
    const int hidden = dvscript::replyOverflowWord(name, reply);
    // If word 13 is the first one hidden, 12 were shown; if none is hidden, all that were sent
    // must appear.
    EXPECT_EQ(shownCount, hidden == 0 ? sentCount : hidden - 1) << name << " -> " << reply;
    if (hidden != 0) ++stoppedEarly;
  }
  // The table reaches both sides of the rule.
  EXPECT_GT(stoppedEarly, 40);
  // With the line above, at least 41 of the 400 replies are stopped and at least 41 are not, so a
  // checker that always gave the same answer could not pass.
  EXPECT_LT(stoppedEarly, 360);
}

}  // namespace
