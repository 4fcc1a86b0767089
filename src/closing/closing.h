#pragma once
#include "show/state.h"

namespace closing {

// The four or five information pages at the end of the show.
void ShowClosingScreens(show::Show& s);

}  // namespace closing
