#pragma once
// The sound settings the window and the terminal share.
#include "app/frontends.h"
#include "host/audio/speaker_audio.h"

namespace app {

inline host::AudioSettings AudioOf(const FrontendSettings& settings) {
  host::AudioSettings audio;
  audio.mute = settings.mute;
  audio.volume = settings.volume;
  return audio;
}

}  // namespace app
