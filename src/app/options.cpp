/*
 * Turns the command line into either a filled AppOptions or an exit status, with the message
 * already printed. Options are declared on a CLI11 parser and bound to local variables; one parse
 * fills them and checks single values against word lists, ranges and existing files. After that,
 * plain code turns words into enum values, resolves some paths and refuses combinations that do
 * not go together. The first complaint ends the reading, so each later step can rely on the checks
 * before it.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <map>
#include <system_error>
#include <vector>

#include "app/capture_folders.h"
#include "app/helpers.h"
#include "app/run.h"
#include "app/show_folder.h"
#include "app/time_of_day.h"
#include "app/web_export.h"
#include "version.h"

namespace app {

namespace {

// The keys of these three tables are both the words the parser accepts and the words looked up
// after parsing. A new entry here is therefore accepted at once, but the help texts and messages
// that spell the words out have to be changed by hand.
const std::map<std::string, Frontend> kFrontends = {{"headless", Frontend::Headless},
                                                    {"terminal", Frontend::Terminal},
                                                    {"window", Frontend::Window}};
const std::map<std::string, pc::AdapterKind> kAdapters = {
    {"vga", pc::AdapterKind::Vga}, {"ega", pc::AdapterKind::Ega}, {"cga", pc::AdapterKind::Cga}};
const std::map<std::string, runtime::ClockMode> kClocks = {{"virtual", runtime::ClockMode::Virtual},
                                                           {"real", runtime::ClockMode::Real}};

// Gives the table's keys in the map's sorted order, whatever order the entries are written in: for
// kAdapters that is cga, ega, vga.
template <typename T>
std::vector<std::string> namesOf(const std::map<std::string, T>& table) {
  std::vector<std::string> names;
  for (const auto& [name, value] : table) names.push_back(name);
  return names;
}

}  // namespace

// Works in two stages: declaring and parsing first, then checks across options on the results.
// Help and version text go to `out` with status 0, while complaints go to `err` with kBadOptions.
// Whenever a status is to be used, the options are std::nullopt.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err) {
  // The parser keeps references to the variables bound below and writes to them only in cli.parse,
  // so each must still be alive at that call and none holds the user's value before it.
  CLI::App cli{
      "Plays the demonstration show in the folder SHOW (its script DVScr.dat and picture "
      "library DemoLib.pcl), or in the current folder. The options choose the emulated PC and "
      "the front-end it is shown on.",
      "dvdemo"};
  // These strings have no default: after parsing, an empty one is read as "not given".
  std::string show, frontend, adapter, clock, time, keys, record, transcript;
  cli.add_option("SHOW", show, "The show folder (default: the current folder)");
  // IsMember makes the parse fail for a word outside the table, which is why the later
  // kFrontends.at() finds its key.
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
  // No check is attached here; the text is parsed and refused after cli.parse, with a message of
  // its own.
  cli.add_option("--time", time, "The time of day at start, HH:MM:SS (default: the real one)");
  // Only the file's existence is checked at this point, not its contents. The backslashes are
  // doubled because this is a C++ literal: the user sees \r for the first escape and two
  // backslashes for the escaped backslash.
  cli.add_option("--keys", keys,
                 "Scripted keys, one event a line: 'at SECONDS KEYS', 'input KEYS', "
                 "'on \"TEXT\" +SECONDS KEYS'; escapes \\r \\e \\b \\t \\\\ \\\" \\xNN \\0NN; "
                 "the viewer's own keys, which the show never sees: 'pause SECONDS FOR' "
                 "(paused for FOR seconds), 'fast SECONDS FOR' (fast-forward held for FOR "
                 "seconds), 'go FOR' (the next --step pause goes on after FOR seconds); blank "
                 "lines and lines starting with # are skipped")
      ->check(CLI::ExistingFile);
  // 0 means the whole show. PositiveNumber refuses a typed 0, so after parsing 0 can only mean
  // that the option was not given.
  int fromTurn = 0;
  cli.add_option("--from-turn", fromTurn,
                 "Show the show from the start of conversation turn N on: until then it runs "
                 "unseen and silent on the virtual clock, with its keys from --keys or, without "
                 "a key script, the name \"Guest\" typed for it")
      ->check(CLI::PositiveNumber);
  bool watch = false;
  cli.add_flag("--watch", watch,
               "Play the show and start it again whenever a build replaces its files (dvscript "
               "build PROJECT SHOW, or build --watch): from the start of --from-turn's turn, or "
               "from the beginning. A changed show that does not play through (its script "
               "cannot be read, or it meets a run-time error) is not started: its first error is "
               "said in the window's title and on standard error, and the last good show keeps "
               "playing. Headless, the show starts again once a run has ended. Not with "
               "--export, --preview, --record, --keys or --save-keys");
  double speed = 1;
  // The option's pointer is kept because the value cannot tell whether it was typed: --speed 1
  // leaves `speed` at its default, yet count() is 1.
  auto* speedOption = cli.add_option(
      "--speed", speed,
      "The show's pace: its clock runs F times as fast as real time, 0.25 to 4 (default 1): its "
      "pauses, typing and tunes all take 1/F as long, the tunes keep their pitch");
  // The limits come from the runtime, but the help text above states them as figures, so a change
  // to the constants has to be repeated there.
  speedOption->check(CLI::Range(runtime::kSlowest, runtime::kFastest));
  bool step = false;
  auto* stepOption = cli.add_flag(
      "--step", step,
      "After each reply, caption and closing page the show pauses until the pause key (in a "
      "window or terminal) or the key script's next 'go' line: as long as you want on every "
      "line");
  bool speak = false;
  // Kept so that the combination with --preview can be refused after parsing.
  auto* speakOption = cli.add_flag(
      "--speak", speak,
      "Say every line the show says as it completes: in a window or terminal through your "
      "speech-dispatcher when it runs, else with espeak-ng mixed into the speaker's sound; into "
      "the video's sound with --export; silent headless: the show waits for each line's speech to "
      "end before its next; a "
      "narration with a voice file of its own is not said again; F8 turns it off and on");
  std::string saveKeys;
  cli.add_option("--save-keys", saveKeys,
                 "Save every key of the run (typed in the window or terminal, or from --keys) to "
                 "FILE as a key script of "
                 "'at' lines on the show's clock (the time it was paused left out), so --keys "
                 "FILE makes the same run again headless or as a video (--force replaces FILE)");
  double commandLimit = host::HeadlessOptions::kDefaultCommandLimit;
  // capture_default_str copies the variable's present value into the help, so commandLimit has to
  // hold its default before this call.
  cli.add_option("--command-limit", commandLimit,
                 "Headless with nobody at a keyboard: the longest one command (the narrator) may "
                 "run, in seconds; past it the command and all it started are killed and the "
                 "run stops with status 124")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  std::string narrator;
  cli.add_option("--narrator", narrator,
                 "The program a voiced show runs as its narrator, e.g. one the show's folder "
                 "brings (a regular file with the execute bit, not a symbolic link). Without it, "
                 "dvdemo's own narrator is run, and nothing in the show's folder ever is");
  cli.add_option("--record", record,
                 "Record into this new or empty folder: events.jsonl, screens/NNNN.png and "
                 ".txt, speaker.wav, transcript.txt");
  cli.add_option("--transcript", transcript,
                 "Write what the show says to FILE as it says it, one entry a line flushed at "
                 "once ('[00:41.2] Darlivette: Good evening, Alex!'): every title text, caption, "
                 "reply, user's line, prompt and closing page; '-' for standard output (not in "
                 "the terminal, which shows the show there); in any front-end");
  // The window and terminal front-ends.
  FrontendSettings settings;
  // Bound straight to the settings field. The range starts at 1, so the field's initial 0, which
  // stands for the largest scale that fits, remains only when the option is absent.
  cli.add_option("--scale", settings.scale,
                 "Window: each pixel shown exactly N times, 1 to 8, whatever the window's size "
                 "(default: the window opens at the largest whole scale at which it fits the "
                 "screen, a larger N is reduced to it, and the picture follows --scaling)")
      ->check(CLI::Range(1, 8));
  // Starts as a real word rather than empty, so the comparison after parsing needs no case for an
  // absent option.
  std::string scaling = "sharp";
  cli.add_option("--scaling", scaling,
                 "Window: how the picture fills a larger window and the full screen: sharp "
                 "(default) the largest size that fits, keeping the picture's shape, every "
                 "pixel crisp (scaled by whole numbers, then smoothly by the last fraction); "
                 "integer the largest whole multiple that fits, centred on black")
      ->check(CLI::IsMember({"sharp", "integer"}));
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
  // Whether an export is wanted is asked of this pointer's count(), not of exportFile being empty;
  // the preview, captions and web player options work the same way.
  auto* exportOption = cli.add_option(
      "--export", exportFile,
      "Write the show as a video instead of showing it: FILE.mp4 (H.264 and AAC), FILE.webm "
      "(VP9 and Opus) or FILE.gif (no sound), made on the virtual clock with no window; or "
      "for a browser: FILE.html (one page that plays from disk, the show inside it) or "
      "FILE.zip (a site for any web host: index.html and the show beside it)");
  std::string webPlayer;
  auto* webPlayerOption = cli.add_option(
      "--web-player", webPlayer,
      "Export to .html or .zip: the web player's folder, as scripts/build-web.sh makes it "
      "(default: the one installed with dvdemo)");
  std::string captions;
  auto* captionsOption = cli.add_option(
      "--captions", captions,
      "Export: also write what the show says as a WebVTT file FILE.vtt beside the video (an "
      "MP4 or WebM file holds the captions as a subtitle stream either way; a GIF only so)");
  cli.add_option(
         "--fps", es.fps,
         "Export: frames a second (1 to 60, default 30; a GIF keeps only the frames that change)")
      ->check(CLI::Range(1, 60));
  // One flag for several outputs. It is stored with the export's settings, and RunPreview reads it
  // from there too.
  cli.add_flag("--force", es.force, "Export, preview and transcript: replace FILE when it exists");
  std::string previewFile;
  auto* previewOption = cli.add_option(
      "--preview", previewFile,
      "Save one conversation turn as the show draws it (the frame, both pictures, the reply, "
      "the user's line and the caption) to FILE.png instead of showing the show: turn N of "
      "--from-turn, else the first, in the layout of --adapter, made on the virtual clock "
      "with no window");
  // With this flag the parse throws CallForVersion carrying the text given here, which the handler
  // below prints.
  cli.set_version_flag("--version", std::string("dvdemo ") + dvdemo::kVersion,
                       "Print the version and exit");
  cli.footer(
      "Hot keys in the window (the show never sees them): F1 shows these keys over the show, "
      "which waits meanwhile; F2 pauses the show and goes on (and goes on after a --step "
      "pause); F3 held runs the show 8 times as fast; F8 turns --speak's speech off and on, saying "
      "which; Alt+Enter fullscreen on and off; Ctrl+F5 "
      "save a screenshot dvdemo-NNNN.png; Ctrl+F6 start and stop a recording of the speaker "
      "dvdemo-NNNN.wav; closing the window ends the show. In the terminal: F2 pause and go on, "
      "F3 held fast-forward, F8 speech off and on, Ctrl+C ends the show.\n\n"
      "Exit status: the show's own (0 at its normal end, the error's number after a run-time "
      "error report); 1 when the front-end or the export cannot start; 2 for bad options; 3 "
      "when the key script ran out; 4 when the recording, the export or the preview could not be "
      "written; "
      "124 when a command ran past --command-limit.");
  try {
    // CLI11 reports help and version requests as exceptions derived from ParseError. Their
    // handlers must stay ahead of the general one, or --help would be printed as an error and end
    // with kBadOptions.
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << cli.help();
    return {std::nullopt, 0};
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << '\n';
    return {std::nullopt, 0};
  } catch (const CLI::ParseError& e) {
    err << "dvdemo: " << e.what() << "\nRun dvdemo --help to see the options.\n";
    // Every parse error ends with the program's own status for bad options, not with CLI11's exit
    // code for that kind of error.
    return {std::nullopt, kBadOptions};
  }

  AppOptions options;
  options.chooseFrontend = frontend.empty();
  // Headless is only a placeholder when no front-end was named: chooseFrontend, set just above,
  // says that the choice is still open.
  options.frontend = frontend.empty() ? Frontend::Headless : kFrontends.at(frontend);
  // Records whether VGA was asked for or merely filled in by the next line; the adapter value
  // alone cannot tell the two apart.
  options.adapterGiven = !adapter.empty();
  options.adapter = adapter.empty() ? pc::AdapterKind::Vga : kAdapters.at(adapter);
  settings.integerScaling = scaling == "integer";
  // This is a copy, so anything settled later, such as the capture folder, has to be written to
  // options.frontendSettings; a change to `settings` from here on would be lost.
  options.frontendSettings = settings;
  // Left unset when absent, so that the front-end's own clock can apply.
  if (!clock.empty()) options.clock = kClocks.at(clock);
  if (!time.empty()) {
    options.startSecondsOfDay = ParseTimeOfDay(time);
    // Tests whether a value is present, not whether it is nonzero: midnight, 0 seconds, is a valid
    // start.
    if (!options.startSecondsOfDay) {
      err << "dvdemo: --time: \"" << time
          << "\" is not a time of day of the form HH:MM:SS (00:00:00 to 23:59:59)\n";
      return {std::nullopt, kBadOptions};
    }
  }
  if (!keys.empty()) options.keysFile = keys;
  options.fromTurn = fromTurn;
  options.watch = watch;
  if (watch) {
    // Each of these is made of one run, and a watch is many.
    const char* other = exportOption->count() > 0    ? "--export"
                        : previewOption->count() > 0 ? "--preview"
                        : !record.empty()            ? "--record"
                        : !keys.empty()              ? "--keys"
                        : !saveKeys.empty()          ? "--save-keys"
                                                     : nullptr;
    // `other` is the first match in the order above, so --record together with --keys is reported
    // as --record. It is a plain C string, and the string_view below makes the comparison look at
    // the characters instead of the addresses.
    if (other) {
      err << "dvdemo: --watch starts the show again on every rebuild, and " << other
          << (std::string_view(other) == "--keys"
                  ? " gives the keys of one run: leave it out (the name Guest is typed for the "
                    "turns before --from-turn's)"
                  : " is made of one run: leave out one of them")
          << '\n';
      return {std::nullopt, kBadOptions};
    }
  }
  options.speed = speed;
  options.speak = speak;
  // Speech goes with an export, into the video's sound, so only the preview is refused here.
  if (speakOption->count() > 0 && previewOption->count() > 0) {
    err << "dvdemo: --speak: a preview is a picture, made without speech\n";
    return {std::nullopt, kBadOptions};
  }
  if (!saveKeys.empty()) {
    // Headless runs are let through, since keys from --keys can be saved as well. If both options
    // are present the message names --export.
    if (exportOption->count() > 0 || previewOption->count() > 0) {
      err << "dvdemo: --save-keys saves the keys of a run a person watches: not with "
          << (exportOption->count() > 0 ? "--export" : "--preview") << '\n';
      return {std::nullopt, kBadOptions};
    }
    options.saveKeysFile = saveKeys;
  }
  options.step = step;
  // Being given is what counts, not the value: --speed 1 with --export is refused although it
  // would change nothing. With both pace options present, only --speed is named.
  if ((speedOption->count() > 0 || stepOption->count() > 0) &&
      (exportOption->count() > 0 || previewOption->count() > 0)) {
    err << "dvdemo: " << (speedOption->count() > 0 ? "--speed" : "--step")
        << " sets the pace a person watches at: an export or a preview is made at the show's "
           "own pace\n";
    return {std::nullopt, kBadOptions};
  }
  if (!record.empty()) options.recordDir = record;
  if (!transcript.empty()) options.transcriptFile = transcript;
  if (!captureDir.empty()) {
    std::error_code ec;
    // A relative folder is resolved against the process's current directory, not against SHOW. The
    // error_code overload reports a failure without throwing.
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
  if (!narrator.empty()) {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::absolute(narrator, ec);
    // NarratorProblem returns the reason a program cannot be used, so a value here means refusal.
    // The message repeats the path as typed, while the check and the stored option use the
    // absolute one.
    if (const std::optional<std::string> problem = NarratorProblem(program)) {
      err << "dvdemo: --narrator " << narrator << ": " << *problem << '\n';
      return {std::nullopt, kBadOptions};
    }
    options.narrator = program;
  }
  if (!show.empty()) {
    // ShowFolder is handed `err`, and nothing is added to its message here. Without SHOW this
    // block is skipped and currentDirectory keeps its initial value, the process's current
    // directory.
    std::optional<std::filesystem::path> folder = ShowFolder(show, err);
    if (!folder) return {std::nullopt, kBadOptions};
    options.currentDirectory = *folder;
  }
  if (exportOption->count() > 0) {
    // Looks at the typed word because options.frontend is Headless both when that was asked for
    // and when nothing was. Even --frontend headless is refused.
    if (!frontend.empty()) {
      err << "dvdemo: --export makes a video without a window or terminal: leave out "
             "--frontend\n";
      return {std::nullopt, kBadOptions};
    }
    es.file = exportFile;
    if (webPlayerOption->count() > 0) es.webPlayer = webPlayer;
    // Settles the front-end: with chooseFrontend still true, one would be picked later and the
    // export could be given a window.
    options.frontend = Frontend::Headless;
    options.chooseFrontend = false;
  }
  // Stands outside the export block so that a web player without any export is caught too. An
  // export whose file WebExportKindOf does not recognise as a web export is refused in the same
  // way.
  if (webPlayerOption->count() > 0 &&
      (exportOption->count() == 0 || !WebExportKindOf(exportFile))) {
    err << "dvdemo: --web-player is the web player of a web export: give --export FILE.html or "
           "FILE.zip too\n";
    return {std::nullopt, kBadOptions};
  }
  if (captionsOption->count() > 0) {
    if (exportOption->count() == 0) {
      err << "dvdemo: --captions writes the captions of a video: give --export FILE too\n";
      return {std::nullopt, kBadOptions};
    }
    es.captions = captions;
  }
  // Copied whether or not there is an export, because the preview needs `force`. It has to come
  // after the last change to `es`, the captions just above.
  options.exportSettings = es;
  if (previewOption->count() > 0) {
    // A front-end together with an export has already been refused, so at most one of the two
    // conditions holds here and the message can name the right one. For example, --export a.mp4
    // --preview b.png passes the export block and is refused here, naming --export.
    if (!frontend.empty() || exportOption->count() > 0) {
      err << "dvdemo: --preview saves a picture without a window, terminal or video: leave out "
          << (frontend.empty() ? "--export" : "--frontend") << '\n';
      return {std::nullopt, kBadOptions};
    }
    // The file's ending and whether it already exists are not looked at here; RunPreview checks
    // both before it prepares the run.
    options.previewSettings.file = previewFile;
    options.frontend = Frontend::Headless;
    options.chooseFrontend = false;
  }
  return {options, 0};
}

}  // namespace app
