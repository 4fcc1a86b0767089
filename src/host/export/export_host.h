#pragma once
// The export front-end: the show on the virtual clock with no window, written as a video. The
// picture at every frame time is what the screen showed then, scaled into one picture size for
// the whole video; the sound is the speaker's square wave, as the window plays it, with a voiced
// show's narrations mixed in from their voice files.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/speaker_wave.h"
#include "host/export/captions.h"
#include "host/export/video_file.h"
#include "imaging/png.h"
#include "pc/video.h"
#include "runtime/host.h"

namespace host {

// The video's picture size: every mode is shown in 640 x 480, as a 4:3 monitor showed it.
inline constexpr int kExportWidth = 640;
inline constexpr int kExportHeight = 480;

// The picture of an adapter's frame in a video: the window's stretch to 4:3 (its --aspect), a
// 320-pixel-wide mode shown twice across, so every mode fills kExportWidth x kExportHeight.
// Into `out`, whose memory is kept when the size is the same.
void ExportPicture(const pc::Frame& frame, imaging::Image& out);
// The same picture from the frame's colour indices, for a GIF.
void ExportPicture(const pc::IndexedFrame& frame, PaletteImage& out);

struct ExportOptions {
  std::filesystem::path file;
  VideoFormat format = VideoFormat::Mp4;
  int fps = 30;
  bool replace = false;  // --force
  // The show folder, where the narrator's voice files are.
  std::filesystem::path showFolder;
  // Where the progress bar goes (a terminal), or nothing.
  std::ostream* progress = nullptr;
  // Where messages (narrations left out) go.
  std::ostream* messages = nullptr;
  // The narrator's program: a command of it with one voice file is a narration (the name in
  // any case).
  std::string narratorProgram;
  // Where the captions go as a WebVTT file too (--captions), beside the subtitle stream an MP4
  // or a WebM file holds.
  std::optional<std::filesystem::path> captionsFile;
  // The video starts at the start of this conversation turn (runtime::kTurnStage), its time
  // 0 there; 0 or 1 exports the whole run.
  int fromTurn = 0;
};

class ExportHost : public runtime::Host {
 public:
  // Opens the video file (under a temporary name). Throws ExportError.
  explicit ExportHost(const ExportOptions& options);
  ~ExportHost() override;

  void pump(runtime::Runtime& rt) override;
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override;
  // What the show says becomes the video's captions.
  void onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) override;
  void onStage(runtime::Runtime& rt, std::string_view stage, int number) override;
  // A narration is not started: its voice is mixed in from the voice file and the command
  // lasts as long as the voice on the virtual clock, as the narrator's run would.
  runtime::CommandOutcome runCommand(runtime::Runtime& rt,
                                     const std::vector<std::string>& argv) override;

  // Speech synthesised in the process (--speak): mixed into the sound from the moment it is
  // said (the next hook that tells the time). While the show's clock is held for it (a pause
  // event, why "speech"), the video goes on: the picture stays, the speaker is silent and the
  // speech is heard, as in a window.
  void speak(const std::vector<std::int16_t>& samples, int rate);

  // The show has ended: writes the last frames and the sound up to the show's length (the
  // later of the clock and the last event) and puts the file in place. Throws ExportError.
  void finish(runtime::Runtime& rt);

  // The video's length in seconds (the show's from where the video starts), and frames
  // written, once finished.
  double length() const { return length_; }
  std::int64_t frames() const { return nextFrame_; }

 private:
  struct Voice {
    std::int64_t start;  // the sample it starts at
    std::vector<float> samples;
  };

  void framesBefore(runtime::Runtime& rt, double t);
  // Makes the picture of the screen anew when it may have changed; true when it did.
  bool updatePicture(runtime::Runtime& rt);
  void soundUntil(runtime::Runtime& rt, std::uint64_t cycle);
  // Mixes the voices due into `chunk_` (the next samples of the file) and writes it.
  void writeSound();
  // The video's time of a moment of the machine's: from where it starts, with the time held
  // for speech added.
  double videoTime(double machineTime) const { return machineTime - origin_ + held_; }
  // Speech said since the last hook, placed now.
  void placeSpeech(runtime::Runtime& rt);
  // The show's clock stood still for `seconds` of speech: as many seconds of the picture as it
  // is, and of silence with the voices over it.
  void hold(runtime::Runtime& rt, double seconds);
  // The voice file's samples; none, with a message, when it cannot be read.
  std::optional<std::vector<std::int16_t>> readVoice(const std::string& name);
  void showProgress(double showTime, bool last);
  // Adds the captions to the finished file, and writes them beside it when asked to. Throws
  // ExportError, the file removed.
  void writeCaptions();

  ExportOptions options_;
  VideoFile file_;
  SquareWave wave_;
  std::vector<float> chunk_;
  std::int64_t soundDone_ = 0;  // samples handed to the file
  std::vector<Voice> voices_;
  std::vector<std::vector<float>> speech_;  // said, at the sound's rate, not yet placed
  double held_ = 0;                         // seconds of the video the clock stood still
  CaptionCues captions_;

  std::int64_t nextFrame_ = 0;
  // The last picture made (RGB, or palette for a GIF), the adapter's frame it was made from,
  // and the frame rendered to see whether the screen changed; their memory is kept.
  imaging::Image picture_;
  PaletteImage palettePicture_;
  bool havePicture_ = false;
  pc::IndexedFrame lastIndexed_, indexed_;
  pc::Frame frame_;  // indexed_ in RGB, for an RGB picture
  bool screenChanged_ = true;

  std::string failure_;  // why writing the file failed, once it did
  // Whether the video has started (the asked turn has come), and the machine time it
  // started at: the video's time 0.
  bool started_ = true;
  double origin_ = 0;
  double lastEvent_ = 0;  // machine time
  double length_ = 0;
  std::chrono::steady_clock::time_point began_;  // when the export began, for its speed
  std::chrono::steady_clock::time_point lastProgress_;
};

}  // namespace host
