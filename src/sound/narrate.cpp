#include <string>

#include "script/rules.h"
#include "sound/sound.h"

namespace sound {

void Narrate(show::Show& s, const Text& file) {
  s.rt.MoveCursor(2, 20);
  // A voice file name that holds a redirection or a pipe, or character code 0, is never handed
  // on: that narration is skipped. The command itself never goes through a shell either, so
  // nothing in the name can start another program.
  if (script::isSkippedNarration(file)) return;
  const int said = s.rt.beginNarration(file, {});
  s.rt.RunCommand(Text(script::kNarratorCommand) + file);
  s.rt.endUtterance(said);
}

}  // namespace sound
