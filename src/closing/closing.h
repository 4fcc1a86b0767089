#pragma once
// closing/: the information pages at the end of the show (ShowClosingScreens).
#include "state/state.h"

namespace closing {

// The four or five information pages at the end of the show.
void ShowClosingScreens(show::Show& s);

}  // namespace closing
