#pragma once
// host/terminal/: the front-end in a terminal: the PC's screen as character cells (cells.h),
// the terminal's keys as the PC's (terminal_keys.h), the speaker through host/audio/.
//
// The terminal front-end: the emulated PC's 80 x 25 text screen cell for cell in a terminal
// (ncursesw), its graphics as half-block characters, the terminal's keys as the PC's, and the
// speaker through SDL audio when a sound device is there.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/audio/speaker_audio.h"
#include "host/terminal/cells.h"
#include "runtime/host.h"

typedef struct screen SCREEN;

namespace host {

struct TerminalOptions {
  AudioSettings audio;
  // Where the lines said before the show takes the terminal go (the show's keys, and that
  // there is no sound device); none: nowhere.
  std::ostream* startMessages = nullptr;
  int escapeDelayMs = 25;  // how long a lone ESC waits for the rest of a key's sequence
  // F8: turns the show's speech on or off (--speak) and says which, through the voice itself;
  // returns whether it is on now. None: the show has no voice (F8 says so).
  std::function<bool(runtime::Runtime&)> toggleSpeech;
};

// The terminal cannot be used: standard input or output is not a terminal, or curses does
// not know it.
class TerminalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The exit status of a program ended by signal `sig`: 128 + its number, as shells report it.
inline int SignalExitStatus(int sig) {
  return 128 + sig;
}

// Only one terminal host exists at a time: it owns the terminal. The terminal is given back
// as it was on every way out: the destructor, exit(), std::terminate, and the ending signals
// (files::kEndingSignals: SIGINT from Ctrl+C, SIGTERM, SIGHUP, SIGQUIT, ...), which end the
// program at the next pump with SignalExitStatus; crashes restore the terminal's modes before the
// default action.
// The show's own keys, said as the terminal starts.
inline constexpr const char* kShowKeysLine =
    "dvdemo: the show's keys: type your name and press Enter when asked; ESC ends the show at "
    "the end of a turn; any key turns a closing page; Ctrl+C ends it at once";

class TerminalHost : public runtime::Host {
 public:
  explicit TerminalHost(const TerminalOptions& options = {});
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Before the show starts: while the terminal is smaller than 80 x `rows`, says so and waits
  // for it to be enlarged. Returns 0 once it fits, or the exit status when a signal ends the
  // wait (Ctrl+C).
  int waitForRoom(int rows = 25);

  void pump(runtime::Runtime& rt) override;
  void sleepUntil(runtime::Runtime& rt, std::chrono::steady_clock::time_point until) override;
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override;
  bool pumpWhileCommandRuns(runtime::Runtime& rt) override;
  // --step: the show paused until F2, as F2 pauses it.
  bool awaitGoOn(runtime::Runtime& rt) override;

  // The speaker's sound device, none when the terminal plays no sound.
  SpeakerAudio* audio() { return audio_.get(); }

  // Gives the terminal back now (idempotent).
  void restore();

 private:
  // The steps of starting up, in order.
  void openAudio();
  void sayHowToUse();
  void startCurses();
  void setUpTextColours();

  void service(runtime::Runtime& rt);
  void readKeys(runtime::Runtime* rt);
  void present(runtime::Runtime& rt);
  void drawText(const TermPicture& p);
  void drawGraphics(const TermPicture& p);
  bool fits(int rows) const;
  void showTooSmall(int rows);
  void throwIfSignalled() const;
  // F2: the show paused, "Paused" over its picture, until F2 again; every other key goes to
  // nobody. The clock's hold is recorded as `why`.
  void pauseShow(runtime::Runtime& rt, std::string_view why);
  // F3 came (held, its repeats keep coming): fast-forward until they stop.
  void holdFastForward(runtime::Runtime& rt);
  // Lets go of fast-forward once F3's repeats have stopped (or at once with `now`).
  void checkFastForward(runtime::Runtime& rt, bool now = false);
  void drawPaused();
  // F8: the speech turned on or off, a notice on the bottom row saying which for a few
  // seconds.
  void toggleSpeech(runtime::Runtime& rt);
  void drawNotice();

  TerminalOptions options_;
  SCREEN* screen_ = nullptr;
  std::unique_ptr<SpeakerAudio> audio_;
  std::string soundMissing_;               // why there is no sound device, when there is none
  ColourDepth depth_ = ColourDepth::Mono;  // for the graphics cells
  bool textColours16_ = false;             // curses pairs of 16 foregrounds, else 8 and bold
  bool textColours_ = false;
  TermPicture shown_;
  bool haveShown_ = false;
  bool shownGraphics_ = false;
  bool tooSmall_ = false;
  bool dirty_ = true;
  bool resized_ = false;
  // While F3 is held: when its repeats will have stopped if no other comes.
  std::optional<std::chrono::steady_clock::time_point> fastUntil_;
  bool paceChanged_ = false;  // the show's sleep ends early: its deadline moved
  bool pauseAsked_ = false;   // F2 was read: the show pauses at the next pump
  bool speechAsked_ = false;  // F8 was read: the speech is toggled at the next pump
  bool toggling_ = false;     // ... and is being toggled (its announcement heard out)
  std::string notice_;        // shown on the bottom row until noticeEnds_
  std::chrono::steady_clock::time_point noticeEnds_{};
  std::chrono::steady_clock::time_point lastPresent_{};
  std::chrono::steady_clock::time_point lastCheck_{};
};

}  // namespace host
