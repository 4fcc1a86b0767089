#include "closing/closing.h"
#include "kit/operations.h"
#include "screen/screen.h"
#include "script/rules.h"
#include "script/script.h"
#include "show/show.h"
#include "sound/sound.h"

namespace show {

namespace {

// Leaves the title (or the caption) on the screen for a narration, or for a pause of `seconds`
// when the show is not voiced.
void NarrateOrPause(Show& s, const Text& voiceFile, float seconds) {
  if (Voiced(s))
    sound::Narrate(s, voiceFile);
  else
    s.rt.PauseSeconds(seconds);
}

}  // namespace

void ShowTitle(Show& s) {
  runtime::Runtime& rt = s.rt;
  using runtime::UtteranceKind;
  // A line of the title screen, said as it is written.
  auto titleLine = [&](const Text& text) {
    rt.PrintLine(text);
    rt.utter(UtteranceKind::Title, text);
  };
  rt.ClearScreen();

  rt.MoveCursor(7, 35);
  titleLine("Ortelmind");
  rt.PauseSeconds(1);

  rt.MoveCursor(9, 18);
  titleLine("Creator of the world's first RAZADER AZIVO");
  // The cursor goes to the narrator's row whether or not the show is voiced.
  rt.MoveCursor(2, 20);
  NarrateOrPause(s, "Sound1.vox", 2);

  rt.MoveCursor(11, 27);
  titleLine("Is Pleased To Present This");
  rt.PauseSeconds(1);

  rt.MoveCursor(13, 30);
  titleLine("Demonstration Disk");

  // The bracketed subtitle, two characters longer than Subtitle, centred on column 39.
  rt.MoveCursor(15, screen::CentreColumn(s.Subtitle, script::kSubtitleCentre));
  rt.PrintLine("(" + s.Subtitle + ")");
  rt.utter(UtteranceKind::Subtitle, s.Subtitle);

  rt.MoveCursor(20, 30);
  rt.PrintText("(Press ESC to stop)");
  rt.utter(UtteranceKind::Title, "(Press ESC to stop)");
  rt.MoveCursor(2, 20);
  NarrateOrPause(s, "Sound1.vox", 4);
}

void ReadNarrationLine(Show& s) {
  // The one error trap of the show's reading: any run-time error while the narration line is
  // read or decoded (the end of the script, an undecodable character) ends the show. The
  // interrupted step is never resumed.
  bool trapped = false;
  try {
    const Text stored = s.rt.ReadLine(s.ScriptChannel);
    s.NarrationLine = script::DecodeLine(stored);
  } catch (const runtime::RuntimeError&) {
    trapped = true;
  }
  // The trap is cleared before the end of the show runs: nothing guards its steps.
  if (trapped) EndOfShow(s);
}

void EndOfShow(Show& s) {
  runtime::Runtime& rt = s.rt;
  rt.MarkStage(runtime::kClosingStage, 0);
  rt.CloseAll();
  if (Voiced(s)) sound::Narrate(s, "Final.vox");
  closing::ShowClosingScreens(s);
  rt.MoveCursor(24, 1);
  rt.EndProgram(0);
}

void RunShow(runtime::Runtime& rt) {
  // The module state starts with the values the Show struct gives its fields (ReplyText is
  // the companion's opening line, the palette buffer all zeros); the gallery captions are
  // the show's own.
  Show s(rt);
  s.GalleryCaptions = kGalleryCaptions;

  script::ReadSetup(s);
  DetectDisplay(s);
  ShowTitle(s);

  rt.ClearScreen();
  screen::DrawFrame(s);

  // The introductory narration, or its caption on row 5 for five seconds.
  ReadNarrationLine(s);
  if (Voiced(s)) {
    sound::Narrate(s, s.NarrationLine);
  } else {
    rt.MoveCursor(5, screen::CentreColumn(s.NarrationLine, script::kCaptionCentre));
    rt.PrintText(s.NarrationLine);
    rt.utter(runtime::UtteranceKind::Caption, s.NarrationLine);
    rt.PauseSeconds(5);
  }

  // The picture kit is prepared for every display code, 0 included; its statuses are not
  // examined, so a failure there does not stop the show.
  kit::SetDisplay(s.kit, s.DisplayCode);
  kit::SetDisplayMode(s.kit, 1);
  screen::ShowGallery(s);
  // In the text layout the kit showed the gallery in its own graphics mode: back to the text
  // screen, so the frame and the conversation can be read.
  if (s.DisplayCode == 0) kit::SetDisplayMode(s.kit, 0);

  RunConversation(s);
}

}  // namespace show
