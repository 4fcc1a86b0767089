#pragma once
// host/audio/: the speaker through an SDL audio device, for the front-ends that play sound
// (the window and the terminal); the rendering and the WAV files come from host/common/.
//
// The speaker played through an SDL audio device, as the window and the terminal front-ends
// play it (the rendering and the WAV files are host/common's), and, on request, recorded to a
// numbered WAV file.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/common/speaker_wave.h"
#include "host/common/wav_writer.h"
#include "pc/machine.h"

namespace host {

struct AudioSettings {
  bool mute = false;  // no audio device at all
  int volume = 100;   // 0..100
};

// The speaker's sound for a front-end: call update() from every pump. Samples due by the
// machine's clock are rendered and pushed into a lock-free ring that the audio device's
// callback drains, about one tick and a half ahead of the device, so the device always has
// sound and the show's clock stays the master. When the device and the clock slowly drift
// apart, the ring is evened out only while the speaker is silent, so no note is ever cut or
// stretched; when the ring runs dry, the callback fades out instead of clicking. While the
// show is quiet (nothing sounding or queued) the device is paused; it starts again with
// the next note. A device left paused for a second is closed (a paused device's thread still
// wakes for every buffer it plays silence into) and opened again for the next note.
//
// Speech synthesised in the process (--speak) is mixed into the same device: the audio
// callback adds it to the speaker's samples as it comes, whether the show's clock runs or is
// held for it, and the device stays open and playing until it has been heard.
class SpeakerAudio {
 public:
  // Opens the default audio device unless muted. Without a device (muted, or none there) the
  // object still renders for WAV recordings. `why` receives the reason a device did not open.
  // SDL is told to leave the program's signals alone: the front-ends handle them.
  explicit SpeakerAudio(const AudioSettings& settings, std::string* why = nullptr);
  ~SpeakerAudio();
  SpeakerAudio(const SpeakerAudio&) = delete;
  SpeakerAudio& operator=(const SpeakerAudio&) = delete;

  // Whether the show has sound: a device opened, and opened again whenever it was closed.
  bool hasDevice() const { return sound_; }
  // Whether the device is open at the moment (it is closed while the show stays quiet).
  bool deviceOpen() const { return device_ != 0; }
  // Whether the device is playing: from the first sound on, until the speaker has fallen
  // silent and the device has played all it was given.
  bool playing() const;
  // Renders and plays what the speaker sounded up to the machine's clock; closes a device
  // paused long enough. Called at every pump, and now and then while the show waits.
  void update(const pc::Machine& machine);
  // Mixes `samples` (mono 16-bit, `rate` a second) into the sound from now on, at the volume
  // the speaker plays at; nothing when there is no device.
  void say(const std::vector<std::int16_t>& samples, int rate);
  // How many samples of speech the device has still to play.
  std::size_t speechLeft() const;
  // Holds the speaker's timeline for update(): called at every event, so no entry to be heard
  // is forgotten before it is rendered (see pc::Speaker::markTimeline).
  void follow(const pc::Speaker& speaker) { wave_.follow(speaker); }

  // WAV recording of the speaker: a numbered file in `dir`, which a signal that ends the
  // program also leaves as a WAV file of what was recorded. Returns the file's path.
  std::filesystem::path startRecording(const std::filesystem::path& dir);
  // Finishes the recording; returns its path (empty when none was running). Throws
  // std::runtime_error when the recording could not be written, its name given back
  // (GiveBackReservedFile).
  std::filesystem::path stopRecording();
  bool recording() const { return recorder_ != nullptr; }

 private:
  // Samples in the ring, waiting for the device.
  std::size_t queued() const;
  // Opens the device, paused; false when it cannot be opened (`why` says why).
  bool openDevice(std::string* why);
  // Lets the ring run down while the show is quiet, pauses the device once it is empty, and
  // closes it once it has been paused for a while.
  void rest();
  // Whether every sample of the timeline's sounds has been rendered.
  bool rendered(const pc::Timeline& timeline) const;
  friend struct AudioCallback;
  void fill(std::int16_t* out, int count);
  void push(const float* samples, std::size_t count);
  void pushSilence(std::size_t count);

  static constexpr std::size_t kRingSize = 1 << 15;  // samples, about 0.74 s
  AudioSettings settings_;
  std::uint32_t device_ = 0;  // the SDL audio device while it is open
  bool sound_ = false;        // a device opened, and each time it was opened again
  bool subsystemStarted_ = false;
  std::chrono::steady_clock::time_point pausedAt_;  // when the device was last paused
  SquareWave wave_;
  std::vector<float> scratch_;
  std::unique_ptr<WavWriter> recorder_;
  bool primed_ = false;   // the device has been started (and not paused since)
  bool resting_ = false;  // the show is quiet: nothing is pushed, the ring runs down
  double fill_ = 0;       // the ring's smoothed fill just after a push

  // Single producer (the show's thread), single consumer (the audio callback).
  std::vector<std::int16_t> ring_;
  std::atomic<std::size_t> head_{0};  // written by the producer
  std::atomic<std::size_t> tail_{0};  // written by the consumer
  float fade_ = 0;  // the callback's last output, faded out when the ring runs dry

  // Speech still to be played, at the device's rate: appended with the device locked, taken
  // by the callback.
  std::vector<std::int16_t> speech_;
  std::size_t speechTaken_ = 0;
  bool speechStarted_ = false;  // the speech, not a note, started the device
};

}  // namespace host
