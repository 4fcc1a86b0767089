#pragma once
// runtime/: the run-time services the show calls, as a BASIC program calls its statements:
// console, numbers, keyboard, clock, random numbers, files, tunes and tones, commands, errors and
// the program's end. They work on the emulated PC (pc/) and reach the screen, the keys and the
// sound of the outside world only through a front-end behind runtime::Host (host.h).
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "runtime/errors.h"
#include "runtime/event.h"
#include "runtime/host.h"
#include "runtime/utterance.h"

namespace runtime {

// Texts are byte strings of code page 437 characters.
using Text = std::string;

enum class ClockMode { Virtual, Real };

// The file `name` in `folder` as the program finds it: a file whose name differs only in letter
// case is the same file, as on the PC.
std::filesystem::path ResolveInFolder(const std::filesystem::path& folder,
                                      const std::filesystem::path& name);

struct Options {
  pc::AdapterKind adapter = pc::AdapterKind::Vga;
  ClockMode clock = ClockMode::Virtual;
  double startSecondsOfDay = 12 * 3600;  // the time of day the machine starts at
  // The program's current directory: files and the library are found from here, and commands
  // run in it.
  std::filesystem::path currentDirectory = std::filesystem::current_path();
  // The programs a command may start, by the name a command gives (letters of either case
  // alike), each at the path to start it from. A command naming any other program starts
  // nothing: no program is looked for in the current directory or along PATH, so a folder's
  // files are never run because of where they are.
  std::map<std::string, std::filesystem::path> programs;
  // Fonts. When not given they are made by makeFonts, or else are the system's (LoadPcFonts),
  // the first time a glyph is drawn or a text screen is rendered, so a run that needs none
  // never makes them; a missing font file then throws FontError (runtime/fonts.h) from
  // whatever needed the glyph.
  std::shared_ptr<const pc::FontSet> fonts;
  pc::FontSource::Maker makeFonts;
  // How fast the show's clock runs against the viewer's: 2 runs it twice as fast, its pauses,
  // typing and tones all half as long (a tone's pitch stays). kSlowest to kFastest.
  double speed = 1;
  // The show stands still after each line a reader may want time for (a reply complete, a
  // caption, a closing page) until the viewer goes on (Host::awaitGoOn).
  bool step = false;
};

// The range of Options::speed, and how much faster than it the clock runs while the viewer
// holds fast-forward (Runtime::fastForward).
inline constexpr double kSlowest = 0.25;
inline constexpr double kFastest = 4;
inline constexpr double kFastForward = 8;

// The tune language's state, kept from one tune to the next for the whole run.
struct TuneState {
  int octave = 4;
  int defaultLength = 4;  // 1 whole note, 4 a quarter, ... 64
  int tempo = 120;        // quarter notes a minute
  int articulation = 7;   // eighths of a note that sound: 7 normal, 8 legato, 6 staccato
  bool background = false;
};

// How PrintNumber ends what it writes: a line end, or blanks up to the next 14-column zone.
enum class NumberEnding { LineEnd, NextZone };

// A number as PrintNumber writes it: a blank or "-", the digits, a blank. Reals are rounded to
// 7 significant digits of their single-precision value, without trailing zeros or a 0 before
// the point; written out while that takes at most 7 digits before the point or 7 places after
// it, else in E notation ("1.234568E+07", "1E-08").
Text numberText(std::int16_t number);
Text numberText(float number);

// The BASIC-like run-time services the show is written against. Every call blocks; every wait
// and poll pumps the host. Time comes from the emulated PC's clock. Reading the clock or polling
// an empty keyboard costs no time; only a busy wait, the same question asked again with nothing
// done in between, waits for its answer to change: a virtual clock jumps to that moment (the
// next tick, a timed key of the host, the end of a note) and a real clock sleeps until then, so
// waiting costs no CPU and behaves the same either way.
//
// Service names are the show's own names for them (PrintText, MoveCursor, ...); the helpers a
// front-end or the picture kit needs are in camelCase.
class Runtime {
 public:
  Runtime(const Options& options, Host& host);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // ---- Console -----------------------------------------------------------------------
  // Clears the screen and homes the cursor to (1, 1).
  void ClearScreen();
  // The graphics-only form, ClearScreen(1): the same in a graphics screen mode, nothing at
  // all on the text screen.
  void ClearScreen(int graphicsOnly);
  // 1-based; off the grid: "Illegal function call".
  void MoveCursor(int row, int column);
  // Writes at the cursor. A text longer than the rest of the row starts a new row first,
  // unless the cursor is in column 1; output wraps after column 80; a line end on the
  // second-last row scrolls the rows above the last; writing the last cell does not scroll.
  void PrintText(const Text& text);
  // PrintText, then a line end.
  void PrintLine(const Text& text = {});
  // The BASIC number format: a blank or "-", the digits, a blank; reals rounded to 7
  // significant digits from single precision, no trailing zeros, no 0 before the point.
  void PrintNumber(std::int16_t number, NumberEnding ending);
  void PrintNumber(float number, NumberEnding ending);
  // 12 (640 x 480, 80 x 30 grid) or 9 (640 x 350, 80 x 25); 0 the text screen. A mode the
  // adapter lacks: "Illegal function call".
  void SetScreenMode(int mode);
  // Rectangle from (x1, y1) to (x2, y2), corners included, clipped to the screen; in the
  // foreground colour when no colour is given.
  void DrawBox(int x1, int y1, int x2, int y2, std::optional<int> colour = std::nullopt,
               bool filled = false);

  // ---- Keyboard, clock, random ----------------------------------------------------------
  // Takes one key: "" when none waits, one character, or character 0 and the scan code.
  Text PollKey();
  // 18n + n/5 ticks (rounded), or until a new key press (the key stays in the buffer).
  void PauseSeconds(float seconds);
  // "hh:mm:ss", to the nearest second.
  Text ClockTime();
  // Seconds since midnight in hundredths, stepping 18.2 times a second.
  float SecondsSinceMidnight();
  void SeedRandom(int seed);
  // The next pseudo-random r, 0 <= r < 1; equal seeds give equal sequences.
  float RandomFraction();

  // ---- Files -----------------------------------------------------------------------------
  // The lowest channel number from 1 that is not open.
  int FreeChannel();
  // Opens `name` (relative to the current directory) for reading on `channel`; a missing
  // file: "File not found"; a channel in use or out of 1..255: "Illegal function call".
  void OpenForReading(const Text& name, int channel);
  void CloseAll();
  // The next line of a channel: up to a carriage return (a line feed right after it is
  // dropped); code 26 ends the file; a last line without a break counts; none left:
  // "Input past end of file".
  Text ReadLine(int channel);
  // A line typed at the keyboard: echoed at the cursor, backspace edits, Enter ends it and
  // moves the cursor to the start of the next row.
  Text ReadLine();
  // Whether the program is in ReadLine() now, taking a typed line (where ESC takes back what
  // was typed): front-ends offer a text field for it.
  bool readingTypedLine() const { return readingTypedLine_; }
  // The prompted form: "? " first; a line holding a comma outside quotation marks gets
  // "Redo from start" on a line of its own and a new "? ".
  Text ReadLinePrompted();
  // How many channels are open (for tests and recordings).
  int openFileCount() const;

  // ---- Sound -------------------------------------------------------------------------------
  // The tune language: O, L, notes A-G with # + -, their own lengths and dots, P, MB, MF.
  // Background mode returns once the last entry is queued, waiting while the queue is full;
  // foreground mode returns when the queue has played.
  void PlayTune(const Text& tune);
  // A tone on the same queue: `ticks` clock ticks long.
  void SoundTone(float hertz, float ticks);

  // ---- Commands and the program --------------------------------------------------------------
  // Runs a program without any shell: the command is split at its first blank into the
  // program and one argument (the rest as it stands, none when empty); the program is the one
  // Options::programs gives that name. What it prints is written to the console at the cursor.
  // Silences the speaker and empties its queue. Not found: "Bad command or file name" at the
  // cursor, and the show goes on. Over 124 characters, or a start that fails otherwise: "Illegal
  // function call".
  void RunCommand(const Text& command);
  // The longest command line the command interpreter takes.
  static constexpr std::size_t kLongestCommand = 124;
  // The longest string the machine holds; ReadLine keeps no more of a line.
  static constexpr std::size_t kLongestString = 32767;
  // Closes all files, restores the start-up video mode, ends the program with `status`.
  [[noreturn]] void EndProgram(int status = 0);
  // The run-time error report: the message and position, "Hit any key to return to system",
  // waiting keys dropped, one key waited for; then the program ends with the error's number
  // as its exit status.
  [[noreturn]] void ReportError(const RuntimeError& error);

  // ---- What the program says (runtime/utterance.h), not show services ----------------------
  // The host is told of each utterance as it starts and again once it is complete. None of
  // these writes to the screen, moves the clock or counts as a service call: a run says the same
  // with or without them, tick for tick. Texts are code page 437, as the program's own.
  // An utterance starts now, with what is known of its text so far; returns its number.
  int beginUtterance(UtteranceKind kind, const Text& speaker = {}, const Text& text = {});
  // A narration starts now: its voice file and its words (UTF-8), empty when not known.
  int beginNarration(const Text& voiceFile, const std::string& words);
  // The utterance is complete now, saying `text` (when given) instead of what it began with.
  void endUtterance(int number, const std::optional<Text>& text = std::nullopt);
  // An utterance that starts and is complete at once.
  void utter(UtteranceKind kind, const Text& text, const Text& speaker = {});

  // ---- For the picture kit, front-ends and tests (not show services) -----------------------
  pc::Machine& machine() { return *machine_; }
  const pc::Machine& machine() const { return *machine_; }
  Host& host() { return host_; }
  const Options& options() const { return options_; }
  // ---- The viewer's pace (not show services: the show's clock only runs slower or faster) ---
  // The show's clock stood still for `paused` of the viewer's time: on a real clock the time a
  // front-end held the show (its help, its pause) does not count, and the show goes on where it
  // was; on a virtual clock the viewer's time moves on by it. With `why` ("pause", "step",
  // "help"), a "pause" event records it, its length in "s".
  void holdClock(std::chrono::steady_clock::duration paused, std::string_view why = {});
  // The show's clock stands still while `seconds` of the viewer's time pass (a scripted pause):
  // a real clock waits for them, pumping the host; a virtual clock counts them. Recorded as
  // holdClock records it.
  void holdFor(double seconds, std::string_view why);
  // Fast-forward held or let go: the clock runs kFastForward times its speed meanwhile.
  void fastForward(bool on);
  bool fastForwarding() const { return fastForward_; }
  // The viewer chose another speed (Options::speed, kept within kSlowest to kFastest): the
  // clock goes on from where it stands at the new pace.
  void setSpeed(double speed);
  // How many of the show's seconds pass in one of the viewer's now.
  double pace() const { return rate_; }
  // The viewer's time in seconds since the start: the wall clock's on a real clock; on a
  // virtual clock the show's time taken at its pace, with every hold added.
  double viewerSeconds() const;
  // From now on the machine's time moves on `mode`, going on from where it stands: a run
  // fast-forwarded on the virtual clock continues on the real one.
  void continueOnClock(ClockMode mode);
  // The program tells its host where it has got to: `stage` and its number, such as the
  // start of the show's turn 3 ("turn", 3).
  void MarkStage(std::string_view stage, int number);
  // A file name of the program resolved against the current directory.
  std::filesystem::path resolvePath(const Text& name) const;
  // The same name as given, against the current directory, with no look for it in another
  // letter case: the first place to try, a file that opens there being the one resolvePath
  // finds. The host is asked to bring the file first, as resolvePath does.
  std::filesystem::path exactPath(const Text& name) const;
  // Sets a BIOS video mode directly (as the picture kit does); records it. False if lacking.
  bool setVideoMode(int mode);
  // The screen mode the services believe in (0, 9 or 12) and its grid.
  int screenMode() const { return screenMode_; }
  int gridRows() const;
  int cursorRow() const { return cursorRow_; }
  // 81 once the last column of the row was written: the next character goes to the next row.
  int cursorColumn() const { return cursorCol_; }
  // Machine time in seconds since start.
  double now() const;
  // Records an event at the current time (sound that started meanwhile is recorded first).
  void emit(EventKind kind, std::vector<std::pair<std::string, Event::Value>> fields = {});
  // Plays the speaker up to now.
  void syncSound();
  // One step of a wait: time moves on to the next tick, or sooner to the cycle `until` or to
  // the next key the host times itself (Host::nextTimedKey); a real clock sleeps until then.
  // The host is pumped.
  void waitStep(std::uint64_t until = ~std::uint64_t(0));
  // A wait step of at most a tick (for tests that let the speaker play out).
  void waitTick() { waitStep(); }

 private:
  struct Channel;
  // Where a typed character of the line entry stands on the screen.
  struct EchoCell {
    int row = 0;
    int column = 0;
    std::uint64_t scrolls = 0;  // scrolls_ when it was written
  };

  // Console: writes one character at the cursor, wrapping after the last column.
  void putCharacter(std::uint8_t code);
  // Writes text at the cursor; with `keepWhole`, a text longer than the rest of the row starts
  // on a new row (unless the cursor is in column 1). One "text" event per piece of a row.
  void writeText(const Text& text, bool keepWhole);
  void lineEnd();
  // A number as numberText gave it, with its ending.
  void printNumberText(const Text& formatted, NumberEnding ending);
  // Scrolls the rows above the last one up by a row.
  void scrollUp();
  void changeMode(int biosMode);
  // The program's output to the console (RunCommand): line ends, returns and tabs act.
  void writeOutput(const std::string& bytes);

  // The questions a program busy-waits on: SecondsSinceMidnight, ClockTime, and PollKey when it
  // finds no key. A question is answered at once, unless the program has asked it already since
  // it last did anything else (wrote output, took a key, or called any service that is not a
  // question) and within the same tick: then it is a busy wait, spinning on the clock or on an
  // empty keyboard (alone, or by turns with the other questions), and it first waits until its
  // answer can change: the clock's at the next tick; the keyboard's at the next tick, or sooner
  // when the host's next timed key comes.
  enum class Question : std::uint8_t { Key = 1, SecondsSinceMidnight = 2, ClockTime = 4 };

  // Time: the real clock's reading moved into the machine's clock.
  void updateClock();
  // Every service but a question starts here, and so does every piece of output: whatever the
  // program asks next is asked afresh.
  void serviceCalled() { asked_ = 0; }
  // Asks `question`: waits as above if it is asked again, then plays the speaker up to now and
  // pumps the host.
  void ask(Question question);
  // The question was answered and nothing happened (no key was taken): asking it again before
  // anything else is done is a busy wait.
  void answered(Question question);
  // The first cycle at which the host's next timed key is due, if it is due after now.
  std::optional<std::uint64_t> nextTimedKeyCycle();
  // Records an event at an exact time, without touching the clock or the speaker.
  void record(double t, EventKind kind, std::vector<std::pair<std::string, Event::Value>> fields);

  // Numbers the utterance, stamps its start and tells the host.
  int startUtterance(Utterance u);

  // Keyboard: takes the first waiting key as text (records "key"); "" when none.
  Text takeKey();
  // The next typed key, waiting for it (awaitTyping, then tick by tick) while none waits.
  pc::Key waitForTypedKey();

  // Sound: queues one entry; while the queue is full, waits until the sounding entry ends.
  void queueSound(double hertz, std::uint64_t cycles);
  // Foreground mode: waits until the queue has played.
  void finishSound();

  Options options_;
  Host& host_;
  std::unique_ptr<pc::Machine> machine_;
  int screenMode_ = 0;
  int cursorRow_ = 1;
  int cursorCol_ = 1;  // 81 once the last column was written: the next character wraps
  std::uint8_t textAttribute_ = 0x07;
  int foreground_ = 7;
  std::uint64_t scrolls_ = 0;
  bool readingTypedLine_ = false;
  // The questions (Question bits) answered since the program last did anything else, all within
  // the tick askedTick_.
  std::uint8_t asked_ = 0;
  std::uint64_t askedTick_ = 0;
  std::map<int, std::unique_ptr<Channel>> channels_;
  std::uint32_t randomState_ = 0x50000;
  TuneState tune_;
  // The real clock: the machine's time in nanoseconds at `anchorWall_`, from which it runs at
  // `rate_` (the speed, times kFastForward while that is held).
  std::chrono::steady_clock::time_point realStart_;
  std::chrono::steady_clock::time_point anchorWall_;
  std::uint64_t anchorNs_ = 0;
  double rate_ = 1;
  bool fastForward_ = false;
  // The viewer's time on the virtual clock: `viewerBase_` seconds at cycle `viewerCycles_`.
  double viewerBase_ = 0;
  std::uint64_t viewerCycles_ = 0;
  // Moves the anchors of both clocks to now, before the rate changes.
  void reanchor();
  // The moment of the wall clock at which the real clock reaches `cycles`.
  std::chrono::steady_clock::time_point wallAt(std::uint64_t cycles) const;
  int startMode_ = pc::kModeText;
  // Utterances: how many have started, and those not yet complete.
  int utterances_ = 0;
  std::map<int, Utterance> openUtterances_;
};

// Runs `program` to its end: returns its exit status (EndProgram's), or, for a run-time error
// that reaches the top, writes the error report and returns the error's number.
int RunProgram(Runtime& rt, const std::function<void(Runtime&)>& program);

// Kills the program RunCommand is running, with everything it started (its process group).
// Async-signal-safe: for the handlers of the signals that end the show.
void EndRunningCommand() noexcept;

}  // namespace runtime
