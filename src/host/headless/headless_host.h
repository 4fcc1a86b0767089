#pragma once
// host/headless/: the front-end without a screen: the key script (key_script.h) and the
// recording of a run (events, screens, sound).
//
// The headless front-end: no window and no terminal. Keys come from a key script, time from the
// machine's clock (virtual by default), and what a viewer would have seen and heard can be
// recorded: DIR/events.jsonl, DIR/screens/NNNN.png and .txt, DIR/speaker.wav. Each file is put
// in place whole once it is written, and goes to the disk when the system writes it back, as
// any program's output does. The results are also kept in memory for tests.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/files.h"
#include "host/headless/key_script.h"
#include "pc/video.h"
#include "runtime/host.h"
#include "runtime/runtime.h"

namespace host {

// The exit status of a run stopped because the key script ran out.
inline constexpr int kKeysRanOut = 3;
// The exit status of a run stopped because one command ran longer than a headless run waits.
inline constexpr int kCommandTooLong = 124;  // as timeout(1) reports a time limit

struct HeadlessOptions {
  KeyScript keys;
  // Where to write the recording; nothing is written when not given. The folder must be new or
  // empty, so no earlier recording is overwritten.
  std::optional<std::filesystem::path> recordDir;
  // Encodes a page's picture, the bytes of screens/NNNN.png in the recording; the program
  // gives it (a PNG encoder), so the headless host needs no picture library of its own and
  // also runs where there is none (the web player). A recording needs it: without it the host
  // refuses to record (RecordingError).
  std::function<std::string(const pc::VideoAdapter&)> encodePicture;
  // Where messages (the key script running out, a recording failing) go besides messages().
  std::ostream* messageStream = nullptr;
  // How long the program may only poll the keyboard and the clock before the run is stopped.
  double idleLimitSeconds = 600;
  // A run never hangs: with no key left to give, a program that waits for typed keys, or only
  // polls for idleLimitSeconds, is stopped (exit status kKeysRanOut). Off when a person is at
  // a keyboard beside the script (a window or terminal with --keys or --record).
  bool stopWhenKeysRunOut = true;
  // Whether results() keeps every event and every page's text (for tests and callers that
  // read them afterwards). Off, memory stays the same however long the show runs: the events
  // only go to the recording, and only the last page is kept to compare the next one with.
  bool keepResults = true;
  // How long, in real seconds, a run with stopWhenKeysRunOut waits for one command (the
  // narrator) before it kills it with all it started and stops (exit status kCommandTooLong).
  double commandLimitSeconds = kDefaultCommandLimit;
  static constexpr double kDefaultCommandLimit = 60;
};

// Cannot record (the folder is not empty or cannot be written).
class RecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a run left behind. `events`, `pages` and `finalFrame` stay empty unless
// HeadlessOptions::keepResults.
struct Results {
  std::vector<runtime::Event> events;
  // The text of each page a viewer saw, as in screens/NNNN.txt: a line per row of the grid,
  // code page 437 as UTF-8, blanks at the right dropped, each line ended by \n.
  std::vector<std::string> pages;
  pc::Frame finalFrame;
  std::string finalText;
  std::string messages;
};

// The screen's text grid in the form of a page (see Results::pages).
std::string ScreenText(const pc::VideoAdapter& video);

class HeadlessHost : public runtime::Host {
 public:
  // Opens the recording, if any. Throws RecordingError.
  explicit HeadlessHost(HeadlessOptions options);
  ~HeadlessHost() override;

  void pump(runtime::Runtime& rt) override;
  void awaitTyping(runtime::Runtime& rt) override;
  // The next "at" key, or the next "on" key once its text was written.
  std::optional<double> nextTimedKey(const runtime::Runtime& rt) const override;
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override;
  void beforeScreenChange(runtime::Runtime& rt) override;
  // A running command is not idling: the idle watch starts afresh when it ends.
  bool pumpWhileCommandRuns(runtime::Runtime& rt) override;

  // The program has ended: keeps the last page and the final screen, writes the speaker's
  // sound and closes the recording. Throws RecordingError if any part of the recording could
  // not be written (the run's results in memory are complete all the same).
  void finish(runtime::Runtime& rt);

  const Results& results() const { return results_; }
  Results takeResults() { return std::move(results_); }

 private:
  struct Armed {
    std::size_t index;  // into onTextKeys_
    double due;
  };

  void give(const KeyEvent& ev, double now);
  void feedKeyboard(runtime::Runtime& rt);
  bool timedKeysLeft() const;
  [[noreturn]] void stop(runtime::Runtime& rt, const std::string& why);
  void keepPage(runtime::Runtime& rt);
  void message(const std::string& text);
  void recordingFailed(const std::string& what);
  void writeEvents();
  class PageWriter;
  class SoundWriter;

  HeadlessOptions options_;
  // The key script's events by kind: "at" events come at their time, "input" events when the
  // program waits for typed keys, "on" events a while after their text appears on the screen.
  std::vector<KeyEvent> timedKeys_, typedKeys_, onTextKeys_;
  std::size_t nextTimed_ = 0, nextTyped_ = 0, nextOnText_ = 0;
  // Whether the next "on" event's text stood on the screen at the last text written: it
  // fires when the text comes onto the screen anew, not while it stays there.
  bool onTextShown_ = false;
  std::deque<Armed> armed_;
  std::deque<pc::Key> pending_;  // given keys waiting for room in the keyboard buffer
  double lastActivity_ = 0;
  // When the running command started (real time), and its program's name.
  std::chrono::steady_clock::time_point commandStarted_;
  std::string commandName_;
  bool stopped_ = false;
  bool finished_ = false;

  Results results_;
  std::size_t pagesKept_ = 0;
  std::string lastPageText_;
  std::optional<pc::VideoAdapter> lastPage_;  // the screen as it was when last kept
  std::unique_ptr<PageWriter> pageWriter_;    // writes the recording's pages
  std::unique_ptr<SoundWriter> soundWriter_;  // and its sound

  std::optional<files::SafeFile> eventsFile_;
  std::string eventsBuffer_;  // events not yet written, in blocks
  std::string recordingError_;
};

}  // namespace host
