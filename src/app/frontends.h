#pragma once
// The window and terminal front-ends as the program runs them: their options, the choice of a
// front-end when none is given, and a run of the show on one of them.
#include <functional>
#include <ostream>

#include "runtime/host.h"
#include "runtime/runtime.h"

namespace app {

struct AppOptions;
enum class Frontend;

// Options of the window and terminal front-ends.
struct FrontendSettings {
  int scale = 2;        // --scale N: the window shows each pixel N times (1 to 8)
  bool aspect = false;  // --aspect: every mode stretched to a 4:3 picture
  bool mute = false;    // --mute: no sound
  int volume = 100;     // --volume 0..100
};

// The front-end used when --frontend is not given: a window when there is a display and SDL
// starts; otherwise the terminal when standard input and output are terminals; otherwise
// headless.
Frontend ChooseFrontend();

// Runs `program` in a window or in the terminal (options.frontend), with the scripted keys
// and the recording of a headless run when --keys or --record are given. Returns the exit
// status.
int RunInteractive(const AppOptions& options, const std::function<void(runtime::Runtime&)>& program,
                   std::ostream& err);

// A window or terminal with the key script and the recording of a headless run beside it:
// every hook reaches `script` first, then `frontend`; waiting (sleepUntil) is the front-end's
// alone. The user types as well: the script is made not to stop the run when its keys run out.
class TeeHost : public runtime::Host {
 public:
  TeeHost(runtime::Host& script, runtime::Host& frontend) : first_(script), second_(frontend) {}
  void pump(runtime::Runtime& rt) override;
  void awaitTyping(runtime::Runtime& rt) override;
  void sleepUntil(runtime::Runtime& rt, std::chrono::steady_clock::time_point until) override;
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override;
  void beforeScreenChange(runtime::Runtime& rt) override;
  bool pumpWhileCommandRuns(runtime::Runtime& rt) override;

 private:
  runtime::Host& first_;
  runtime::Host& second_;
};

}  // namespace app
