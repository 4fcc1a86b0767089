#pragma once
// closing/: the information pages at the end of the show (ShowClosingScreens). The folder
// includes the module state, sound/ and what lies below.
// Naming: the show's procedures keep their own names (PascalCase).
#include "state/state.h"

namespace closing {

// The four or five information pages at the end of the show.
void ShowClosingScreens(show::Show& s);

}  // namespace closing
