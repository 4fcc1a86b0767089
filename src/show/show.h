#pragma once
// show/: the driver on top of every part: the whole show (RunShow), its title and end
// (ShowTitle, EndOfShow, ReadNarrationLine), the display it finds (DetectDisplay), the
// conversation (RunConversation) and the concealment screen (ShowConcealment).
#include "state/state.h"

namespace show {

// The whole show: start-up, title, frame, introductory narration, pictures, gallery, the
// conversation, and the end of the show. Never returns: it ends through EndProgram.
void RunShow(runtime::Runtime& rt);

void ShowTitle(Show& s);
void ReadNarrationLine(Show& s);
[[noreturn]] void EndOfShow(Show& s);
void DetectDisplay(Show& s);
[[noreturn]] void RunConversation(Show& s);
void ShowConcealment(Show& s);

}  // namespace show
