// The export front-end: the show written as a video through FFmpeg's libraries.
#include "app/frontends/export.h"

#include <unistd.h>

#include <iomanip>
#include <iostream>

#include "app/app.h"
#include "app/machine_options.h"
#include "app/options.h"
#include "host/export/export_host.h"
#include "script/rules.h"

namespace app {

int RunVideoExport(const AppOptions& options, const Program& program, std::ostream& err) {
  const ExportSettings& settings = options.exportSettings;
  const std::filesystem::path file = *settings.file;
  const std::optional<host::VideoFormat> format = host::FormatOfFile(file);
  if (!format) {
    err << "dvdemo: --export: " << file.string() << ": the ending "
        << (file.has_extension() ? "\"" + file.extension().string() + "\" is not one dvdemo writes"
                                 : "is missing")
        << "; give a file ending in " << host::KnownEndings() << '\n';
    return kBadOptions;
  }
  // The captions' file is checked before the show is run: the export takes a while.
  std::error_code ec;
  if (settings.captions && !settings.force && std::filesystem::exists(*settings.captions, ec)) {
    err << "dvdemo: --captions: " << settings.captions->string()
        << " already exists (give --force to replace it)\n";
    return kBadOptions;
  }
  std::optional<runtime::Options> machine;
  HostsBeside beside;
  // Without a key script the export types what the preview types, to the end of the show.
  if (const int status = PrepareHeadless(options, err, machine, beside,
                                         StandInKeysUnlessGiven(options, "--export", err)))
    return status;

  host::ExportOptions eo;
  eo.file = file;
  eo.format = *format;
  eo.fps = settings.fps;
  eo.replace = settings.force;
  eo.captionsFile = settings.captions;
  eo.fromTurn = options.fromTurn;
  eo.showFolder = options.currentDirectory;
  eo.messages = &err;
  eo.narratorProgram = std::string(script::kNarratorProgram);
  // The progress bar only on a terminal: a log or a pipe gets the messages alone.
  if (&err == &std::cerr && ::isatty(STDERR_FILENO)) eo.progress = &err;
  std::optional<host::ExportHost> video;
  try {
    video.emplace(eo);
  } catch (const host::ExportError& e) {
    err << "dvdemo: --export: " << e.what() << '\n';
    return kCannotStart;
  }

  // --speak: espeak-ng's samples go into the video's sound.
  if (beside.voice) {
    beside.voice->playThrough([&video](const std::vector<std::int16_t>& samples, int rate) {
      video->speak(samples, rate);
    });
  }
  auto finish = [&](runtime::Runtime& rt, int status) {
    try {
      video->finish(rt);
    } catch (const host::ExportError& e) {
      err << "dvdemo: --export: " << e.what() << "; no video was written\n";
      return status == 0 ? kRecordingFailed : status;
    }
    if (status == kKeysRanOut) {
      err << "dvdemo: " << file.string() << " holds the show up to where it stopped (" << std::fixed
          << std::setprecision(1) << video->length() << " s)\n";
    }
    return status;
  };
  return RunOnStage(beside.on(&*video, options.fromTurn, true, &err), *machine, program, finish);
}

int ExportMain(int argc, const char* const* argv, const Program& program) {
  ParsedCommandLine parsed = ParseCommandLine(argc, argv, std::cout, std::cerr);
  if (!parsed.options) return parsed.exitStatus;
  if (!parsed.options->exportSettings.file) {
    std::cerr << "dvdemo-export: it writes the videos of dvdemo --export FILE; run dvdemo\n";
    return kBadOptions;
  }
  PrepareProcess(*parsed.options);
  return RunVideoExport(*parsed.options, program, std::cerr);
}

}  // namespace app
