#pragma once
// host/window/: the front-end in an SDL window: the picture scaled (host/common/scaler.h), the
// window's keys as the PC's (pc_keys.h), the speaker through host/audio/, screenshots and
// recordings as numbered files.
//
// The window front-end: the emulated PC's screen in an SDL window, its speaker through SDL
// audio, and the real keyboard as the PC's.
#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/audio/speaker_audio.h"
#include "host/common/scaler.h"
#include "imaging/png.h"
#include "pc/video.h"
#include "runtime/host.h"

namespace host {

struct WindowOptions {
  int scale = 2;  // each pixel shown as scale x scale (or stretched down the screen)
  // The window fits the usable screen: scale 0 is the largest scale that fits, and a larger
  // scale than that is reduced to it, with a message.
  bool fitScreen = false;
  bool aspect = false;  // stretch every mode to a 4:3 picture, as a monitor showed it
  // How the picture fills a window larger than it, or the screen in fullscreen; exactScale
  // keeps it at `scale` whatever the window's size (--scale N).
  Scaling scaling = Scaling::Sharp;
  bool exactScale = false;
  AudioSettings audio;
  // Where Ctrl+F5 screenshots and Ctrl+F6 recordings go; empty: nowhere (the keys say so).
  std::filesystem::path screenshotDirectory;
  std::filesystem::path soundDirectory;
  // F8: turns the show's speech on or off (--speak) and says which, through the voice itself;
  // returns whether it is on now. None: the show has no voice (F8 says so).
  std::function<bool(runtime::Runtime&)> toggleSpeech;
};

// SDL could not start its video or open a window (no display, for instance).
class WindowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The shape of the window's own keys, apart from the keys the show gets.
enum class WindowCommand {
  None,
  Help,
  Pause,
  FastForward,
  ToggleSpeech,
  ToggleFullscreen,
  Screenshot,
  ToggleRecording
};
// F1, F2, F3, F8, Alt+Enter, Ctrl+F5 and Ctrl+F6 are the window's; the show never sees them.
WindowCommand CommandForKey(SDL_Keycode key, Uint16 mod);

class WindowHost : public runtime::Host {
 public:
  // Starts SDL video and opens the window (and the audio device unless muted); throws
  // WindowError when there is no display to open a window on.
  explicit WindowHost(const WindowOptions& options = {});
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Reads the window's events into the keyboard, plays the speaker and presents a frame when
  // the screen changed (at most about 60 a second). Closing the window ends the program.
  void pump(runtime::Runtime& rt) override;
  // Waits for the deadline while handling events: any event ends the wait at once.
  void sleepUntil(runtime::Runtime& rt, std::chrono::steady_clock::time_point until) override;
  // A key the show takes ends the title's ESC note when it is the ESC.
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override;
  // The conversation's turns: an ESC pressed in one is taken when the turn ends.
  void onStage(runtime::Runtime& rt, std::string_view stage, int number) override;
  void beforeScreenChange(runtime::Runtime& rt) override;
  bool pumpWhileCommandRuns(runtime::Runtime& rt) override;
  // --step: the show paused until F2, as the pause key pauses it.
  bool awaitGoOn(runtime::Runtime& rt) override;

  // ---- For tests and the capture keys ---------------------------------------------------
  // Presents the screen as it is now, whatever the frame rate.
  void presentNow(runtime::Runtime& rt);
  // When set, every present reads the renderer's output back (before it is shown), and each
  // page complete before a screen change is kept in pages().
  void setReadBack(bool on) { readBack_ = on; }
  const imaging::Image& shown() const { return shown_; }
  const std::vector<imaging::Image>& pages() const { return pages_; }
  // The frame last presented, at the scale it was shown (what Ctrl+F5 saves).
  imaging::Image lastImage() const;
  bool fullscreen() const;
  void toggleFullscreen();
  std::filesystem::path saveScreenshot(runtime::Runtime& rt);
  std::filesystem::path toggleRecording(runtime::Runtime& rt);
  SpeakerAudio& audio() { return *audio_; }
  SDL_Window* window() { return window_; }
  // Handles one SDL event as the window does.
  void handleEvent(runtime::Runtime& rt, const SDL_Event& e);
  // F1: the help over the show until F1 or Esc (or the window is closed). The show waits
  // meanwhile: its real clock is held, so nothing it says or plays is missed. `whileShown`
  // (for tests) is called once the help is on the screen, in place of waiting for a key.
  void showHelp(runtime::Runtime& rt, const std::function<void()>& whileShown = {});
  bool helpShown() const { return overlay_ == Overlay::Help; }
  // F2: the show paused, saying so over its picture and in the title, until F2 again (or the
  // window is closed); keys pressed meanwhile go to nobody. `why` names the pause in the event
  // log ("pause", or "step" for a --step pause). `whileShown` as for showHelp.
  void pauseShow(runtime::Runtime& rt, std::string_view why,
                 const std::function<void()>& whileShown = {});
  bool paused() const { return overlay_ == Overlay::Paused; }
  // F8: the speech turned on or off, the title saying which for a few seconds.
  void toggleSpeech(runtime::Runtime& rt);
  // The window's title as it is now.
  std::string title() const;
  // A note kept in the window's title until replaced (empty: none), e.g. why a rebuilt show
  // was not started.
  void setTitleNote(std::string note);
  // Whether the window has been closed.
  bool closed() const { return closed_; }
  // The title's note that an ESC waits for the end of the turn.
  static constexpr const char* kEscNote = "ESC: the show ends at the end of this turn";

 private:
  // The scale the window is shown at, from the options and the screen.
  void fitScale();
  // SDL's renderer when a graphics card draws the window (or SDL_RENDER_DRIVER names one);
  // else none, and the window's own surface is drawn into.
  void chooseDrawing();
  void service(runtime::Runtime& rt);
  void drainEvents(runtime::Runtime& rt);
  void present(runtime::Runtime& rt, bool force);
  bool frameDue(std::chrono::steady_clock::time_point now) const;
  SDL_Rect takeFrame(const pc::VideoAdapter& video);
  void fitWindowToMode(const pc::Frame& frame);
  DisplayGeometry drawingSize(const pc::Frame& frame) const;
  // Where the frame goes in `out` (host/common/scaler.h).
  FramePlacement placement(const pc::Frame& frame, const DisplayGeometry& out) const;
  // The picture drawn into the box: the frame itself, scaled up by whole pixels as it is
  // drawn, or (`scaled`) the frame at the whole scale, which the drawing then fits to the box.
  struct Source {
    bool scaled = false;
    imaging::Image image;
    int width = 0, height = 0;
    const pc::Rgb* pixels = nullptr;
  };
  Source sourceOf(const pc::Frame& frame, const FramePlacement& p) const;
  bool uploadFrame(const pc::Frame& frame, const SDL_Rect& changed, bool whole,
                   const FramePlacement& p);
  void drawTexture(const FramePlacement& p);
  bool drawOnSurface(const pc::Frame& frame, SDL_Rect changed, bool whole,
                     const DisplayGeometry& out);
  static std::filesystem::path captureDirectory(const std::filesystem::path& folder);
  // What is shown over the show's picture while it is held.
  enum class Overlay { None, Help, Paused };
  // The show held under `overlay` until one of `goOnKeys` (or the window is closed), its clock
  // held meanwhile and recorded as `why` (none: not recorded).
  void holdUnder(runtime::Runtime& rt, Overlay overlay, std::initializer_list<SDL_Keycode> goOnKeys,
                 std::string_view why, const std::function<void()>& whileShown);
  // F3 let go of (or the show paused while it was held).
  void letGoOfFastForward(runtime::Runtime& rt);
  // A short notice in the window's title, for a few seconds.
  void notify(std::string notice);
  void updateTitle();

  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0, textureHeight_ = 0;
  // Without a renderer: the frame in the window surface's pixel format, scaled from there.
  SDL_Surface* staging_ = nullptr;
  SDL_Surface* windowSurface_ = nullptr;  // the surface last drawn into
  int surfaceWidth_ = 0, surfaceHeight_ = 0;
  std::unique_ptr<SpeakerAudio> audio_;
  std::string baseTitle_;
  std::string recordingNote_;
  std::string notice_;
  std::string titleNote_;
  std::chrono::steady_clock::time_point noticeEnds_{};
  bool titled_ = false;
  bool inConversation_ = false;  // a turn of the conversation has begun
  bool escWaiting_ = false;      // an ESC pressed there waits for the show to take it
  bool utf8Title_ = true;

  pc::Frame frame_;                             // the frame last presented
  std::optional<pc::VideoAdapter> shownVideo_;  // the adapter as it was when last drawn
  pc::IndexedFrame shownIndexed_;               // the frame last presented as colour indices
  std::vector<std::uint8_t> rowsBefore_;        // rows of it as they were before drawn again
  bool overlayDrawn_ = false;      // the help or the pause is over the picture last presented
  int shownScale_ = 1;             // ... and the whole scale it was shown at
  SDL_Rect shownBox_{0, 0, 0, 0};  // ... and where in the window
  // The user gave the window a size of their own: a change of mode keeps it (sharp scaling).
  bool userSized_ = false;
  DisplayGeometry requestedSize_;  // the size the window was last given by the program
  int frameWidth_ = 0, frameHeight_ = 0;
  bool dirty_ = true;
  bool exposed_ = true;  // the window needs painting again whatever the frame
  bool closed_ = false;
  bool windowShown_ = false;
  bool waited_ = false;  // the show has waited on the real clock
  // Whether SDL_WaitEventTimeout sleeps until an event comes; if not, how often a wait looks.
  bool waitsOnEvents_ = true;
  std::chrono::steady_clock::duration eventLookInterval_{};
  std::chrono::steady_clock::time_point created_{};
  std::chrono::steady_clock::time_point lastPresent_{};
  std::chrono::steady_clock::time_point lastCheck_{};
  bool readBack_ = false;
  Overlay overlay_ = Overlay::None;
  // The show's sleep ends early: its clock's pace changed (F3), so its deadline did too.
  bool paceChanged_ = false;
  bool fast_ = false;         // F3 is held
  bool speechAsked_ = false;  // F8 was pressed: the speech is toggled at the next pump
  bool toggling_ = false;     // ... and is being toggled (its announcement heard out)
  std::shared_ptr<const pc::FontSet> fonts_;
  imaging::Image shown_;
  std::vector<imaging::Image> pages_;
};

}  // namespace host
