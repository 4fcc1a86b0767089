#pragma once
// state/: the show's module state (Show), one field per module variable, which every part of the
// show works on.
#include <array>
#include <cstdint>

#include "kit/kit.h"
#include "runtime/runtime.h"

namespace show {

using runtime::Text;

// The three companion personalities printed under the gallery pictures; the start-up puts
// them into GalleryCaptions.
inline const std::array<Text, 3> kGalleryCaptions = {"Mira", "Lena", "Tess"};

// The show's module state, one field per module variable, with its start value, plus the
// run-time services every procedure works through and the picture kit's own state.
struct Show {
  explicit Show(runtime::Runtime& runtime) : rt(runtime), kit(runtime) {}

  runtime::Runtime& rt;
  kit::Kit kit;

  Text ReplyText = "What is your name?";
  Text SaidText;
  Text UserName;
  Text CompanionName;
  Text Subtitle;
  Text VoiceFlag;
  std::int16_t ScriptChannel = 0;
  std::int16_t DisplayCode = 0;
  std::int16_t ScreenWidth = 0;
  std::int16_t ScreenHeight = 0;
  std::int16_t LayoutRows = 0;
  bool NameKnown = false;
  Text NarrationLine;
  kit::PaletteWords PaletteBuffer{};
  std::array<Text, 3> GalleryCaptions{};
  Text LastFaceName;
};

// Voiced exactly when VoiceFlag is the capital letter V.
inline bool Voiced(const Show& s) {
  return s.VoiceFlag == "V";
}

}  // namespace show
