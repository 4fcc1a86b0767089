#include <string>

#include "script/narration_words.h"
#include "script/rules.h"
#include "sound/sound.h"

namespace sound {

namespace {

// The words of a voice file, from its words file beside it when the show has one.
std::string wordsOf(show::Show& s, const Text& file) {
  const std::optional<std::string> name = script::narrationWordsName(file);
  if (!name) return {};
  return script::readNarrationWords(s.rt.resolvePath(*name)).value_or(std::string());
}

}  // namespace

void Narrate(show::Show& s, const Text& file) {
  s.rt.MoveCursor(2, 20);
  // A voice file name that holds a redirection or a pipe, or character code 0, is never handed
  // on: that narration is skipped. The command itself never goes through a shell either, so
  // nothing in the name can start another program.
  if (script::isSkippedNarration(file)) return;
  const int said = s.rt.beginNarration(file, wordsOf(s, file));
  s.rt.RunCommand(Text(script::kNarratorCommand) + file);
  s.rt.endUtterance(said);
}

}  // namespace sound
