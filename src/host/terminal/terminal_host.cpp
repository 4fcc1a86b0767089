#include "host/terminal/terminal_host.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

// ncursesw
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include "files/files.h"
#include "host/terminal/terminal_keys.h"
#include "pc/cp437.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrameInterval = std::chrono::microseconds(16667);
constexpr auto kCheckInterval = std::chrono::milliseconds(500);
constexpr auto kWakeInterval = std::chrono::milliseconds(50);
// How long fast-forward waits for the next repeat of its held key: after the first press (a
// terminal's repeats start about half a second after it), after a repeat.
constexpr auto kFirstRepeatWait = std::chrono::milliseconds(700);
constexpr auto kRepeatWait = std::chrono::milliseconds(150);
// How long a notice (the speech turned on or off) stays on the bottom row.
constexpr auto kNoticeTime = std::chrono::seconds(3);

// ---- The state every way out needs to give the terminal back ---------------------------
// Kept in plain globals so the signal handlers can reach it.

volatile sig_atomic_t gSignal = 0;  // the signal that asks the program to end
volatile sig_atomic_t gActive = 0;  // the terminal is in the show's modes
termios gSavedModes;                // the terminal's modes before the show
bool gHaveSavedModes = false;
char gResetSequence[256];  // leaves the alternate screen, shows the cursor, ...
std::size_t gResetLength = 0;
TerminalHost* gInstance = nullptr;
std::terminate_handler gPreviousTerminate = nullptr;
bool gAtExitInstalled = false;

using files::kEndingSignals;
constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction gPreviousEnding[kEndingSignals.size()];
struct sigaction gPreviousFatal[kFatalSignals.size()];

void OnEndingSignal(int sig) {
  if (!gSignal) gSignal = sig;
}

// Async-signal-safe: only write() and tcsetattr().
void RestoreModesNow() {
  if (!gActive) return;
  gActive = 0;
  if (gResetLength) {
    ssize_t ignored = ::write(STDOUT_FILENO, gResetSequence, gResetLength);
    (void)ignored;
  }
  if (gHaveSavedModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
}

void OnFatalSignal(int sig) {
  RestoreModesNow();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void RestoreAtExit() {
  if (gInstance) gInstance->restore();
}

void RestoreOnTerminate() {
  if (gInstance) gInstance->restore();
  if (gPreviousTerminate) gPreviousTerminate();
  std::abort();
}

void AppendCapability(const char* name) {
  char* s = tigetstr(name);
  if (!s || s == reinterpret_cast<char*>(-1)) return;
  const std::size_t n = std::strlen(s);
  if (gResetLength + n >= sizeof gResetSequence) return;
  std::memcpy(gResetSequence + gResetLength, s, n);
  gResetLength += n;
}

void WriteAll(const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone
    }
    done += std::size_t(n);
  }
}

// The curses colour of a PC colour (0-15).
short CursesColour(int pcIndex) {
  return short(AnsiHue(pcIndex) + ((pcIndex & 8) ? 8 : 0));
}

// The endings are caught before curses starts, so curses leaves them to us.
void CatchSignals() {
  struct sigaction ending {};
  ending.sa_handler = OnEndingSignal;
  sigemptyset(&ending.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], &ending, &gPreviousEnding[i]);
  }
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    ::sigaction(kFatalSignals[i], &fatal, &gPreviousFatal[i]);
  }
}

void ReleaseSignals() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    ::sigaction(kEndingSignals[i], &gPreviousEnding[i], nullptr);
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
    ::sigaction(kFatalSignals[i], &gPreviousFatal[i], nullptr);
}

// Characters are written as Unicode: the terminal needs a UTF-8 locale.
void UseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// What gives the terminal back on every way out: the reset sequence for the signal handlers,
// and the exit and terminate handlers.
void ArmRestore(TerminalHost* host) {
  gInstance = host;
  gActive = 1;
  gSignal = 0;
  gResetLength = 0;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmkx");
  AppendCapability("rmcup");
  if (!gAtExitInstalled) {
    std::atexit(RestoreAtExit);
    gAtExitInstalled = true;
  }
  gPreviousTerminate = std::set_terminate(RestoreOnTerminate);
}

// Keys one at a time, unechoed and without waiting; the function and cursor keys decoded; no
// cursor.
void SetInputModes(int escapeDelayMs) {
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(escapeDelayMs);
  curs_set(0);
}

}  // namespace

TerminalHost::TerminalHost(const TerminalOptions& options) : options_(options) {
  if (gInstance) throw TerminalError("the terminal is already in use");
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    throw TerminalError("the terminal front-end needs standard input and output to be a terminal");
  }
  UseUtf8Locale();
  CatchSignals();
  openAudio();
  sayHowToUse();
  startCurses();
  ArmRestore(this);
  SetInputModes(options_.escapeDelayMs);
  setUpTextColours();
  depth_ = DetectColourDepth(has_colors() ? COLORS : 0, std::getenv("COLORTERM"));
  erase();
  refresh();
}

void TerminalHost::openAudio() {
  // The sound device keeps the sound libraries' complaints off the screen (SpeakerAudio opens
  // it with standard error quiet).
  audio_ = std::make_unique<SpeakerAudio>(options_.audio, &soundMissing_);
}

// Said before curses takes the screen, so it is there above the shell's prompt when the
// terminal is given back.
void TerminalHost::sayHowToUse() {
  if (!options_.startMessages) return;
  std::ostream& out = *options_.startMessages;
  if (!audio_->hasDevice() && !options_.audio.mute) {
    out << "dvdemo: no sound device (" << soundMissing_ << "): the show plays without sound\n";
  }
  out << kShowKeysLine << '\n';
  out.flush();
}

void TerminalHost::startCurses() {
  gHaveSavedModes = ::tcgetattr(STDIN_FILENO, &gSavedModes) == 0;
  screen_ = newterm(nullptr, stdout, stdin);
  if (!screen_) {
    const char* term = std::getenv("TERM");
    ReleaseSignals();
    throw TerminalError(std::string("cannot use the terminal \"") + (term ? term : "") +
                        "\": curses does not know it");
  }
}

void TerminalHost::setUpTextColours() {
  if (!has_colors()) return;
  start_color();
  textColours_ = true;
  textColours16_ = COLORS >= 16 && COLOR_PAIRS >= 129;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      if (textColours16_) {
        init_pair(short(1 + fg + 16 * bg), CursesColour(fg), CursesColour(bg));
      } else if (fg < 8 && COLOR_PAIRS >= 65) {
        init_pair(short(1 + fg + 8 * bg), short(AnsiHue(fg)), short(AnsiHue(bg)));
      }
    }
  }
  if (!textColours16_ && COLOR_PAIRS < 65) textColours_ = false;
}

TerminalHost::~TerminalHost() {
  restore();
}

void TerminalHost::restore() {
  if (!screen_) return;
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  gActive = 0;
  if (gHaveSavedModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
  ReleaseSignals();
  std::set_terminate(gPreviousTerminate);
  gInstance = nullptr;
  audio_.reset();
}

void TerminalHost::throwIfSignalled() const {
  if (gSignal) throw runtime::ProgramEnd{SignalExitStatus(gSignal)};
}

bool TerminalHost::fits(int rows) const {
  return LINES >= rows && COLS >= 80;
}

void TerminalHost::showTooSmall(int rows) {
  clearok(curscr, TRUE);  // the screen may have been written past curses
  shownGraphics_ = false;
  erase();
  attrset(A_NORMAL);
  char size[96];
  std::snprintf(size, sizeof size, "This terminal is %d x %d.", COLS, LINES);
  char need[96];
  std::snprintf(need, sizeof need, "dvdemo needs at least 80 x %d.", rows);
  const char* lines[] = {need, size, "Enlarge it to go on.", "(Ctrl+C ends the program.)"};
  int row = std::max(0, LINES / 2 - 2);
  for (const char* text : lines) {
    // Long lines are cut at the terminal's width rather than wrapped into a jumble.
    mvaddnstr(row++, 0, text, std::max(0, COLS));
  }
  refresh();
  haveShown_ = false;
}

int TerminalHost::waitForRoom(int rows) {
  if (fits(rows)) return 0;
  showTooSmall(rows);
  while (!fits(rows)) {
    if (gSignal) return SignalExitStatus(gSignal);
    pollfd p{STDIN_FILENO, POLLIN, 0};
    ::poll(&p, 1, 100);
    wint_t ch;
    while (wget_wch(stdscr, &ch) != ERR) {
      // Only the size matters here; keys typed meanwhile are not the show's.
    }
    if (!fits(rows)) showTooSmall(rows);
  }
  erase();
  refresh();
  return 0;
}

void TerminalHost::readKeys(runtime::Runtime* rt) {
  wint_t ch;
  int rc;
  while ((rc = wget_wch(stdscr, &ch)) != ERR) {
    const TerminalKey read = PcKeyForTerminalKey(rc == KEY_CODE_YES, unsigned(ch));
    if (read.resized) resized_ = true;
    if (read.interrupt && !gSignal) gSignal = SIGINT;
    if (read.command == TerminalCommand::Pause) pauseAsked_ = true;
    if (read.command == TerminalCommand::ToggleSpeech) speechAsked_ = true;
    if (read.command == TerminalCommand::FastForward && rt) holdFastForward(*rt);
    if (read.key && rt) rt->machine().keyboard.press(*read.key);
  }
}

void TerminalHost::holdFastForward(runtime::Runtime& rt) {
  // A held key repeats after about half a second, then many times a second: the first press
  // waits longer for its repeats than they come.
  const bool first = !fastUntil_;
  fastUntil_ = Clock::now() + (first ? kFirstRepeatWait : kRepeatWait);
  if (!rt.fastForwarding()) {
    rt.fastForward(true);
    paceChanged_ = true;
  }
}

void TerminalHost::checkFastForward(runtime::Runtime& rt, bool now) {
  if (!fastUntil_ || (!now && Clock::now() < *fastUntil_)) return;
  fastUntil_.reset();
  rt.fastForward(false);
  paceChanged_ = true;
}

bool TerminalHost::awaitGoOn(runtime::Runtime& rt) {
  pauseShow(rt, "step");
  return true;
}

void TerminalHost::drawPaused() {
  static constexpr const char* kPaused = " Paused - F2 goes on ";
  const int width = int(std::strlen(kPaused));
  attron(A_REVERSE | A_BOLD);
  mvaddnstr(std::max(0, LINES / 2), std::max(0, (COLS - width) / 2), kPaused, COLS);
  attroff(A_REVERSE | A_BOLD);
  refresh();
}

void TerminalHost::drawNotice() {
  const std::string text = " " + notice_ + " ";
  const int width = int(text.size());
  attron(A_REVERSE | A_BOLD);
  mvaddnstr(std::max(0, LINES - 1), std::max(0, COLS - width), text.c_str(), COLS);
  attroff(A_REVERSE | A_BOLD);
  refresh();
}

void TerminalHost::toggleSpeech(runtime::Runtime& rt) {
  if (options_.toggleSpeech) {
    toggling_ = true;
    notice_ = options_.toggleSpeech(rt) ? "speech on" : "speech off";
    toggling_ = false;
  } else {
    notice_ = "no speech: start dvdemo with --speak";
  }
  noticeEnds_ = Clock::now() + kNoticeTime;
  drawNotice();
}

void TerminalHost::pauseShow(runtime::Runtime& rt, std::string_view why) {
  const Clock::time_point start = Clock::now();
  checkFastForward(rt, true);
  present(rt);
  drawPaused();
  for (bool goOn = false; !goOn;) {
    throwIfSignalled();
    pollfd p{STDIN_FILENO, POLLIN, 0};
    ::poll(&p, 1, 250);
    wint_t ch;
    int rc;
    while ((rc = wget_wch(stdscr, &ch)) != ERR) {
      const TerminalKey read = PcKeyForTerminalKey(rc == KEY_CODE_YES, unsigned(ch));
      if (read.interrupt && !gSignal) gSignal = SIGINT;
      if (read.command == TerminalCommand::Pause) goOn = true;
      if (read.resized) {
        // The picture is drawn afresh at the new size, the notice over it.
        resized_ = true;
        dirty_ = true;
        lastPresent_ = {};
        present(rt);
        drawPaused();
      }
      // Every other key goes to nobody: the show never sees it.
    }
  }
  rt.holdClock(Clock::now() - start, why);
  // The notice goes: the show's picture is drawn again whole.
  clearok(curscr, TRUE);
  haveShown_ = false;
  lastPresent_ = {};
  present(rt);
}

void TerminalHost::onEvent(runtime::Runtime& rt, const runtime::Event& e) {
  if (audio_) audio_->follow(rt.machine().speaker);
  if (runtime::ChangesScreen(e.kind)) dirty_ = true;
}

void TerminalHost::service(runtime::Runtime& rt) {
  throwIfSignalled();
  readKeys(&rt);
  throwIfSignalled();
  checkFastForward(rt);
  if (std::exchange(pauseAsked_, false)) pauseShow(rt, "pause");
  if (audio_) audio_->update(rt.machine());
  present(rt);
  if (!notice_.empty() && Clock::now() >= noticeEnds_) {
    // The notice goes: the show's picture is drawn again whole.
    notice_.clear();
    clearok(curscr, TRUE);
    haveShown_ = false;
    lastPresent_ = {};
    present(rt);
  }
  if (!toggling_ && std::exchange(speechAsked_, false)) toggleSpeech(rt);
}

void TerminalHost::pump(runtime::Runtime& rt) {
  service(rt);
}

bool TerminalHost::pumpWhileCommandRuns(runtime::Runtime& rt) {
  // A signal ends the program with its own status, the narrator with it (the runtime stops the
  // program it started as the wait unwinds).
  service(rt);
  return false;
}

void TerminalHost::sleepUntil(runtime::Runtime& rt, Clock::time_point until) {
  for (;;) {
    service(rt);
    // A new pace moves the deadline: the runtime works it out again.
    if (std::exchange(paceChanged_, false)) return;
    const auto now = Clock::now();
    if (now >= until) return;
    auto wait = std::min<Clock::duration>(until - now, kWakeInterval);
    if (fastUntil_) wait = std::clamp<Clock::duration>(*fastUntil_ - now, Clock::duration(0), wait);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
    pollfd p{STDIN_FILENO, POLLIN, 0};
    ::ppoll(&p, 1, &ts, nullptr);  // a key, a signal or the deadline
  }
}

void TerminalHost::present(runtime::Runtime& rt) {
  const auto now = Clock::now();
  const pc::VideoAdapter& video = rt.machine().video;
  const int rows = video.textRows();
  if (resized_) {
    resized_ = false;
    tooSmall_ = !fits(rows);
    if (tooSmall_) {
      showTooSmall(rows);
      return;
    }
    clearok(curscr, TRUE);
    haveShown_ = false;
  }
  if (!fits(rows)) {
    if (!tooSmall_) {
      tooSmall_ = true;
      showTooSmall(rows);
    }
    return;
  }
  if (tooSmall_) {
    tooSmall_ = false;
    erase();
    haveShown_ = false;
  }
  if (now - lastPresent_ < kFrameInterval) return;
  if (haveShown_ && !dirty_ && now - lastCheck_ < kCheckInterval) return;
  lastCheck_ = now;
  dirty_ = false;
  TermPicture p = ComposeTerminalPicture(video);
  if (haveShown_ && p == shown_) return;
  if (p.graphics) {
    drawGraphics(p);
  } else {
    drawText(p);
  }
  shown_ = std::move(p);
  haveShown_ = true;
  lastPresent_ = now;
}

void TerminalHost::drawText(const TermPicture& p) {
  if (shownGraphics_) {
    // The screen was written past curses: it paints everything afresh.
    clearok(curscr, TRUE);
    shownGraphics_ = false;
  }
  for (int r = 0; r < p.rows; ++r) {
    for (int c = 0; c < p.columns; ++c) {
      const TermCell& cell = p.at(r, c);
      attr_t attrs = A_NORMAL;
      short pair = 0;
      if (textColours16_) {
        pair = short(1 + cell.fgIndex + 16 * cell.bgIndex);
      } else if (textColours_) {
        pair = short(1 + (cell.fgIndex & 7) + 8 * cell.bgIndex);
        if (cell.fgIndex & 8) attrs |= A_BOLD;
      } else {
        if (cell.bgIndex != 0) attrs |= A_REVERSE;
        if (cell.fgIndex & 8) attrs |= A_BOLD;
      }
      if (cell.blink) attrs |= A_BLINK;
      wchar_t text[2] = {wchar_t(cell.ch), 0};
      cchar_t cc;
      setcchar(&cc, text, attrs, pair, nullptr);
      mvwadd_wch(stdscr, r, c, &cc);
    }
  }
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalHost::drawGraphics(const TermPicture& p) {
  const bool full = !shownGraphics_ || !haveShown_ || shown_.rows != p.rows ||
                    shown_.columns != p.columns || !shown_.graphics;
  if (!shownGraphics_) {
    // Curses blanks the screen once; from then on the cells are written directly, as curses
    // has no true colour.
    erase();
    wnoutrefresh(stdscr);
    doupdate();
    shownGraphics_ = true;
  }
  std::string out;
  out.reserve(64 * 1024);
  std::string lastEscape;
  int nextRow = -1, nextCol = -1;
  for (int r = 0; r < p.rows; ++r) {
    for (int c = 0; c < p.columns; ++c) {
      const TermCell& cell = p.at(r, c);
      if (!full && cell == shown_.at(r, c)) continue;
      if (r != nextRow || c != nextCol) {
        out += "\033[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
      }
      std::string escape = ColourEscape(cell, depth_);
      if (escape != lastEscape) {
        out += escape;
        lastEscape = std::move(escape);
      }
      pc::appendUtf8(out, cell.ch);
      nextRow = r;
      nextCol = c + 1;
    }
  }
  if (out.empty()) return;
  out += "\033[0m";
  WriteAll(out);
}

}  // namespace host
