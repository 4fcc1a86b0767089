/*
 * Turns the command line's options into the machine's options and the hosts that run beside the
 * show. ScriptOptions gathers settings, and the Open functions each create one host in
 * HostsBeside, or nothing when their option is absent. PrepareHeadless joins these steps for a run
 * without a person, while a window or terminal calls them itself. Failures are thrown, and the
 * caller that prepares the run turns them into a message and a status.
 */
#include "app/machine_options.h"

#include "app/helpers.h"
#include "app/page_picture.h"
#include "app/run.h"
#include "app/time_of_day.h"
#ifdef DV_HAVE_SPEECH
#include "host/speech/espeak_speech.h"
#endif
#ifdef DV_HAVE_SPEECHD
#include "host/speech/speechd_speech.h"
#endif
#include "files/files.h"
#include "script/rules.h"
#include "script/script.h"

namespace app {

std::string StandInKeys(const std::filesystem::path& showFolder) {
  // Each line of the script that reads HIDE may bring a concealment screen; one too many is
  // never typed, since nothing else waits for a typed line.
  int hides = 0;
  try {
    // Reading is capped at 16 MiB.
    const std::string bytes = files::ReadRegularFile(
        runtime::ResolveInFolder(showFolder, script::kScriptFile), 16 * 1024 * 1024);
    std::size_t start = 0;
    while (start < bytes.size()) {
      // A carriage return ends a line and a line feed right after it is skipped: in "A\r\nB" the
      // first line ends at 1 and the next starts at 3. A last line without a carriage return runs
      // to the end of the file.
      std::size_t end = bytes.find('\r', start);
      if (end == std::string::npos) end = bytes.size();
      const std::string line = bytes.substr(start, end - start);
      // The byte at index i must be at least i + 1, so a third byte of 2 rules the line out. Index
      // 255 would need 256, which no byte reaches, so a line longer than 255 bytes is never
      // decoded or counted.
      bool decodable = true;
      for (std::size_t i = 0; i < line.size(); ++i)
        decodable = decodable && std::uint8_t(line[i]) >= i + 1;
      if (decodable && script::isHide(script::DecodeLine(line))) ++hides;
      start = end + 1;
      if (start < bytes.size() && bytes[start] == '\n') ++start;
    }
  } catch (const files::FileError&) {
    // No script to read: the show stops at its start, before anything is typed.
  }
  // The doubled backslash leaves \r as two characters for the key script to read, while \n ends
  // the script's line. Two HIDE lines give 1 + 2 + 5 = 8 lines in all; an unreadable show script
  // gives 1 + 0 + 5 = 6.
  std::string keys = "input " + std::string(FastForwardHost::kStandInName) + "\\r\n";
  for (int n = 0; n < hides; ++n) keys += "input back to work\\r\n";
  for (int page = 0; page < 5; ++page) keys += "on \"Press ENTER to continue\" +1 \\r\n";
  return keys;
}

runtime::Options MachineOptions(const AppOptions& options, pc::AdapterKind adapter,
                                runtime::ClockMode clockByDefault) {
  runtime::Options ro;
  ro.adapter = adapter;
  // A clock given on the command line wins; otherwise the caller decides: real time for a window
  // or terminal, virtual time for a headless run or an export.
  ro.clock = options.clock.value_or(clockByDefault);
  ro.startSecondsOfDay = options.startSecondsOfDay.value_or(RealTimeOfDay());
  ro.currentDirectory = options.currentDirectory;
  // The show's one command is its narrator's: the program the user named, else dvdemo's own.
  // Nothing else is run, and nothing because the show's folder holds it.
  if (const std::optional<std::filesystem::path> narrator =
          options.narrator ? options.narrator : OwnNarrator()) {
    // When no narrator is found the map gets no entry for its name, and the show is still
    // prepared.
    ro.programs[std::string(script::kNarratorProgram)] = *narrator;
  }
  ro.speed = options.speed;
  ro.step = options.step;
  // The fonts are left to the machine, which makes them when it first draws a glyph.
  return ro;
}

std::function<void(BesideOptions&)> StandInKeysUnlessGiven(const AppOptions& options,
                                                           const char* option, std::ostream& err) {
  // An empty function means no adjustment, and PrepareHeadless tests for that before calling it.
  if (options.keysFile) return {};
  // Holds `options` and `err` by reference, so it must be called while both still exist. It
  // replaces the still empty keys that ScriptOptions left.
  return [&options, option, &err](BesideOptions& o) {
    o.keys.keys = host::ParseKeyScript(StandInKeys(options.currentDirectory), "stand-in keys");
    err << "dvdemo: " << option << ": " << kStandInKeysSaid << '\n';
  };
}

BesideOptions ScriptOptions(const AppOptions& options, bool personAtKeyboard,
                            std::ostream& messages) {
  BesideOptions o;
  if (options.keysFile) o.keys.keys = host::LoadKeyScript(*options.keysFile);
  o.keys.messages = &messages;
  // With nobody to type on, a run whose script is used up has to stop instead of waiting for a
  // key.
  o.keys.stopWhenKeysRunOut = !personAtKeyboard;
  o.recording.recordDir = options.recordDir;
  o.recording.encodePicture = EncodePagePicture;
  o.recording.messages = &messages;
  o.recording.keepResults = false;
  o.headless.messages = &messages;
  o.headless.commandLimitSeconds = options.commandLimitSeconds;
  return o;
}

void OpenTranscript(const AppOptions& options, HostsBeside& beside, std::ostream& messages) {
  if (!options.transcriptFile) return;
  if (*options.transcriptFile == host::TranscriptHost::kStandardOutput &&
      options.frontend == Frontend::Terminal) {
    throw host::TranscriptError(
        "--transcript -: the terminal shows the show on standard output; give a file, and "
        "follow it with tail -f in another terminal");
  }
  beside.transcript.emplace(*options.transcriptFile, options.exportSettings.force, &messages);
}

void OpenSpeech(const AppOptions& options, HostsBeside& beside, std::ostream& messages) {
  if (!options.speak) return;
#ifdef DV_HAVE_SPEECH
  // A person listening hears the speech server of their session when it runs (their voice and
  // rate); a headless run or an export has espeak-ng's, the same every time.
  const bool heard = options.frontend != Frontend::Headless && !options.exportSettings.file &&
                     !options.frontendSettings.mute;
  // A muted run, a headless one and an export skip the speech server and go straight to espeak-ng
  // below.
  if (heard) {
    std::string why;
#ifdef DV_HAVE_SPEECHD
    if (std::unique_ptr<host::SpeechdSpeech> server = host::SpeechdSpeech::Connect(&why)) {
      messages << "dvdemo: --speak: speaking through speech-dispatcher, in its voice and rate\n";
      // The voice is stored before `speech` is built on it, and must stay in place as long as
      // `speech` uses it.
      beside.voice = std::move(server);
      beside.speech.emplace(*beside.voice);
      return;
    }
#else
    why = "this dvdemo was built without libspeechd";
#endif
    messages << "dvdemo: --speak: speaking with espeak-ng in dvdemo (no speech-dispatcher: " << why
             << ")\n";
  }
  beside.voice = std::make_unique<host::EspeakSpeech>();
  beside.speech.emplace(*beside.voice);
#else
  (void)beside;
  (void)messages;
  // Thrown only when --speak was given, so a build without the library still runs every show
  // without it.
  throw std::runtime_error("--speak: this dvdemo was built without the espeak-ng library");
#endif
}

void OpenSavedKeys(const AppOptions& options, HostsBeside& beside, std::ostream& messages) {
  if (options.saveKeysFile)
    beside.savedKeys.emplace(*options.saveKeysFile, options.exportSettings.force, &messages);
}

int PrepareHeadless(const AppOptions& options, std::ostream& err,
                    std::optional<runtime::Options>& machine, HostsBeside& beside,
                    const std::function<void(BesideOptions&)>& adjust) {
  std::optional<BesideOptions> o;
  try {
    // The key script is read before any host is made, so a bad one ends the run with no recorder
    // or transcript opened.
    o = ScriptOptions(options, false, err);
    if (adjust) adjust(*o);
  } catch (const host::KeyScriptError& e) {
    err << "dvdemo: " << e.what() << '\n';
    return kBadOptions;
  }
  machine = MachineOptions(options, options.adapter, runtime::ClockMode::Virtual);
  try {
    // ScriptOptions leaves keepResults false, so without a recording folder there is a recorder
    // only if `adjust` asks for one.
    if (o->recording.recordDir || o->recording.keepResults)
      beside.recorder.emplace(std::move(o->recording));
    OpenTranscript(options, beside, err);
    OpenSavedKeys(options, beside, err);
    OpenSpeech(options, beside, err);
  } catch (const std::runtime_error& e) {
    err << "dvdemo: " << e.what() << '\n';
    return kBadOptions;
  }
  // The keys and headless hosts come last, once everything that may refuse the options has passed.
  // A result of 0 means `machine` and `beside` are ready; otherwise it is the exit status.
  beside.keys.emplace(std::move(o->keys));
  beside.headless.emplace(o->headless);
  return 0;
}

}  // namespace app
