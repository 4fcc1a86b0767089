#include "app/app.h"

#include <iostream>

#include "app/frontends.h"
#include "app/helpers.h"
#include "app/machine_options.h"
#include "app/options.h"
#include "app/preview.h"
#include "app/show_folder.h"
#include "app/video_export.h"
#include "app/watch.h"
#include "app/web_export.h"
#include "files/files.h"
#include "runtime/runtime.h"

namespace app {

namespace {

int runHeadless(const AppOptions& options, const Program& program, std::ostream& err,
                host::Results* results) {
  std::optional<runtime::Options> machine;
  HostsBeside beside;
  // Only a caller that reads the results afterwards needs every event and page in memory.
  if (const int status = PrepareHeadless(options, err, machine, beside, [&](BesideOptions& o) {
        o.recording.keepResults = results != nullptr;
      })) {
    return status;
  }
  // No front-end: the headless host with the key script and the recording beside it.
  if (options.watch) return RunWatched(options, program, beside, nullptr, *machine, {}, err);
  const int status = RunOnStage(beside.on(nullptr, options.fromTurn, bool(options.keysFile), &err),
                                *machine, program);
  if (results && beside.recorder) *results = beside.recorder->takeResults();
  return status;
}

}  // namespace

int Run(const AppOptions& given, const Program& program, std::ostream& err,
        host::Results* results) {
  AppOptions options = given;
  if (options.exportSettings.file && WebExportKindOf(*options.exportSettings.file)) {
    return WebExport(options, std::cout, err);
  }
  if (options.exportSettings.file) {
    // Main hands an export over to the export program before it gets here.
    err << "dvdemo: --export: videos are written by " << kExportProgram << '\n';
    return kCannotStart;
  }
  if (options.previewSettings.file) return RunPreview(options, program, err);
  if (options.chooseFrontend) {
    const FrontendChoice choice = ChooseFrontend(OnTerminal());
    options.frontend = choice.frontend;
    if (choice.frontend == Frontend::Terminal) {
      err << "dvdemo: " << choice.why << ": playing in the terminal\n";
    } else if (choice.frontend == Frontend::Headless) {
      err << "dvdemo: " << choice.why << ": playing headless on the virtual clock"
          << (options.keysFile ? "" : " (keys come only from --keys FILE)") << '\n';
    }
  }
  switch (options.frontend) {
    case Frontend::Headless:
      return runHeadless(options, program, err, results);
    case Frontend::Terminal:
    case Frontend::Window:
      return RunInteractive(options, program, err);
  }
  return kBadOptions;
}

void PrepareProcess(const AppOptions& options) {
  // The ending signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT, ...) end the narrator with
  // everything it started, and remove the files being written, before the program ends (the
  // terminal puts its own handlers in front, which end the show at its next step and the narrator
  // with it).
  files::CleanUpOnEndingSignals(runtime::EndRunningCommand);
  // The show still starts and reports the missing file as it always did; the note says what
  // to do about it.
  if (std::optional<std::string> note =
          MissingShowNote(options.currentDirectory, InstalledSample())) {
    std::cerr << *note << '\n';
  }
}

int Main(int argc, const char* const* argv, const Program& program) {
  ParsedCommandLine parsed = ParseCommandLine(argc, argv, std::cout, std::cerr);
  if (!parsed.options) return parsed.exitStatus;
  // Before anything is said or changed: the export program says and changes it all itself.
  if (const auto& file = parsed.options->exportSettings.file) {
    // A web export needs no FFmpeg: dvdemo writes it itself, and says itself which file of the
    // show it cannot read.
    if (!WebExportKindOf(*file)) return ExportInHelper(argv, std::cerr);
    files::CleanUpOnEndingSignals();
    return WebExport(*parsed.options, std::cout, std::cerr);
  }
  PrepareProcess(*parsed.options);
  return Run(*parsed.options, program, std::cerr);
}

}  // namespace app
