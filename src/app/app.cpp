#include "app/app.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <system_error>

#include "app/capture_folders.h"
#include "files/files.h"
#include "imaging/png.h"
#include "runtime/fonts.h"
#include "script/script.h"
#include "version.h"

namespace app {

namespace {

const std::map<std::string, Frontend> kFrontends = {{"headless", Frontend::Headless},
                                                    {"terminal", Frontend::Terminal},
                                                    {"window", Frontend::Window}};
const std::map<std::string, pc::AdapterKind> kAdapters = {
    {"vga", pc::AdapterKind::Vga}, {"ega", pc::AdapterKind::Ega}, {"cga", pc::AdapterKind::Cga}};
const std::map<std::string, runtime::ClockMode> kClocks = {{"virtual", runtime::ClockMode::Virtual},
                                                           {"real", runtime::ClockMode::Real}};

template <typename T>
std::vector<std::string> namesOf(const std::map<std::string, T>& table) {
  std::vector<std::string> names;
  for (const auto& [name, value] : table) names.push_back(name);
  return names;
}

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
  const int status = RunOnStage(beside.on(nullptr, options.fromTurn, bool(options.keysFile), &err),
                                *machine, program);
  if (results && beside.recorder) *results = beside.recorder->takeResults();
  return status;
}

}  // namespace

std::optional<std::filesystem::path> DvdemoFolder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  if (program.filename() == kExportProgram) {
    return (program.parent_path() / dvdemo::kProgramsFromHelpers).lexically_normal();
  }
  return program.parent_path();
}

void UseInstalledHelpers() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::optional<fs::path> programs = DvdemoFolder();
  if (!programs) return;
  const fs::path helpers = (*programs / dvdemo::kHelpersFromPrograms).lexically_normal();
  if (!fs::is_directory(helpers, ec)) return;
  // The show's commands are looked for in the show folder first, then along PATH.
  const char* path = std::getenv("PATH");
  const std::string rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  ::setenv("PATH", (helpers.string() + ":" + rest).c_str(), 1);
}

BesideOptions ScriptOptions(const AppOptions& options, bool personAtKeyboard,
                            std::ostream& messages) {
  BesideOptions o;
  if (options.keysFile) o.keys.keys = host::LoadKeyScript(*options.keysFile);
  o.keys.messages = &messages;
  o.keys.stopWhenKeysRunOut = !personAtKeyboard;
  o.recording.recordDir = options.recordDir;
  o.recording.encodePicture = EncodePagePicture;
  o.recording.messages = &messages;
  o.recording.keepResults = false;
  o.headless.messages = &messages;
  o.headless.commandLimitSeconds = options.commandLimitSeconds;
  return o;
}

int PrepareHeadless(const AppOptions& options, std::ostream& err,
                    std::optional<runtime::Options>& machine, HostsBeside& beside,
                    const std::function<void(BesideOptions&)>& adjust) {
  std::optional<BesideOptions> o;
  try {
    o = ScriptOptions(options, false, err);
    if (adjust) adjust(*o);
  } catch (const host::KeyScriptError& e) {
    err << "dvdemo: " << e.what() << '\n';
    return kBadOptions;
  }
  machine = MachineOptions(options, options.adapter, runtime::ClockMode::Virtual);
  try {
    if (o->recording.recordDir || o->recording.keepResults)
      beside.recorder.emplace(std::move(o->recording));
  } catch (const host::RecordingError& e) {
    err << "dvdemo: " << e.what() << '\n';
    return kBadOptions;
  }
  beside.keys.emplace(std::move(o->keys));
  beside.headless.emplace(o->headless);
  return 0;
}

std::string EncodePagePicture(const pc::VideoAdapter& video) {
  // Rendered into rows kept from the page before: the pages of a recording are all the size
  // of their mode.
  thread_local pc::PackedFrame frame;
  video.renderPacked(frame);
  return imaging::EncodePackedPng(frame);
}

void WritePagePicture(const std::filesystem::path& path, const pc::VideoAdapter& video) {
  imaging::WriteIndexedPng(path, video.renderIndexed());
}

runtime::Options MachineOptions(const AppOptions& options, pc::AdapterKind adapter,
                                runtime::ClockMode clockByDefault) {
  runtime::Options ro;
  ro.adapter = adapter;
  ro.clock = options.clock.value_or(clockByDefault);
  ro.startSecondsOfDay = options.startSecondsOfDay.value_or(RealTimeOfDay());
  ro.currentDirectory = options.currentDirectory;
  // The fonts are left to the machine, which makes them when it first draws a glyph.
  return ro;
}

std::optional<std::filesystem::path> ShowFolder(const std::string& given, std::ostream& err) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::absolute(given, ec).lexically_normal();
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status)) {
    err << "dvdemo: " << given << ": there is no such folder\n";
    return std::nullopt;
  }
  if (!fs::is_directory(status)) {
    err << "dvdemo: " << given << " is a file, not a show folder; give the folder that holds "
        << "the show's DVScr.dat";
    const fs::path parent = fs::path(given).parent_path();
    if (fs::path(given).filename() == "DVScr.dat" && !parent.empty()) {
      err << " (" << parent.string() << ")";
    }
    err << '\n';
    return std::nullopt;
  }
  return folder;
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err) {
  CLI::App cli{
      "Plays the demonstration show in the folder SHOW (its script DVScr.dat and picture "
      "library DemoLib.pcl), or in the current folder. The options choose the emulated PC and "
      "the front-end it is shown on.",
      "dvdemo"};
  std::string show, frontend, adapter, clock, time, keys, record;
  cli.add_option("SHOW", show, "The show folder (default: the current folder)");
  cli.add_option("--frontend", frontend,
                 "Where the show is shown. Default: a window when there is a display and SDL "
                 "starts; otherwise the terminal when standard input and output are terminals; "
                 "otherwise headless")
      ->check(CLI::IsMember(namesOf(kFrontends)));
  cli.add_option("--adapter", adapter,
                 "The emulated video adapter (default vga; cga in the terminal, which shows the "
                 "text layout)")
      ->check(CLI::IsMember(namesOf(kAdapters)));
  cli.add_option("--clock", clock,
                 "The machine's clock (default: virtual headless, real in a window or terminal)")
      ->check(CLI::IsMember(namesOf(kClocks)));
  cli.add_option("--time", time, "The time of day at start, HH:MM:SS (default: the real one)");
  cli.add_option("--keys", keys,
                 "Scripted keys, one event a line: 'at SECONDS KEYS', 'input KEYS', "
                 "'on \"TEXT\" +SECONDS KEYS'; escapes \\r \\e \\b \\t \\\\ \\\" \\xNN \\0NN; "
                 "blank lines and lines starting with # are skipped")
      ->check(CLI::ExistingFile);
  int fromTurn = 0;
  cli.add_option("--from-turn", fromTurn,
                 "Show the show from the start of conversation turn N on: until then it runs "
                 "unseen and silent on the virtual clock, with its keys from --keys or, without "
                 "a key script, the name \"Guest\" typed for it")
      ->check(CLI::PositiveNumber);
  double commandLimit = host::HeadlessOptions::kDefaultCommandLimit;
  cli.add_option("--command-limit", commandLimit,
                 "Headless with nobody at a keyboard: the longest one command (the narrator) may "
                 "run, in seconds; past it the command and all it started are killed and the "
                 "run stops with status 124")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  cli.add_option("--record", record,
                 "Record into this new or empty folder: events.jsonl, screens/NNNN.png and "
                 ".txt, speaker.wav");
  // The window and terminal front-ends.
  FrontendSettings settings;
  cli.add_option("--scale", settings.scale,
                 "Window: each pixel shown N times, 1 to 8 (default: the largest at which "
                 "the window fits the screen; a larger N is reduced to it)")
      ->check(CLI::Range(1, 8));
  cli.add_flag("--aspect", settings.aspect,
               "Window: stretch the 640 x 350 and 320 x 200 modes (and text) to 4:3, as a "
               "monitor showed them");
  std::string captureDir;
  cli.add_option("--capture-dir", captureDir,
                 "Window: the folder Ctrl+F5 screenshots and Ctrl+F6 speaker recordings are "
                 "saved in (default: the XDG pictures and music folders, else the current "
                 "folder, else the home folder, the first that can be written)");
  cli.add_flag("--mute", settings.mute, "Window and terminal: no sound");
  cli.add_option("--volume", settings.volume,
                 "Window and terminal: the speaker's volume, 0 to 100 "
                 "(default 100)")
      ->check(CLI::Range(0, 100));
  // The export.
  ExportSettings es;
  std::string exportFile;
  auto* exportOption = cli.add_option(
      "--export", exportFile,
      "Write the show as a video instead of showing it: FILE.mp4 (H.264 and AAC), FILE.webm "
      "(VP9 and Opus) or FILE.gif (no sound), made on the virtual clock with no window");
  cli.add_option(
         "--fps", es.fps,
         "Export: frames a second (1 to 60, default 30; a GIF keeps only the frames that change)")
      ->check(CLI::Range(1, 60));
  cli.add_flag("--force", es.force, "Export and preview: replace FILE when it exists");
  std::string previewFile;
  auto* previewOption = cli.add_option(
      "--preview", previewFile,
      "Save one conversation turn as the show draws it (the frame, both pictures, the reply, "
      "the user's line and the caption) to FILE.png instead of showing the show: turn N of "
      "--from-turn, else the first, in the layout of --adapter, made on the virtual clock "
      "with no window");
  cli.set_version_flag("--version", std::string("dvdemo ") + dvdemo::kVersion,
                       "Print the version and exit");
  cli.footer(
      "Hot keys in the window (the show never sees them): F1 shows these keys over the show, "
      "which waits meanwhile; Alt+Enter fullscreen on and off; Ctrl+F5 save a screenshot "
      "dvdemo-NNNN.png; Ctrl+F6 start and stop a recording of the speaker dvdemo-NNNN.wav; "
      "closing the window ends the show. In the terminal: Ctrl+C ends the show.\n\n"
      "Exit status: the show's own (0 at its normal end, the error's number after a run-time "
      "error report); 1 when the front-end or the export cannot start; 2 for bad options; 3 "
      "when the key script ran out; 4 when the recording, the export or the preview could not be "
      "written; "
      "124 when a command ran past --command-limit.");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << cli.help();
    return {std::nullopt, 0};
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << '\n';
    return {std::nullopt, 0};
  } catch (const CLI::ParseError& e) {
    err << "dvdemo: " << e.what() << "\nRun dvdemo --help to see the options.\n";
    return {std::nullopt, kBadOptions};
  }

  AppOptions options;
  options.chooseFrontend = frontend.empty();
  options.frontend = frontend.empty() ? Frontend::Headless : kFrontends.at(frontend);
  options.adapterGiven = !adapter.empty();
  options.adapter = adapter.empty() ? pc::AdapterKind::Vga : kAdapters.at(adapter);
  options.frontendSettings = settings;
  if (!clock.empty()) options.clock = kClocks.at(clock);
  if (!time.empty()) {
    options.startSecondsOfDay = ParseTimeOfDay(time);
    if (!options.startSecondsOfDay) {
      err << "dvdemo: --time: \"" << time
          << "\" is not a time of day of the form HH:MM:SS (00:00:00 to 23:59:59)\n";
      return {std::nullopt, kBadOptions};
    }
  }
  if (!keys.empty()) options.keysFile = keys;
  options.fromTurn = fromTurn;
  if (!record.empty()) options.recordDir = record;
  if (!captureDir.empty()) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(captureDir, ec);
    if (!WritableFolder(folder)) {
      err << "dvdemo: --capture-dir " << captureDir << ": "
          << (std::filesystem::is_directory(folder, ec) ? "this folder cannot be written"
                                                        : "there is no such folder")
          << '\n';
      return {std::nullopt, kBadOptions};
    }
    options.frontendSettings.captureDir = folder;
  }
  options.commandLimitSeconds = commandLimit;
  if (!show.empty()) {
    std::optional<std::filesystem::path> folder = ShowFolder(show, err);
    if (!folder) return {std::nullopt, kBadOptions};
    options.currentDirectory = *folder;
  }
  if (exportOption->count() > 0) {
    if (!frontend.empty()) {
      err << "dvdemo: --export makes a video without a window or terminal: leave out "
             "--frontend\n";
      return {std::nullopt, kBadOptions};
    }
    es.file = exportFile;
    options.frontend = Frontend::Headless;
    options.chooseFrontend = false;
  }
  options.exportSettings = es;
  if (previewOption->count() > 0) {
    if (!frontend.empty() || exportOption->count() > 0) {
      err << "dvdemo: --preview saves a picture without a window, terminal or video: leave out "
          << (frontend.empty() ? "--export" : "--frontend") << '\n';
      return {std::nullopt, kBadOptions};
    }
    options.previewSettings.file = previewFile;
    options.frontend = Frontend::Headless;
    options.chooseFrontend = false;
  }
  return {options, 0};
}

int Run(const AppOptions& given, const Program& program, std::ostream& err,
        host::Results* results) {
  AppOptions options = given;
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

std::optional<std::string> MissingShowNote(const std::filesystem::path& folder,
                                           const std::optional<std::filesystem::path>& sample) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(runtime::ResolveInFolder(folder, script::kScriptFile), ec)) {
    return std::nullopt;
  }
  std::string note = "dvdemo: there is no show in " + folder.string() + " (no " +
                     script::kScriptFile + "); give the show folder: dvdemo FOLDER";
  if (sample) note += ", e.g. dvdemo " + sample->string();
  return note;
}

std::optional<std::filesystem::path> InstalledSample() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::optional<fs::path> programs = DvdemoFolder();
  if (!programs) return std::nullopt;
  const fs::path sample = (*programs / dvdemo::kSampleFromPrograms).lexically_normal();
  if (!fs::is_directory(sample, ec)) return std::nullopt;
  return sample;
}

void PrepareProcess(const AppOptions& options) {
  UseInstalledHelpers();
  // SIGINT, SIGTERM and SIGHUP end the narrator with everything it started, and remove the
  // files being written, before the program ends (the terminal puts its own handlers in
  // front, which end the show at its next step and the narrator with it).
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
  if (parsed.options->exportSettings.file) return ExportInHelper(argv, std::cerr);
  PrepareProcess(*parsed.options);
  return Run(*parsed.options, program, std::cerr);
}

}  // namespace app
