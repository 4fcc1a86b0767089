/*
 * Measures a show by playing it on the virtual clock and noting the machine time at its landmarks.
 * TimeShow puts a TimingHost in the front-end's place and hands it to RunOnStage; the host fills
 * in the ShowTiming as stages and events reach it, and the status is added once the run returns.
 * LengthReport turns the result into text, taking each turn's length from the gap between
 * neighbouring starts.
 */
#include "app/show_timing.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "app/machine_options.h"
#include "files/files.h"
#include "files/vox.h"
#include "pc/clock.h"
#include "script/rules.h"

namespace app {

namespace {

// The largest voice file a narration is timed by (about 17 minutes of voice).
constexpr std::uint64_t kLargestVoiceFile = 4u << 20;

// Beside the run: notes when each turn and the closing screens begin, stops the run at a
// run-time error's report (nobody is there to press its key), and lets each narration take as
// long as its voice file sounds, without starting the narrator.
class TimingHost : public runtime::Host {
 public:
  TimingHost(std::filesystem::path folder, ShowTiming& timing)
      : folder_(std::move(folder)), timing_(timing) {}

  void onStage(runtime::Runtime& rt, std::string_view stage, int number) override {
    // Turns are counted as they arrive and the number given is not used: index 0 is turn 1, which
    // turnLength and errorTurn rely on.
    if (stage == runtime::kTurnStage) timing_.turnStarts.push_back(rt.now());
    if (stage == runtime::kClosingStage && !timing_.closingStart) timing_.closingStart = rt.now();
    (void)number;
  }

  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override {
    timing_.end = std::max(timing_.end, e.t);
    if (e.kind != runtime::EventKind::Error) return;
    const runtime::Event::Value* message = e.field("message");
    timing_.error = message && std::holds_alternative<std::string>(*message)
                        ? std::get<std::string>(*message)
                        : std::string("a run-time error");
    timing_.errorAt = e.t;
    // The count of turns begun is the turn in progress: 0 before the first, 2 once the second has
    // started.
    timing_.errorTurn = int(timing_.turnStarts.size());
    // The throw leaves the hook, so the error's details have to be noted before it.
    throw runtime::ProgramEnd{int(e.integer("number"))};
    (void)rt;
  }

  runtime::CommandOutcome runCommand(runtime::Runtime& rt,
                                     const std::vector<std::string>& argv) override {
    // Only a program with exactly one argument is timed, the argument being taken as the voice
    // file; any other command takes no time.
    if (argv.size() == 2) {
      std::size_t samples = 0;
      try {
        const std::string bytes =
            files::ReadRegularFile(runtime::ResolveInFolder(folder_, argv[1]), kLargestVoiceFile);
        samples =
            files::DecodeVox({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()})
                .size();
      } catch (const files::FileError&) {
        // No voice to say: the narrator would end at once.
      }
      // Samples over the sample rate are seconds, and seconds times kPitHz are clock cycles: 3 *
      // kVoxRate samples add 3 * kPitHz cycles. Multiplying first keeps the fraction of a second
      // that dividing first would drop.
      const std::uint64_t end = rt.machine().clock.cycles() + std::uint64_t(samples) * pc::kPitHz /
                                                                  std::uint64_t(files::kVoxRate);
      while (rt.machine().clock.cycles() < end) rt.waitStep(end);
    }
    return UnseenCommand();
  }

 private:
  std::filesystem::path folder_;
  ShowTiming& timing_;
};

}  // namespace

// With starts at 10 and 25 and the closing at 45, turn 1 runs 15 seconds and turn 2 runs 20. n
// must be from 1 to the number of turns; for others, 0 included, at() throws std::out_of_range.
double ShowTiming::turnLength(int n) const {
  const std::size_t i = std::size_t(n - 1);
  const double start = turnStarts.at(i);
  if (i + 1 < turnStarts.size()) return turnStarts[i + 1] - start;
  return closingStart.value_or(end) - start;
}

ShowTiming TimeShow(const std::filesystem::path& folder, const Program& program) {
  AppOptions options;
  options.frontend = Frontend::Headless;
  options.currentDirectory = folder;
  // Noon: the companion says "afternoon", the longest word the time of day can give.
  options.startSecondsOfDay = 12 * 3600;
  // Messages of the preparation and the run are collected here and dropped; the caller gets only
  // the timing.
  std::ostringstream messages;
  std::optional<runtime::Options> machine;
  HostsBeside beside;
  ShowTiming timing;
  // A status other than 0 ends the timing before *machine is read.
  if (const int status = PrepareHeadless(options, messages, machine, beside, [&](BesideOptions& o) {
        o.keys.keys = host::ParseKeyScript(StandInKeys(folder), "stand-in keys");
      })) {
    timing.status = status;
    return timing;
  }
  TimingHost timer(folder, timing);
  // From turn 0 no FastForwardHost is used, so the timer sees the run from its start. The false
  // for keyScript matters only to a fast-forwarded run.
  timing.status = RunOnStage(beside.on(&timer, 0, false, &messages), *machine, program);
  return timing;
}

std::string MinutesSeconds(double seconds) {
  // Rounded before it is split, so 59.6 gives 1:00 and not 0:60; a negative length counts as 0.
  const long whole = std::lround(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

std::string LengthReport(const ShowTiming& timing, const std::string& indent) {
  // Tested before the status, because a run stopped by an error can have a status other than 0 as
  // well, and the error says more.
  if (timing.error) {
    return "The show stops with \"" + *timing.error + "\" at " + MinutesSeconds(timing.errorAt) +
           (timing.errorTurn > 0 ? ", in turn " + std::to_string(timing.errorTurn) : "") +
           ", so its length is not known.\n";
  }
  if (timing.status != 0) {
    return "The show could not be timed: it stopped at " + MinutesSeconds(timing.end) +
           " (status " + std::to_string(timing.status) +
           ") waiting for keys a preview does not type.\n";
  }
  std::string report = "The show runs " + MinutesSeconds(timing.end) +
                       " on the virtual clock, with the keys a preview types:\n";
  auto line = [&](const std::string& what, double seconds) {
    std::string padded = what;
    // Fills up to 20 columns, with at least one space after a longer name: "turn 3" gets 14
    // spaces.
    padded.resize(std::max<std::size_t>(padded.size() + 1, 20), ' ');
    report += indent + padded + MinutesSeconds(seconds) + "\n";
  };
  // This part starts at time 0 and ends at the first turn, or without turns at the closing screens
  // or the run's end.
  line("title and gallery", timing.turnStarts.empty() ? timing.closingStart.value_or(timing.end)
                                                      : timing.turnStarts.front());
  for (std::size_t n = 1; n <= timing.turnStarts.size(); ++n)
    line("turn " + std::to_string(n), timing.turnLength(int(n)));
  if (timing.closingStart) line("closing screens", timing.end - *timing.closingStart);
  return report;
}

}  // namespace app
