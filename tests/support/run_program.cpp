/*
 * Takes a test's run from argument strings to a result: the strings go through
 * app::ParseCommandLine, and the parsed options then start the program. RunProgramIn builds a
 * headless command line, calls app::Run and unpacks what the run collected, while
 * RunCommandLineWith passes on the caller's arguments and start function, and RunCommandLine is
 * the same with app::Run as the start. In both paths the show folder is set between parsing and
 * starting, followed by the narrator looked for in it.
 */
#include <sstream>
#include <system_error>

#include "app/app.h"
#include "app/options.h"
#include "support/files.h"
#include "support/run.h"

namespace dvtest {

namespace {

// A narrator a test wrote into the show folder (WriteNarrator) is the one the run starts, as
// for a user who names it with --narrator; without one, dvdemo's own narrator is run.
void NameTheShowsNarrator(app::AppOptions& options) {
  const std::filesystem::path planted = options.currentDirectory / "Narrator";
  std::error_code ec;
  if (std::filesystem::exists(planted, ec)) options.narrator = planted;
}

}  // namespace

// A headless run through the program's own command line and start, as dvdemo does it: the key
// text goes into a file of its own (outside the show folder) that --keys names.
RunResult RunProgramIn(const std::filesystem::path& dir,
                       const std::function<void(runtime::Runtime&)>& program,
                       const RunOptions& options) {
  RunResult result;
  // Declared outside the if block so that the folder with the keys file lasts through app::Run,
  // which is given only its path.
  std::optional<TempDir> keysDir;
  std::vector<std::string> args = {"dvdemo",    "--frontend",    "headless", "--clock",   "virtual",
                                   "--adapter", options.adapter, "--time",   options.time};
  if (!options.keys.empty()) {
    keysDir.emplace();
    WriteFile(*keysDir / "keys.txt", options.keys);
    args.push_back("--keys");
    args.push_back((*keysDir / "keys.txt").string());
  }
  if (options.record) {
    result.recording = dir / "rec";
    std::error_code ignored;
    // Clears what an earlier run left in the same folder. A folder that is not there is no error,
    // and a failure to remove one does not throw.
    std::filesystem::remove_all(*result.recording, ignored);
    args.push_back("--record");
    args.push_back(result.recording->string());
  }
  args.insert(args.end(), options.args.begin(), options.args.end());
  // These pointers lead into the strings of args, so args must not grow or change from here on.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());

  std::ostringstream out, err;
  app::ParsedCommandLine parsed = app::ParseCommandLine(int(argv.size()), argv.data(), out, err);
  // Without options there is nothing to run: the parser's exit status and its error text are the
  // result, and the program is never called.
  if (!parsed.options) {
    result.status = parsed.exitStatus;
    result.messages = err.str();
    return result;
  }
  parsed.options->currentDirectory = dir;
  // Must follow the line above, because the narrator is looked for in currentDirectory.
  NameTheShowsNarrator(*parsed.options);
  host::Results r;
  result.status = app::Run(*parsed.options, program, err, &r);
  result.events = std::move(r.events);
  result.screens = std::move(r.pages);
  result.finalFrame = std::move(r.finalFrame);
  result.finalText = std::move(r.finalText);
  result.transcript = std::move(r.transcript);
  result.said = std::move(r.said);
  result.viewerSeconds = r.viewerSeconds;
  result.messages = err.str();
  return result;
}

CommandLineRun RunCommandLine(const std::filesystem::path& dir,
                              const std::function<void(runtime::Runtime&)>& program,
                              const std::vector<std::string>& args) {
  return RunCommandLineWith(dir, program, args,
                            [](const app::AppOptions& options, const app::Program& p,
                               std::ostream& err) { return app::Run(options, p, err); });
}

CommandLineRun RunCommandLineWith(const std::filesystem::path& dir,
                                  const std::function<void(runtime::Runtime&)>& program,
                                  const std::vector<std::string>& args,
                                  const RunOptionsWith& runWith) {
  std::vector<std::string> all = {"dvdemo", "--time", "12:00:00"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<const char*> argv;
  for (const std::string& a : all) argv.push_back(a.c_str());
  std::ostringstream out, err;
  CommandLineRun run;
  app::ParsedCommandLine parsed = app::ParseCommandLine(int(argv.size()), argv.data(), out, err);
  if (!parsed.options) {
    run.status = parsed.exitStatus;
  } else {
    parsed.options->currentDirectory = dir;
    NameTheShowsNarrator(*parsed.options);
    // The status is whatever runWith returns, so a test can start the program its own way or only
    // look at the options.
    run.status = runWith(*parsed.options, program, err);
  }
  run.messages = err.str();
  return run;
}

}  // namespace dvtest
