#pragma once
// script/: the show's script file: decoding a stored line (DecodeLine), the setup at its
// start (ReadSetup) and the replies of the conversation (ReadNextReply); rules.h holds the show's
// rules about what it reads (reply layout, farewell and hide words, the narration filter), shared
// with dvscript check.
#include "state/state.h"

namespace script {

using runtime::Text;

// The show's script, in the show folder.
inline constexpr const char* kScriptFile = "DVScr.dat";

// The plain form of one stored line: the character at position i (from 1) has its code less
// i. A code that would fall below 0: "Illegal function call".
Text DecodeLine(const Text& stored);
// Seeds the random generator from the clock's seconds, opens "DVScr.dat" on the lowest free
// channel and reads the three header lines into CompanionName, Subtitle and VoiceFlag.
void ReadSetup(show::Show& s);
// Reads the next line of the script into ReplyText, decoded.
void ReadNextReply(show::Show& s);

}  // namespace script
