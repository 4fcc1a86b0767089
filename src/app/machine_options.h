#pragma once
// What a run is made of from the command line's options: the emulated PC's options, and the
// key script and the recording as the options of the headless host that gives and writes them.
#include <functional>
#include <optional>
#include <ostream>

#include "app/options.h"
#include "app/run.h"
#include "host/headless/headless_host.h"
#include "runtime/runtime.h"

namespace app {

// The emulated PC's options from the command line's, with the front-end's own adapter and clock
// when none is asked for. The fonts are not among them: the machine makes the system's when it
// first draws a glyph (RunOnStage reports fonts that cannot be made).
runtime::Options MachineOptions(const AppOptions& options, pc::AdapterKind adapter,
                                runtime::ClockMode clockByDefault);
// The options of the hosts beside the front-end (HostsBeside) as the command line gives them.
struct BesideOptions {
  host::KeyScriptOptions keys;
  host::RecorderOptions recording;
  host::HeadlessOptions headless;
};
// The keys a run without a key script is given where nobody is at the keyboard (an export, a
// preview): the name FastForwardHost::kStandInName, a line under each concealment screen the
// script in `showFolder` can bring, and Enter a second after each closing page's prompt; and the
// sentence that says so.
std::string StandInKeys(const std::filesystem::path& showFolder);
inline constexpr const char* kStandInKeysSaid =
    "no --keys: typing the name Guest, \"back to work\" under each table of numbers (HIDE) and "
    "Enter a second after each \"Press ENTER to continue\"";

// What PrepareHeadless adjusts for a run nobody types into when the options give no key script:
// the stand-in keys, and kStandInKeysSaid said on `err` after "dvdemo: `option`: ".
std::function<void(BesideOptions&)> StandInKeysUnlessGiven(const AppOptions& options,
                                                           const char* option, std::ostream& err);

// The key script and the recording the options ask for (the recording keeps no results in
// memory). With a person at the keyboard beside them (a window or terminal), the run goes on
// when the script has no keys left. Messages of the run (the key script running out, a
// recording failing, a command stopped) go to `messages`. Throws host::KeyScriptError for a bad
// key script.
BesideOptions ScriptOptions(const AppOptions& options, bool personAtKeyboard,
                            std::ostream& messages);
// What a headless run (the plain one, the export, the preview) is made of: the emulated PC's
// options, on the virtual clock unless the options choose another, and the hosts beside its
// front-end, made from ScriptOptions(options, false) after `adjust` has changed them: the key
// script, the recording when it records or keeps results, and the headless host. Returns 0, or
// the exit status when they cannot be made (the message written to `err`).
// The transcript the options ask for (--transcript), into `beside`; nothing when none is.
// Writing that fails later is said on `messages`. Throws host::TranscriptError when the file
// cannot be written, or is standard output in the terminal, which shows the show there.
void OpenTranscript(const AppOptions& options, HostsBeside& beside, std::ostream& messages);
// The file the options save the run's keys into (--save-keys), into `beside`; nothing when none
// is. Throws std::runtime_error when it cannot be written.
void OpenSavedKeys(const AppOptions& options, HostsBeside& beside, std::ostream& messages);
// The voice the options ask for (--speak), into `beside`. Throws std::runtime_error when there
// is none to be had.
void OpenSpeech(const AppOptions& options, HostsBeside& beside, std::ostream& messages);
int PrepareHeadless(const AppOptions& options, std::ostream& err,
                    std::optional<runtime::Options>& machine, HostsBeside& beside,
                    const std::function<void(BesideOptions&)>& adjust = {});

}  // namespace app
