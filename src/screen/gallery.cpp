// The gallery: the three heart pictures side by side from right to left, each with its
// caption and the short jingle. Each palette applied recolours everything already shown.
#include <string>

#include "kit/operations.h"
#include "runtime/runtime.h"
#include "screen/screen.h"
#include "script/rules.h"
#include "sound/sound.h"

namespace screen {

void ShowGallery(show::Show& s) {
  const Text kLibrary(script::kLibraryName);
  for (int k = 1; k <= script::kGalleryPictures; ++k) {
    const Text name = script::galleryPicture(k);
    kit::ReadLibraryPalette(s.kit, s.DisplayCode, kLibrary, name, s.PaletteBuffer);
    kit::ApplyPalette(s.kit, s.PaletteBuffer);
    kit::ShowLibraryPicture(s.kit, kLibrary, name, std::int16_t(script::galleryX(k)),
                            std::int16_t(script::galleryY(s.ScreenHeight)), 0);
    s.rt.MoveCursor(s.LayoutRows - 1, 73 - 17 * k);
    s.rt.PrintText(s.GalleryCaptions[std::size_t(k - 1)]);
    s.rt.utter(runtime::UtteranceKind::Caption, s.GalleryCaptions[std::size_t(k - 1)]);
    const std::int16_t shortTune = 1;
    sound::PlayJingle(s, shortTune);
    s.rt.PauseSeconds(2);
  }
}

}  // namespace screen
