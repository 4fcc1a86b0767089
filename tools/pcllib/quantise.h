#pragma once
// Reducing a true-colour picture to the 16 colours of a PCX picture.
#include <array>
#include <vector>

#include "imaging/png.h"
#include "pc/colours.h"
#include "pcllib/pcx.h"
#include "script/rules.h"

namespace pcllib {

enum class PaletteChoice {
  // The 16 colours that serve the picture best; they show exactly in the VGA layout.
  Best,
  // 16 of the 64 colours an EGA shows (components 00h, 55h, AAh, FFh): the picture looks the
  // same in the VGA and the EGA layouts.
  Ega,
};

struct QuantiseOptions {
  PaletteChoice palette = PaletteChoice::Best;
  bool dither = false;  // Floyd-Steinberg error diffusion
};

// The picture in 16 colours. A picture of at most 16 colours (16 EGA colours for Ega) keeps
// them exactly. The palette is ordered from dark to light, so that index 0, which the show's
// background uses, is the darkest colour and index 15, its text colour, the lightest; unused
// entries are black.
IndexedImage Quantise(const imaging::Image& image, const QuantiseOptions& options);

// The entries the show colours its frame and its text with while a picture is shown, and the
// colours they have before the first picture: the background behind the text black, the
// frame's fill magenta, its outlines and all text white.
struct KeptEntry {
  int entry;
  pc::Rgb colour;
  const char* use;
};
inline constexpr std::array<KeptEntry, 3> kKeptEntries = {{
    {script::kTextBackgroundEntry, pc::kPcColours[0], "the background behind the text"},
    {script::kFrameFillEntry, pc::kPcColours[5], "the frame's fill"},
    {script::kTextEntry, pc::kPcColours[15], "the frame's outlines and all text"},
}};

// One palette for all `images` together: the kept entries hold their colours, and the other
// 13 the colours that serve all the pictures best (16 EGA colours for Ega), ordered from
// dark to light around the kept ones.
std::array<pc::Rgb, 16> SharedPalette(const std::vector<const imaging::Image*>& images,
                                      PaletteChoice choice);
// The picture in the colours of `palette`, each pixel the nearest one.
IndexedImage MapToPalette(const imaging::Image& image, const std::array<pc::Rgb, 16>& palette,
                          bool dither);
// The same with fewer colours: indices 0 to colours.size() - 1, the palette's first entries.
IndexedImage MapToColours(const imaging::Image& image, const std::vector<pc::Rgb>& colours,
                          bool dither);
// The squared distance of two colours, by which every nearest colour is chosen.
int ColourDistance(pc::Rgb a, pc::Rgb b);

// The nearest of the 64 EGA colours, component by component.
pc::Rgb NearestEgaColour(pc::Rgb colour);

}  // namespace pcllib
