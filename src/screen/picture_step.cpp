// The picture step at the start of every conversation turn in the graphics layouts: two
// library pictures named by the script, at the portrait or the landscape position.
#include "runtime/runtime.h"
#include "screen/kit/operations.h"
#include "screen/screen.h"
#include "script/script.h"

namespace screen {

namespace {

constexpr const char* kLibrary = "DemoLib.pcl";
constexpr const char* kSuffix = ".PCX";

// The 8th character of a full picture name (empty for shorter names) decides its kind.
Text eighthCharacter(const Text& name) {
  return name.size() >= 8 ? name.substr(7, 1) : Text();
}

bool IsPortraitKind(const Text& name) {
  const Text c8 = eighthCharacter(name);
  return c8.empty() || c8 == "U" || c8 == "S";
}

bool IsFaceKind(const Text& name) {
  return eighthCharacter(name) == "L" || name.rfind("Face", 0) == 0;
}

struct Position {
  int x, y;
};

// Shows one picture of the step; `status` always holds the latest kit operation's result.
void ShowOnePicture(show::Show& s, const Text& picture, bool second, kit::PaletteWords& palette,
                    std::int16_t& status) {
  status = kit::ReadLibraryPalette(s.kit, s.DisplayCode, kLibrary, picture, palette);

  const bool portrait = IsPortraitKind(picture);
  const Position at =
      portrait ? Position{200, s.ScreenHeight / 16 - 2} : Position{150, s.ScreenHeight / 10};
  const bool clear = portrait ? IsFaceKind(s.LastFaceName) : IsPortraitKind(s.LastFaceName);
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
  if (portrait) {
    s.rt.DrawBox(at.x - 1, at.y - 1, at.x + 254, at.y + 367);
  } else {
    s.rt.DrawBox(at.x - 8, at.y - 1, at.x + 363, at.y + 254);
  }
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
