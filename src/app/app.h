#pragma once
// app/: the dvdemo program: its options (ParseCommandLine), the choice of a front-end
// (frontends.h) and the one run path every front-end shares (run.h); main.cpp puts the show's
// driver on top of it.
//
// The dvdemo program: its options, and running the show with them on a front-end.
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/frontends.h"
#include "app/preview.h"
#include "app/run.h"
#include "app/video_export.h"
#include "host/headless/headless_host.h"
#include "pc/video.h"
#include "runtime/runtime.h"

namespace app {

enum class Frontend { Headless, Terminal, Window };

struct AppOptions {
  Frontend frontend = Frontend::Headless;
  pc::AdapterKind adapter = pc::AdapterKind::Vga;
  // The clock; when not given, the front-end's own (virtual for headless).
  std::optional<runtime::ClockMode> clock;
  // The time of day at start, in seconds after midnight; when not given, the real one.
  std::optional<double> startSecondsOfDay;
  std::optional<std::filesystem::path> keysFile;
  std::optional<std::filesystem::path> recordDir;
  // Show from this conversation turn on (FastForwardHost); 0 shows the whole show.
  int fromTurn = 0;
  // How long a headless run with nobody at a keyboard waits for one command, in seconds.
  double commandLimitSeconds = host::HeadlessOptions::kDefaultCommandLimit;
  // The show folder: the show's files are found here.
  std::filesystem::path currentDirectory = std::filesystem::current_path();

  // ---- The window and terminal front-ends (app/frontends.h) ----
  // --frontend was not given: Run picks one with ChooseFrontend().
  bool chooseFrontend = false;
  // --adapter was given (else the terminal uses a CGA, as it shows the text layout).
  bool adapterGiven = true;
  FrontendSettings frontendSettings;

  // ---- The export (app/video_export.h) ----
  ExportSettings exportSettings;

  // ---- The preview (app/preview.h) ----
  PreviewSettings previewSettings;
};

// The outcome of reading the command line: options to run with, or the status to exit with
// right away (0 after --help, kBadOptions after a bad option, the message already written).
struct ParsedCommandLine {
  std::optional<AppOptions> options;
  int exitStatus = 0;
};
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err);

// "HH:MM:SS" (two digits each, 00:00:00 to 23:59:59) as seconds after midnight.
std::optional<double> ParseTimeOfDay(std::string_view text);
// The local time of day now, in seconds since midnight: the machine's start time by default.
double RealTimeOfDay();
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
int PrepareHeadless(const AppOptions& options, std::ostream& err,
                    std::optional<runtime::Options>& machine, HostsBeside& beside,
                    const std::function<void(BesideOptions&)>& adjust = {});
// A page as the bytes of a PNG, as a recording keeps it in screens/NNNN.png (the recorder's
// picture encoder).
std::string EncodePagePicture(const pc::VideoAdapter& video);
// A page written safely as a PNG file (a preview).
void WritePagePicture(const std::filesystem::path& path, const pc::VideoAdapter& video);

// An installed dvdemo keeps its helpers (the narrator a voiced show runs) in a folder of its
// own (PREFIX/libexec/dvdemo beside PREFIX/bin): when that folder is there, it is put at the
// front of PATH, so a show's command is found in the show folder first, then among the
// helpers, then along the user's PATH.
void UseInstalledHelpers();
// The folder of the dvdemo program (PREFIX/bin when installed), from its export program too;
// nothing when /proc does not say where this program is.
std::optional<std::filesystem::path> DvdemoFolder();

// The show folder the command line names, made absolute; nothing when it is not a folder
// (there is none, or it is a file), with the message written to `err`.
std::optional<std::filesystem::path> ShowFolder(const std::string& given, std::ostream& err);

// The one line said on standard error when `folder` holds no show script: the folder, and how
// to give one (with the installed sample show, `sample`, as an example when there is one).
std::optional<std::string> MissingShowNote(const std::filesystem::path& folder,
                                           const std::optional<std::filesystem::path>& sample);
// The sample show installed with this dvdemo (PREFIX/share/dvdemo/sample), when there is one.
std::optional<std::filesystem::path> InstalledSample();

// Runs `program` with the options on the chosen front-end and returns the exit status.
// When the front-end is chosen here and is not the window, `err` is told which and why.
// Messages go to `err`. For a headless run, `results` (when given) receives what it left.
// An export is not run here: it is the export program's (ExportInHelper, RunVideoExport).
int Run(const AppOptions& options, const Program& program, std::ostream& err,
        host::Results* results = nullptr);

// What a run does to its process before the show starts: the installed helpers put on PATH,
// the ending signals handled, and the note on standard error when the folder holds no show.
void PrepareProcess(const AppOptions& options);

// The whole program: reads the command line, runs `program` (an export in the export
// program), returns the exit status.
int Main(int argc, const char* const* argv, const Program& program);

}  // namespace app
