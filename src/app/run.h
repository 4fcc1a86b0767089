#pragma once
// The one way a program is run, whichever front-end shows it: the runtime on the front-end's
// host, with the key script and the recording beside it.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "host/headless/headless_host.h"
#include "host/headless/key_saver_host.h"
#include "host/headless/key_script_host.h"
#include "host/headless/recorder_host.h"
#include "host/headless/speech_host.h"
#include "host/headless/transcript_host.h"
#include "runtime/host.h"
#include "runtime/runtime.h"

namespace app {

// Exit statuses of the program itself (the show's own come from the show).
inline constexpr int kCannotStart = 1;
inline constexpr int kBadOptions = 2;
inline constexpr int kKeysRanOut = host::kKeysRanOut;
inline constexpr int kRecordingFailed = 4;

// The program a run carries out: the show, or a small driver of a test.
using Program = std::function<void(runtime::Runtime&)>;

// What the part of a run that is neither seen nor heard makes of a command a front-end would
// have started (the narrator with a voice file): nothing is started, and the show is told the
// program ran and ended at once without a word, as the narrator ends once it has spoken. The
// show writes what the program printed and goes on when it has ended, so it goes on at once
// with its screen as it was; on the virtual clock that takes no time, as the narrator's run
// does.
runtime::CommandOutcome UnseenCommand();

// A front-end with a host beside it (the key script, the recording): every hook reaches
// `script` first, then `frontend`; waiting (sleepUntil) is the front-end's alone.
class TeeHost : public runtime::Host {
 public:
  TeeHost(runtime::Host& script, runtime::Host& frontend) : script_(script), frontend_(frontend) {}
  void pump(runtime::Runtime& rt) override;
  void awaitTyping(runtime::Runtime& rt) override;
  std::optional<double> nextTimedKey(const runtime::Runtime& rt) const override;
  void sleepUntil(runtime::Runtime& rt, std::chrono::steady_clock::time_point until) override;
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override;
  void onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) override;
  void beforeScreenChange(runtime::Runtime& rt) override;
  bool awaitGoOn(runtime::Runtime& rt) override;
  bool pumpWhileCommandRuns(runtime::Runtime& rt) override;
  void onStage(runtime::Runtime& rt, std::string_view stage, int number) override;
  // Commands and the show's files are the front-end's alone.
  runtime::CommandOutcome runCommand(runtime::Runtime& rt,
                                     const std::vector<std::string>& argv) override;
  void fetchFile(const std::filesystem::path& path) override;

 private:
  runtime::Host& script_;
  runtime::Host& frontend_;
};

// A run that starts showing at a later turn: until the show marks the start of turn
// `fromTurn`, the front-end sees and sounds nothing and the machine runs on the virtual clock;
// then the front-end takes over, on the clock the run was asked for. The hosts beside the
// front-end (`script`: the key script, the recording; may be null) follow the whole run; the
// keys needed before the turn come from its key script, and without one (`typeStandInName`)
// kStandInName is typed as the user's name. `frontend` is null for a plain headless run.
// Nobody can type into a run nobody sees: when the unseen run waits for keys that neither the
// key script nor the stand-in name will give (the line under the concealment screen, or a
// closing page of a show that ends before the turn), the front-end takes over from there, so
// the person at it can answer. A headless run has nobody to answer: its key script's host
// stops it as usual.
class FastForwardHost : public runtime::Host {
 public:
  static constexpr std::string_view kStandInName = "Guest";
  FastForwardHost(runtime::Host* script, runtime::Host* frontend, int fromTurn,
                  runtime::ClockMode clock, bool typeStandInName)
      : script_(script),
        frontend_(frontend),
        fromTurn_(fromTurn),
        clock_(clock),
        typeStandInName_(typeStandInName) {}
  void pump(runtime::Runtime& rt) override;
  void awaitTyping(runtime::Runtime& rt) override;
  std::optional<double> nextTimedKey(const runtime::Runtime& rt) const override;
  void sleepUntil(runtime::Runtime& rt, std::chrono::steady_clock::time_point until) override;
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override;
  void onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) override;
  void beforeScreenChange(runtime::Runtime& rt) override;
  bool awaitGoOn(runtime::Runtime& rt) override;
  bool pumpWhileCommandRuns(runtime::Runtime& rt) override;
  void onStage(runtime::Runtime& rt, std::string_view stage, int number) override;
  // Commands and the show's files are the front-end's, seen or not, but before the turn
  // nothing is started: a command the front-end does not take as its own (as an export
  // times a narration's voice) is an UnseenCommand there.
  runtime::CommandOutcome runCommand(runtime::Runtime& rt,
                                     const std::vector<std::string>& argv) override;
  void fetchFile(const std::filesystem::path& path) override;

 private:
  runtime::Host* shown() const { return reached_ ? frontend_ : nullptr; }
  // The front-end shows the run from now on, on the clock the run was asked for.
  void showFromHere(runtime::Runtime& rt);
  // Whether the unseen run waits for keys that nothing but a person will give.
  bool waitsForAPerson(const runtime::Runtime& rt) const;
  runtime::Host* script_;
  runtime::Host* frontend_;
  int fromTurn_;
  runtime::ClockMode clock_;
  bool typeStandInName_;
  bool reached_ = false;
  // The machine time of the latest event: the unseen run has only polled since.
  double lastActivity_ = 0;
};

// What a run is played on: the front-end's host, and the hosts that follow the whole run beside
// it, seen or not, each when the run has it. A headless run (the plain one, the export, the
// preview) has the headless host beside its front-end; the plain one has no other.
struct Stage {
  // What shows the run (a window, a terminal, a web page) or makes a file of it (the export,
  // the preview); none for a plain headless run.
  runtime::Host* frontend = nullptr;
  host::KeyScriptHost* keys = nullptr;
  host::RecorderHost* recorder = nullptr;
  host::TranscriptHost* transcript = nullptr;
  host::HeadlessHost* headless = nullptr;
  // Show from this turn on (FastForwardHost); 0 or 1 shows the whole run. Without a key
  // script the turns before it are given a stand-in name.
  int fromTurn = 0;
  bool keyScript = false;
  // Where a run that cannot go on says why (standard error when not given).
  std::ostream* err = nullptr;
  // Every key of the run is saved here (host::KeySaverHost), when given.
  host::SavedKeys* savedKeys = nullptr;
  // What the show says is spoken (--speak).
  host::SpeechHost* speech = nullptr;
};

// The hosts beside the front-end that the options ask for, each when they do.
struct HostsBeside {
  std::optional<host::KeyScriptHost> keys;
  std::optional<host::RecorderHost> recorder;
  std::optional<host::TranscriptHost> transcript;
  std::optional<host::HeadlessHost> headless;
  std::optional<host::SavedKeys> savedKeys;
  std::unique_ptr<host::Speech> voice;
  std::optional<host::SpeechHost> speech;
  // The stage of `frontend` with these beside it.
  Stage on(runtime::Host* frontend, int fromTurn, bool keyScript, std::ostream* err);
};

// Finishes what a front-end makes of a run (an export's file) once the program has ended and
// the recording is finished: given the run's status, returns the run's status.
using FinishFrontend = std::function<int(runtime::Runtime&, int)>;

// Runs `program` on the emulated PC `machine` shown on `stage`, and finishes the recording.
// Returns the status the program ended with, or kRecordingFailed when it ended well but its
// recording could not be written (the recorder has said what failed).
// `finish`, when given, then finishes the front-end's part.
// The machine makes its fonts when it first draws a glyph: when they cannot be made, the run
// stops there, the stage's `err` says why and the status is kCannotStart.
int RunOnStage(const Stage& stage, const runtime::Options& machine, const Program& program,
               const FinishFrontend& finish = {});

}  // namespace app
