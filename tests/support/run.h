#pragma once
// Whole headless runs, in-process, on the virtual clock: the show itself or a program in its
// place, through the program's own command line and start.
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pc/video.h"
#include "runtime/event.h"
#include "runtime/utterance.h"

namespace runtime {
class Runtime;
}
namespace app {
struct AppOptions;
}

namespace dvtest {

struct RunOptions {
  std::string adapter = "vga";    // vga | ega | cga
  std::string time = "12:00:00";  // time of day at start
  std::string keys;               // a key file's text (see dvdemo --help)
  bool record = false;            // also write events.jsonl, screens/ and speaker.wav to dir/rec
  std::vector<std::string> args = {};  // more of dvdemo's options (--speed 2, --step)
};

struct RunResult {
  int status = -1;
  std::vector<runtime::Event> events;
  // The text of each page a viewer saw (the screens/NNNN.txt), in order: a line per row of the
  // grid, blanks at the right dropped, each line ended by \n.
  std::vector<std::string> screens;
  // The screen at the end of the run.
  pc::Frame finalFrame;
  std::string finalText;
  // What the show said, as a recording's transcript.txt holds it.
  std::string transcript;
  // Each utterance once complete, in the order they completed.
  std::vector<runtime::Utterance> said;
  // How long the run lasted on the viewer's clock.
  double viewerSeconds = 0;
  // What the front-end printed (e.g. the key script running out, a bad option).
  std::string messages;
  // dir/rec when the run was recorded (RunOptions::record).
  std::optional<std::filesystem::path> recording;

  std::vector<runtime::Event> eventsNamed(const std::string& ev) const;
  // All "text" events' texts joined, in order.
  std::string allText() const;
};

// Runs the show in `dir` (its DVScr.dat, DemoLib.pcl, Narrator ...) headless on the virtual
// clock, as `dvdemo --frontend headless` would. A recording replaces an earlier dir/rec.
RunResult RunShowIn(const std::filesystem::path& dir, const RunOptions& options = {});

// The same run with `program` in place of the show: for tests of the layers below the show
// that want the whole headless front-end (key script, recording, the never-hang rule).
RunResult RunProgramIn(const std::filesystem::path& dir,
                       const std::function<void(runtime::Runtime&)>& program,
                       const RunOptions& options = {});

// dvdemo with the arguments `args` (after "--time 12:00:00") and `program` in place of the show,
// its files in `dir`: the exit status and what went to standard error. For the runs that write a
// file of their own (the export, the preview). `run` runs the options read (app::Run, as dvdemo
// does; the export program's app::RunVideoExport for an export).
struct CommandLineRun {
  int status = -1;
  std::string messages;
};
using RunOptionsWith = std::function<int(
    const app::AppOptions&, const std::function<void(runtime::Runtime&)>&, std::ostream&)>;
CommandLineRun RunCommandLine(const std::filesystem::path& dir,
                              const std::function<void(runtime::Runtime&)>& program,
                              const std::vector<std::string>& args);
CommandLineRun RunCommandLineWith(const std::filesystem::path& dir,
                                  const std::function<void(runtime::Runtime&)>& program,
                                  const std::vector<std::string>& args, const RunOptionsWith& run);

}  // namespace dvtest
