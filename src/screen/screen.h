#pragma once
// screen/: what the show draws: the frame (DrawFrame, CentreColumn), one picture step of the
// show (ShowPictureStep) and the gallery, each drawn through the picture kit (kit/).
#include "state/state.h"

namespace screen {

using runtime::Text;

// The show's frame: nested outlines and the filled picture area in the graphics layouts, the
// double-line box with the shaded block in the text layout; the title on row 1.
void DrawFrame(show::Show& s);
// centre − length \ 2.
int CentreColumn(const Text& text, int centre);
// One picture step of a conversation turn: reads the turn's two picture lines and shows them.
void ShowPictureStep(show::Show& s);
// The gallery of the three heart pictures with their captions and jingles.
void ShowGallery(show::Show& s);

}  // namespace screen
