#pragma once
#include "show/state.h"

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
