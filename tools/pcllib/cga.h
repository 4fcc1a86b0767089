#pragma once
// Four-colour pictures for the text layout, whose gallery the picture kit shows in the CGA's
// 320 x 200 mode: each picture asks for its four colours (a background colour and one of the
// mode's palettes) in its header, and every picture shown there recolours the whole screen.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "imaging/png.h"
#include "kit/pcx_format.h"
#include "pc/colours.h"
#include "pcllib/pcx.h"

namespace pcllib {

// One choice the kit can make, and the colours pixel values 0 to 3 then show.
struct CgaColours {
  kit::CgaPaletteChoice choice;
  std::array<pc::Rgb, 4> colours{};
};

// The colours of a choice as the adapter shows them.
CgaColours ColoursOf(kit::CgaPaletteChoice choice);

// What the author fixed of the choice: the palette (0, 1, each plain or intense) and the
// background colour (0-15); what is left open is chosen.
struct CgaRequest {
  std::optional<kit::CgaPaletteChoice> palette;  // its palette and intensity are used
  std::optional<int> background;
};

struct CgaPick {
  CgaColours colours;
  bool readable = true;  // colour 3, the captions' colour, reads well on the background
};

// The choice that serves all `images` together best: of the 64 (two palettes, each plain or
// intense, on any of the 16 background colours) that agree with `request`, the one whose
// nearest colours lie closest to the pictures' pixels (the least sum of squared distances),
// among those whose colour 3 reads well on the background when there are any. Ties go to
// palette 0 before 1, plain before intense, the lower background colour first, so the same
// pictures always give the same choice.
CgaPick BestCgaColours(const std::vector<const imaging::Image*>& images,
                       const CgaRequest& request = {});

// The PC colour of a name ("black" ... "white", blanks or hyphens alike, any case) or of a
// number 0-15; nothing for anything else.
std::optional<int> PcColourNamed(const std::string& name);

// The picture in the four colours, each pixel the nearest one (or dithered).
IndexedImage MapToCga(const imaging::Image& image, const CgaColours& colours, bool dither);

// "CGA palette 1, intense, on black: 0 #000000, 1 #55FFFF, 2 #FF55FF, 3 #FFFFFF".
std::string DescribeCgaColours(const CgaColours& colours);

}  // namespace pcllib
