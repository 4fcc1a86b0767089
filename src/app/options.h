#pragma once
// dvdemo's command line: the options a run is made with, and reading them (ParseCommandLine).
#include <filesystem>
#include <optional>
#include <ostream>

#include "host/headless/headless_host.h"
#include "pc/video.h"
#include "runtime/runtime.h"

namespace app {

enum class Frontend { Headless, Terminal, Window };

// Options of the window and terminal front-ends.
struct FrontendSettings {
  int scale = 0;  // --scale N: the window shows each pixel N times (1 to 8); 0: the largest that
                  // fits the screen
  bool aspect = false;  // --aspect: every mode stretched to a 4:3 picture
  // --scaling integer: a window larger than the picture shows it at the largest whole
  // multiple that fits; else (sharp) the picture fills it, keeping its shape.
  bool integerScaling = false;
  bool mute = false;  // --mute: no sound
  int volume = 100;   // --volume 0..100
  // --capture-dir: where the window's screenshots and speaker recordings go (else the
  // defaults of app/capture_folders.h).
  std::filesystem::path captureDir;
};

// Options of the export (app/video_export.h).
struct ExportSettings {
  std::optional<std::filesystem::path> file;      // --export FILE
  int fps = 30;                                   // --fps N
  std::optional<std::filesystem::path> captions;  // --captions FILE.vtt
  bool force = false;  // --force: FILE (and the --transcript file) may be replaced
  // --web-player DIR: the web player a .html or .zip export is made of (else the installed one)
  std::optional<std::filesystem::path> webPlayer;
};

// Options of the preview (app/preview.h).
struct PreviewSettings {
  std::optional<std::filesystem::path> file;  // --preview FILE.png
};

struct AppOptions {
  Frontend frontend = Frontend::Headless;
  pc::AdapterKind adapter = pc::AdapterKind::Vga;
  // The clock; when not given, the front-end's own (virtual for headless).
  std::optional<runtime::ClockMode> clock;
  // The time of day at start, in seconds after midnight; when not given, the real one.
  std::optional<double> startSecondsOfDay;
  std::optional<std::filesystem::path> keysFile;
  std::optional<std::filesystem::path> recordDir;
  // --transcript FILE: what the show says, an entry a line as it is said ("-": standard output).
  std::optional<std::filesystem::path> transcriptFile;
  // --speed F: the show's clock runs F times as fast as the viewer's (runtime::Options::speed).
  double speed = 1;
  // --save-keys FILE: every key of the run, saved as a key script (host/headless/key_saver_host.h).
  std::optional<std::filesystem::path> saveKeysFile;
  // --speak: every line the show says is spoken (host/headless/speech_host.h).
  bool speak = false;
  // --step: the show stands still after each reply, caption and closing page until the viewer
  // goes on (runtime::Options::step).
  bool step = false;
  // Show from this conversation turn on (FastForwardHost); 0 shows the whole show.
  int fromTurn = 0;
  // --watch: the show starts again (at fromTurn) whenever a build changes it (app/watch.h).
  bool watch = false;
  // How long a headless run with nobody at a keyboard waits for one command, in seconds.
  double commandLimitSeconds = host::HeadlessOptions::kDefaultCommandLimit;
  // The show folder: the show's files are found here.
  std::filesystem::path currentDirectory = std::filesystem::current_path();
  // The narrator program a voiced show runs (--narrator, checked to be a regular executable
  // file, made absolute); when not given, dvdemo's own (OwnNarrator, app/helpers.h).
  std::optional<std::filesystem::path> narrator;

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

}  // namespace app
