#pragma once
// The web front-end: the emulated PC's screen on the page's <canvas>, its keyboard from the
// page's keydown events, its speaker and the narrator's voice through WebAudio, and the show's
// files fetched from the web server as the show opens them. The page's script (web/player.js) does
// the browser's part; this side decides what to draw, sound and fetch, and when.
//
// The show runs on the browser's own thread: every wait of the real clock sleeps through the
// browser's event loop (so the page stays idle and responsive while the show waits), and the
// screen is drawn only when it changed, at most about 60 times a second.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/common/speaker_wave.h"
#include "pc/video.h"
#include "runtime/host.h"
#include "runtime/runtime.h"

namespace host {

struct WebOptions {
  bool aspect = false;  // every mode stretched to a 4:3 picture, as a monitor showed it
  bool mute = false;    // no sound at all
  int volume = 100;     // 0..100
  // Where the show's files are in the file system, and the address (a folder's URL, ending in
  // "/") they are fetched from as the show asks for them; empty when they are all there
  // already (a folder or .zip opened from the user's disk).
  std::filesystem::path showDirectory = "/show";
  std::string showAddress;
  // Keep page N's picture and leave it on the canvas when the show has ended (screenshots).
  std::optional<std::size_t> page;
};

// The picture the canvas holds for a frame: the frame as the window shows it at scale 1 (the
// 640 x 200 text screen line-doubled, or stretched to 4:3), as RGBA bytes.
struct CanvasImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};
CanvasImage CanvasImageOf(const pc::Frame& frame, bool aspect);

class WebHost : public runtime::Host {
 public:
  // `pagesKept` tells how many pages the run has kept so far (the recorder's count).
  WebHost(WebOptions options, std::function<std::size_t()> pagesKept);

  // Takes the keys typed on the page and what its controls ask for (pause, fast-forward, the
  // speed, speech), and draws the screen when it changed (at most about 60 times a second). On
  // the virtual clock it lets the browser run now and then, so the page never freezes however
  // long the show runs, and draws the screen only then.
  void pump(runtime::Runtime& rt) override;
  // Sleeps through the browser's event loop until `until`.
  void sleepUntil(runtime::Runtime& rt, std::chrono::steady_clock::time_point until) override;
  // The program's end ("exit") draws its last screen at once.
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override;
  // What the show says goes to the page's log as each utterance completes.
  void onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) override;
  // The page a viewer saw is complete: on the real clock it is drawn before the screen changes.
  void beforeScreenChange(runtime::Runtime& rt) override;
  // "Narrator FILE" plays the voice file from the show's folder; there is no other program.
  runtime::CommandOutcome runCommand(runtime::Runtime& rt,
                                     const std::vector<std::string>& argv) override;
  // Fetches a file of the show's folder from the web server, once.
  void fetchFile(const std::filesystem::path& path) override;

  // A line is complete (step=1): the show is paused until the viewer goes on.
  bool awaitGoOn(runtime::Runtime& rt) override;

  // What the page's speech toggle does (says "speech on" or "speech off"); none: the toggle
  // does nothing.
  void onSpeechToggle(std::function<void(runtime::Runtime&)> toggle) {
    toggleSpeech_ = std::move(toggle);
  }

  // The run is over and its pages are all kept: the page asked for goes on the canvas.
  void finish();

 private:
  // Takes what the page has for the show: keys go into the keyboard buffer (none while paused:
  // they go to nobody); the controls' lines are carried out only with `controls`, else kept,
  // with every key after them, for the next pump.
  void takeInput(runtime::Runtime& rt, bool controls);
  void control(runtime::Runtime& rt, std::string_view line);
  // The show's clock stands still until the page's pause control goes on (`why`: "pause",
  // "step"); the page says so meanwhile.
  void hold(runtime::Runtime& rt, std::string_view why);
  // The page is told the show's pace: paused (and why), fast-forward held, the speed.
  void tellPace(runtime::Runtime& rt);
  void present(runtime::Runtime& rt, bool force);
  void playSpeaker(runtime::Runtime& rt);
  void holdPage(runtime::Runtime& rt, std::size_t number);
  double playVoice(runtime::Runtime& rt, const std::string& name, std::string& output);

  WebOptions options_;
  std::function<std::size_t()> pagesKept_;
  std::optional<CanvasImage> held_;
  std::size_t heldNumber_ = 0;
  std::unique_ptr<SquareWave> wave_;  // at the audio device's rate, once sound has started
  std::vector<float> samples_;
  std::deque<pc::Key> pending_;         // typed keys waiting for room in the keyboard buffer
  std::deque<std::string> input_;       // the page's lines not taken yet, keys and controls
  std::string holding_;                 // why the show is paused ("pause", "step"); empty: it runs
  std::vector<std::string> afterHold_;  // controls given while paused, carried out after it
  std::function<void(runtime::Runtime&)> toggleSpeech_;
  std::set<std::string> fetched_;
  bool dirty_ = true;
  bool lineEntry_ = false;     // the page was told the show takes a typed line
  bool presented_ = false;     // a picture went to the page
  double lastPresent_ = -1e9;  // milliseconds, the page's clock
  double lastYield_ = 0;
  pc::Frame frame_;  // the frame last drawn
};

}  // namespace host
