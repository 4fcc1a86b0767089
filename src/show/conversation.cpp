// The staged conversation: turn after turn of pictures, the companion's line, the user's line
// and the narration, until ESC, a farewell line or the end of the narration lines ends the
// show; and the table of numbers that conceals the show on "HIDE".
#include <cmath>
#include <cstdint>

#include "dialogue/dialogue.h"
#include "screen/screen.h"
#include "script/rules.h"
#include "script/script.h"
#include "show/show.h"
#include "sound/sound.h"

namespace show {

namespace {

using script::kDialogueColumn;

constexpr float kCaptionSeconds = 2;
const Text kBlankRow(72, ' ');
const Text kEscape = "\x1b";
// What the show waits for, in words: the screen shows only the arrow or the question mark.
constexpr std::string_view kNamePrompt = "(type your name, then Enter)";
constexpr std::string_view kHidePrompt = "(type a line, then Enter)";

void blankRow(runtime::Runtime& rt, int row) {
  rt.MoveCursor(row, kDialogueColumn);
  rt.PrintText(kBlankRow);
}

// The turn's two pictures; in the text layout the frame is drawn again instead and the two
// picture lines are read and passed over.
void showTurnPictures(Show& s) {
  if (s.DisplayCode != 0) {
    screen::ShowPictureStep(s);
    return;
  }
  screen::DrawFrame(s);
  for (int i = 0; i < 2; ++i) script::DecodeLine(s.rt.ReadLine(s.ScriptChannel));
}

// The user's line of the turn: the name typed once (asked again while it is blank), then
// every later line typed out from the script.
void takeUsersLine(Show& s) {
  if (s.NameKnown) {
    s.SaidText = dialogue::TypeScriptedLine(s);
    return;
  }
  s.rt.utter(runtime::UtteranceKind::NamePrompt, Text(kNamePrompt));
  while (s.UserName.empty()) {
    s.UserName = dialogue::TrimText(s.rt.ReadLine());
    s.NameKnown = true;
  }
  s.rt.utter(runtime::UtteranceKind::User, s.UserName, s.UserName);
}

void narrateTurn(Show& s) {
  if (Voiced(s)) {
    sound::Narrate(s, s.NarrationLine);
    return;
  }
  const int captionRow = s.LayoutRows - 2;
  blankRow(s.rt, captionRow);
  s.rt.MoveCursor(captionRow, screen::CentreColumn(s.NarrationLine, script::kCaptionCentre));
  s.rt.PrintText(s.NarrationLine);
  s.rt.utter(runtime::UtteranceKind::Caption, s.NarrationLine);
  s.rt.PauseSeconds(kCaptionSeconds);
}

}  // namespace

void RunConversation(Show& s) {
  runtime::Runtime& rt = s.rt;
  for (int turn = 1;; ++turn) {
    rt.MarkStage(runtime::kTurnStage, turn);
    showTurnPictures(s);

    if (!s.ReplyText.empty()) dialogue::ComposeReply(s);

    ReadNarrationLine(s);

    // The turn's one chance to stop the show; any other key taken here is dropped.
    if (rt.PollKey() == kEscape) EndOfShow(s);

    const int promptRow = s.LayoutRows + 1;
    blankRow(rt, promptRow);
    s.SaidText.clear();
    rt.MoveCursor(promptRow, kDialogueColumn);
    rt.PrintText(s.UserName);
    rt.PrintText(Text(script::kNameArrow));

    takeUsersLine(s);

    narrateTurn(s);
    rt.MarkStage(runtime::kTurnEndStage, turn);

    if (script::isFarewell(s.SaidText)) EndOfShow(s);
    if (script::isHide(s.SaidText)) {
      // The same companion line is shown again next turn: no reply is read.
      ShowConcealment(s);
      continue;
    }
    script::ReadNextReply(s);
  }
}

void ShowConcealment(Show& s) {
  runtime::Runtime& rt = s.rt;
  rt.ClearScreen();
  Text table;  // the numbers as said: a row of four a line
  for (std::int16_t i = 1; i <= 100; ++i) {
    rt.PrintNumber(i, runtime::NumberEnding::NextZone);
    rt.PrintNumber(std::int16_t(i * i), runtime::NumberEnding::NextZone);
    rt.PrintNumber(std::sqrt(float(i)), runtime::NumberEnding::NextZone);
    rt.PrintNumber(float(i) / 2.0f, runtime::NumberEnding::LineEnd);
    table += (i > 1 ? "\n" : "") +
             dialogue::TrimText(runtime::numberText(i) + runtime::numberText(std::int16_t(i * i)) +
                                runtime::numberText(std::sqrt(float(i))) +
                                runtime::numberText(float(i) / 2.0f));
  }
  rt.utter(runtime::UtteranceKind::Numbers, table);
  // One line as a single text field; a comma outside quotes gets "Redo from start".
  rt.utter(runtime::UtteranceKind::HidePrompt, Text(kHidePrompt));
  s.SaidText = rt.ReadLinePrompted();
  rt.utter(runtime::UtteranceKind::User, s.SaidText, s.UserName);
  rt.ClearScreen();
  screen::DrawFrame(s);
}

}  // namespace show
