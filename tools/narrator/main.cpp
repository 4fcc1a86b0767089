// tools/narrator/: the narrator the show runs to speak a voice file (this program). Its decoder
// is files/vox.h, which the export of a voiced show shares. It includes files/, standard error
// kept quiet from host/common/ and the generated version header.
// Naming: types PascalCase, functions camelCase.
//
// Narrator: speaks one .vox voice file (OKI ADPCM, mono, 8 kHz) on the sound device and
// returns when it has been played.
//
//   Narrator FILE
//
// The show runs it once per narration and writes whatever it prints on its screen, so the
// messages are short. With no sound device the file is decoded and the program ends quietly.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/vox.h"
#include "host/common/quiet_stderr.h"
#include "version.h"

namespace {

// Plays the samples and waits until the device has sounded them. False when there is no
// sound device to play on.
bool play(const std::vector<std::int16_t>& samples) {
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec have{};
  {
    // Library diagnostics (audio back-ends that are not there) would land on the show's
    // screen: standard error goes nowhere while the sound device is looked for.
    host::QuietStderr quiet;
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = files::kVoxRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    // No changes allowed: SDL converts the 8 kHz mono stream to whatever the device takes.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  if (device == 0) {
    SDL_Quit();
    return false;
  }
  SDL_QueueAudio(device, samples.data(), Uint32(samples.size() * sizeof(std::int16_t)));
  SDL_PauseAudioDevice(device, 0);
  while (SDL_GetQueuedAudioSize(device) > 0) SDL_Delay(10);
  // The last buffer handed to the device still has to sound.
  SDL_Delay(Uint32(have.samples) * 1000 / Uint32(have.freq > 0 ? have.freq : 8000) + 50);
  SDL_CloseAudioDevice(device);
  SDL_Quit();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '\0') {
    std::printf("Narrator: no voice file given\n");
    return 1;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h") {
    std::printf("Usage: Narrator FILE.vox  (OKI ADPCM, mono, 8 kHz)\n");
    return 0;
  }
  if (name == "--version") {
    std::printf("Narrator %s\n", dvdemo::kVersion);
    return 0;
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    std::printf("Voice file not found: %s\n", name.c_str());
    return 1;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  if (in.bad()) {
    std::printf("Cannot read voice file: %s\n", name.c_str());
    return 1;
  }
  std::fflush(stdout);
  play(files::DecodeVox(bytes));
  return 0;
}
