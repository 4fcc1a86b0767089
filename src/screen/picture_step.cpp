// The picture step at the start of every conversation turn in the graphics layouts: two
// library pictures named by the script, at the portrait or the landscape position.
#include "kit/operations.h"
#include "runtime/runtime.h"
#include "screen/screen.h"
#include "script/rules.h"
#include "script/script.h"

namespace screen {

namespace {

const Text kLibrary(script::kLibraryName);
const Text kSuffix(script::kPictureSuffix);

// Shows one picture of the step; `status` always holds the latest kit operation's result.
void ShowOnePicture(show::Show& s, const Text& picture, bool second, kit::PaletteWords& palette,
                    std::int16_t& status) {
  status = kit::ReadLibraryPalette(s.kit, s.DisplayCode, kLibrary, picture, palette);

  const bool portrait = script::isPortraitKind(picture);
  const script::PicturePlace at =
      portrait ? script::portraitPlace(s.ScreenHeight) : script::landscapePlace(s.ScreenHeight);
  const bool clear =
      portrait ? script::isFaceKind(s.LastFaceName) : script::isPortraitKind(s.LastFaceName);
  if (clear) {
    s.rt.ClearScreen();
    DrawFrame(s);
  }

  status = kit::SetDisplay(s.kit, s.DisplayCode);
  status = kit::SetDisplayMode(s.kit, 1);
  status = kit::ApplyPalette(s.kit, palette);
  if (status != kit::kDone) return;

  status =
      kit::ShowLibraryPicture(s.kit, kLibrary, picture, std::int16_t(at.x), std::int16_t(at.y), 0);
  // The box is fixed in size and drawn whatever the picture did.
  s.rt.DrawBox(at.boxLeft, at.boxTop, at.boxRight, at.boxBottom);
  if (second) s.LastFaceName = picture;
}

}  // namespace

void ShowPictureStep(show::Show& s) {
  const Text firstLine = script::DecodeLine(s.rt.ReadLine(s.ScriptChannel));
  const Text secondLine = script::DecodeLine(s.rt.ReadLine(s.ScriptChannel));
  const Text first = firstLine + kSuffix;
  const Text second = secondLine + kSuffix;

  // One palette buffer for both pictures of the step: a picture that is missing leaves it
  // as it was, so the second picture then shows with the first one's colours.
  kit::PaletteWords palette{};
  std::int16_t status = kit::kDone;

  if (!firstLine.empty()) {
    ShowOnePicture(s, first, false, palette, status);
    s.rt.PauseSeconds(1);
  }
  ShowOnePicture(s, second, true, palette, status);

  if (status != kit::kDone) {
    s.rt.MoveCursor(20, 30);
    s.rt.PrintText("Error # ");
    s.rt.PrintNumber(status, runtime::NumberEnding::LineEnd);
    s.rt.MoveCursor(21, 30);
    s.rt.PrintText("Displaying ");
    s.rt.PrintText("picture");
    s.rt.PrintText(" ");
    s.rt.PrintLine(second);
  }
}

}  // namespace screen
