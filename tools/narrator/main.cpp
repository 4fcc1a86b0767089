// tools/narrator/: the narrator the show runs to speak a voice file (this program). Its decoder
// is files/vox.h, which the export of a voiced show shares.
//
// Narrator: speaks one .vox voice file (OKI ADPCM, mono, 8 kHz) on the sound device and
// returns when it has been played.
//
//   Narrator FILE
//
// The show runs it once per narration and writes whatever it prints on its screen, so the
// messages are short. With no sound device the file is decoded and the program ends quietly.
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/vox.h"
#include "host/common/quiet_stderr.h"
#include "version.h"

namespace {

// The sound device, opened once for the whole file; none when there is no device to play on.
class Speaker {
 public:
  Speaker() {
    // Library diagnostics (audio back-ends that are not there) would land on the show's
    // screen: standard error goes nowhere while the sound device is looked for.
    host::QuietStderr quiet;
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = files::kVoxRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    // No changes allowed: SDL converts the 8 kHz mono stream to whatever the device takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_, 0);
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
  }
  ~Speaker() {
    if (device_ != 0) {
      while (SDL_GetQueuedAudioSize(device_) > 0) SDL_Delay(10);
      // The last buffer handed to the device still has to sound.
      SDL_Delay(Uint32(have_.samples) * 1000 / Uint32(have_.freq > 0 ? have_.freq : 8000) + 50);
      SDL_CloseAudioDevice(device_);
    }
    SDL_Quit();
  }
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // Queues samples, waiting while more than a second of sound is queued already, so a file of
  // any length plays in the same small memory.
  void play(const std::vector<std::int16_t>& samples) {
    if (device_ == 0) return;
    constexpr Uint32 kMostQueued = files::kVoxRate * sizeof(std::int16_t);
    while (SDL_GetQueuedAudioSize(device_) > kMostQueued) SDL_Delay(10);
    SDL_QueueAudio(device_, samples.data(), Uint32(samples.size() * sizeof(std::int16_t)));
  }

 private:
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec have_{};
};

// Opens the voice file: only a regular file, and never waiting for a pipe. -1 with the message
// printed otherwise.
int openVoiceFile(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    std::printf(errno == ENOENT ? "Voice file not found: %s\n" : "Cannot read voice file: %s\n",
                name.c_str());
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    std::printf("Cannot read voice file: %s\n", name.c_str());
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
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
  const int fd = openVoiceFile(name);
  if (fd < 0) return 1;
  std::fflush(stdout);
  // Decoded and played a piece at a time.
  Speaker speaker;
  files::VoxDecoder decoder;
  std::vector<std::uint8_t> bytes(32 * 1024);
  std::vector<std::int16_t> samples;
  for (;;) {
    const ssize_t n = read(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    samples.clear();
    for (ssize_t i = 0; i < n; ++i) {
      samples.push_back(decoder.decode(std::uint8_t(bytes[std::size_t(i)] >> 4)));
      samples.push_back(decoder.decode(std::uint8_t(bytes[std::size_t(i)] & 0x0F)));
    }
    speaker.play(samples);
  }
  close(fd);
  return 0;
}
