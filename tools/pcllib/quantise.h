#pragma once
// Reducing a true-colour picture to the 16 colours of a PCX picture.
#include <array>

#include "imaging/png.h"
#include "pcllib/pcx.h"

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

// The nearest of the 64 EGA colours, component by component.
pc::Rgb NearestEgaColour(pc::Rgb colour);

}  // namespace pcllib
