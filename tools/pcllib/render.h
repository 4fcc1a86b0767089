#pragma once
// A library picture shown through the picture kit, as the show shows it.
#include <filesystem>
#include <string>

#include "pc/video.h"

namespace pcllib {

struct RenderOptions {
  int display = 7;           // the kit's display code: 7 (VGA layout), 5 (EGA) or 0 (text)
  bool wholeScreen = false;  // the whole screen rather than the picture's own rectangle
};

// Selects the display, switches its mode on, reads and applies the picture's palette and
// draws the picture at (0, 0) on an emulated adapter, then returns what the monitor shows, as
// the mode's colour indices and colours (a recording's page): the picture's rectangle (cut to
// the screen) or the whole screen. Throws LibraryError with the kit's status in words when an
// operation fails.
pc::IndexedFrame RenderPicture(const std::filesystem::path& library, const std::string& name,
                               const RenderOptions& options);

}  // namespace pcllib
