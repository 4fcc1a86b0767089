/*
 * Chooses a front-end and sets up what runs beside a window or a terminal. The choice asks SDL
 * only once an environment variable names a display. OpenKeyScript fills `beside` and turns an
 * exception into a message and false. SpeechToggle and HearSpeechThrough read the speech and voice
 * it puts there, so they are called after it.
 */
#include "app/frontends.h"

#include <unistd.h>

#include <cstdlib>

#include "app/machine_options.h"

namespace app {

bool OnTerminal() {
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

namespace {

// The variables that name a display SDL may show a window on.
constexpr const char* kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

bool DisplayNamed() {
  for (const char* name : kDisplayVariables) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset: with DISPLAY="" the loop goes on to
    // WAYLAND_DISPLAY.
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

FrontendChoice ChooseFrontend(bool terminal) {
  // Without a display SDL is not even asked.
  const std::string why =
      DisplayNamed() ? WhyNoWindow() : "there is no display (DISPLAY is not set)";
  if (why.empty()) return {Frontend::Window, ""};
  if (terminal) return {Frontend::Terminal, why};
  return {Frontend::Headless, why + ", and standard input and output are not a terminal"};
}

bool OpenKeyScript(const AppOptions& options, HostsBeside& beside, std::ostream& messages,
                   std::ostream& err) {
  try {
    // `true` stands for a person at the keyboard: when the script runs out of keys, the show is
    // not stopped.
    BesideOptions o = ScriptOptions(options, true, messages);
    if (options.keysFile) beside.keys.emplace(std::move(o.keys));
    if (options.recordDir) beside.recorder.emplace(std::move(o.recording));
    OpenTranscript(options, beside, messages);
    OpenSavedKeys(options, beside, messages);
    // Which voice speaks is said before the show takes the terminal.
    OpenSpeech(options, beside, err);
  } catch (const std::exception& e) {
    err << "dvdemo: " << e.what() << '\n';
    return false;
  }
  return true;
}

std::function<bool(runtime::Runtime&)> SpeechToggle(HostsBeside& beside) {
  if (!beside.speech) return {};
  // The toggle keeps a reference to `beside`, which must therefore outlive the front-end holding
  // it. It returns the state after the switch.
  return [&beside](runtime::Runtime& rt) {
    beside.speech->toggle(rt);
    return beside.speech->on();
  };
}

void HearSpeechThrough(HostsBeside& beside, host::SpeakerAudio* audio) {
  if (!beside.voice || !audio) return;
  beside.voice->playThrough(
      [audio](const std::vector<std::int16_t>& samples, int rate) { audio->say(samples, rate); });
}

int RunInteractive(const AppOptions& options, const Program& program, std::ostream& err) {
  return options.frontend == Frontend::Window ? RunWindow(options, program, err)
                                              : RunTerminal(options, program, err);
}

}  // namespace app
