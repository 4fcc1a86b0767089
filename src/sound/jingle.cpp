#include "runtime/runtime.h"
#include "sound/sound.h"

namespace sound {

void PlayJingle(show::Show& s, std::int16_t selector) {
  // Background music holds from the first jingle on, for every later tune and tone.
  s.rt.PlayTune("MB");
  // A waiting ESC means the user wants the show over: no tune, and the key is used up here.
  // Any other waiting key is dropped.
  if (s.rt.PollKey() == "\x1b") return;
  s.rt.PlayTune(selector == 1 ? kShortTune : kLongTune);
}

}  // namespace sound
