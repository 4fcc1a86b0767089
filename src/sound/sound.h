#pragma once
// sound/: the show's sound: the narrator's voice (Narrate) and the jingles (PlayJingle).
#include <cstdint>

#include "state/state.h"

namespace sound {

using runtime::Text;

// MoveCursor(2, 20), then runs "Narrator " + file. A file name holding <, > or | is skipped.
void Narrate(show::Show& s, const Text& file);
// Background music from now on; ESC waiting: no tune (and the key is gone); otherwise the
// short tune for selector 1, the long tune for any other.
void PlayJingle(show::Show& s, std::int16_t selector);

inline constexpr const char* kShortTune = "O2 L16 CG O3 CEG O4 CEG O5 CEG P4";
inline constexpr const char* kLongTune =
    "O2 L32 CG O3 CEG O4 CEG O5 CEG P4 O2 L32 CG O3 CEG O4 CEG O5 CEG P4 O2 L24 CG O3 CEG O4 CEG "
    "O5 CEG P4 O2 L16 CG O3 CEG O4 CEG O5 CEG P4 O6 L1 C";

}  // namespace sound
