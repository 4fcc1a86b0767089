// The run-time services' core: the machine, time, events, the random generator and the end of
// the program. The console, keyboard entry, files, sound and commands have files of their own.
#include "runtime/runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pc/cp437.h"
#include "runtime/fonts.h"
#include "runtime/runtime_internal.h"

namespace runtime {

Runtime::Runtime(const Options& options, Host& host)
    : options_(options),
      host_(host),
      machine_(std::make_unique<pc::Machine>(options.adapter,
                                             options.fonts       ? pc::FontSource(options.fonts)
                                             : options.makeFonts ? pc::FontSource(options.makeFonts)
                                                                 : pc::FontSource(LoadPcFonts),
                                             options.startSecondsOfDay)),
      realStart_(std::chrono::steady_clock::now()),
      anchorWall_(realStart_),
      rate_(std::clamp(options.speed, kSlowest, kFastest)),
      startMode_(machine_->video.mode()) {
  // Each entry of the speaker's queue is recorded as it starts to sound, at its exact time.
  machine_->speaker.onStart = [this](const pc::Sound& s) {
    const double seconds = double(s.length) / double(pc::kPitHz);
    if (s.isRest()) {
      record(double(s.start) / double(pc::kPitHz), EventKind::Rest, {{"s", seconds}});
    } else {
      record(double(s.start) / double(pc::kPitHz), EventKind::Tone, {{"hz", s.hz}, {"s", seconds}});
    }
  };
}

Runtime::~Runtime() {
  machine_->speaker.onStart = nullptr;
}

// ---- Time ------------------------------------------------------------------------------------

double Runtime::now() const {
  return machine_->clock.elapsedSeconds();
}

void Runtime::updateClock() {
  if (options_.clock != ClockMode::Real) return;
  const auto elapsed = std::chrono::steady_clock::now() - anchorWall_;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  if (ns <= 0) return;
  const auto shown = rate_ == 1 ? std::uint64_t(ns) : std::uint64_t(double(ns) * rate_);
  machine_->clock.advanceTo(detail::cyclesAt(anchorNs_ + shown));
}

std::chrono::steady_clock::time_point Runtime::wallAt(std::uint64_t cycles) const {
  const std::uint64_t ns = detail::nanosecondsAt(cycles);
  if (ns <= anchorNs_) return anchorWall_;
  const std::uint64_t ahead = ns - anchorNs_;
  const auto wall = rate_ == 1 ? ahead : std::uint64_t(std::ceil(double(ahead) / rate_));
  return anchorWall_ + std::chrono::nanoseconds(wall);
}

double Runtime::viewerSeconds() const {
  if (options_.clock == ClockMode::Real) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart_).count();
  }
  return viewerBase_ +
         double(machine_->clock.cycles() - viewerCycles_) / double(pc::kPitHz) / rate_;
}

void Runtime::reanchor() {
  updateClock();
  viewerBase_ = viewerSeconds();
  viewerCycles_ = machine_->clock.cycles();
  anchorWall_ = std::chrono::steady_clock::now();
  anchorNs_ = detail::nanosecondsAt(machine_->clock.cycles());
}

void Runtime::holdClock(std::chrono::steady_clock::duration paused, std::string_view why) {
  if (paused < paused.zero()) paused = paused.zero();
  if (options_.clock == ClockMode::Real) {
    anchorWall_ += paused;
  } else {
    viewerBase_ += std::chrono::duration<double>(paused).count();
  }
  if (!why.empty()) {
    record(now(), EventKind::Pause,
           {{"s", std::chrono::duration<double>(paused).count()}, {"why", std::string(why)}});
  }
}

void Runtime::holdFor(double seconds, std::string_view why) {
  const auto length = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(std::max(seconds, 0.0)));
  if (options_.clock == ClockMode::Real) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < start + length)
      host_.sleepUntil(*this, start + length);
    holdClock(std::chrono::steady_clock::now() - start, why);
  } else {
    holdClock(length, why);
  }
}

void Runtime::fastForward(bool on) {
  if (on == fastForward_) return;
  reanchor();
  fastForward_ = on;
  const double speed = std::clamp(options_.speed, kSlowest, kFastest);
  rate_ = on ? speed * kFastForward : speed;
}

void Runtime::setSpeed(double speed) {
  reanchor();
  options_.speed = std::clamp(speed, kSlowest, kFastest);
  rate_ = fastForward_ ? options_.speed * kFastForward : options_.speed;
}

void Runtime::continueOnClock(ClockMode mode) {
  updateClock();
  const double viewer = viewerSeconds();
  options_.clock = mode;
  anchorWall_ = std::chrono::steady_clock::now();
  anchorNs_ = detail::nanosecondsAt(machine_->clock.cycles());
  viewerBase_ = viewer;
  viewerCycles_ = machine_->clock.cycles();
  realStart_ = anchorWall_ - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(viewer));
}

void Runtime::MarkStage(std::string_view stage, int number) {
  host_.onStage(*this, stage, number);
}

void Runtime::syncSound() {
  machine_->speaker.advance(machine_->clock.cycles());
}

std::optional<std::uint64_t> Runtime::nextTimedKeyCycle() {
  const std::optional<double> due = host_.nextTimedKey(*this);
  if (!due) return std::nullopt;
  const std::uint64_t cycle = detail::firstCycleAt(*due);
  if (cycle <= machine_->clock.cycles()) return std::nullopt;
  return cycle;
}

void Runtime::waitStep(std::uint64_t until) {
  pc::Clock& clock = machine_->clock;
  updateClock();
  std::uint64_t next = (clock.ticks() + 1) * pc::kCyclesPerTick;
  if (until > clock.cycles()) next = std::min(next, until);
  if (const std::optional<std::uint64_t> key = nextTimedKeyCycle()) next = std::min(next, *key);
  if (options_.clock == ClockMode::Real) {
    host_.sleepUntil(*this, wallAt(next));
    updateClock();
  }
  // A host that woke early still sees time move on: every wait step reaches its moment.
  clock.advanceTo(next);
  syncSound();
  host_.pump(*this);
}

void Runtime::ask(Question question) {
  updateClock();
  pc::Clock& clock = machine_->clock;
  // The clock has moved on since the last answers (a real clock): everything is asked afresh.
  if (clock.ticks() != askedTick_) asked_ = 0;
  const bool again = (asked_ & std::uint8_t(question)) != 0;
  if (question == Question::Key) {
    // The keyboard's answer changes when a key comes: one the host reads now, a timed key of
    // the host, or one the host reads at the next tick.
    syncSound();
    host_.pump(*this);
    if (again && machine_->keyboard.empty()) waitStep();
  } else if (again) {
    // The clock's answer changes at the next tick.
    while (clock.ticks() == askedTick_) waitStep();
  } else {
    syncSound();
    host_.pump(*this);
  }
  // After a wait every question is asked afresh.
  if (again) asked_ = 0;
  askedTick_ = clock.ticks();
}

void Runtime::answered(Question question) {
  if (machine_->clock.ticks() != askedTick_) asked_ = 0;
  asked_ |= std::uint8_t(question);
  askedTick_ = machine_->clock.ticks();
}

// ---- Events ----------------------------------------------------------------------------------

void Runtime::record(double t, EventKind kind,
                     std::vector<std::pair<std::string, Event::Value>> fields) {
  Event e;
  e.t = t;
  e.kind = kind;
  e.fields = std::move(fields);
  host_.onEvent(*this, e);
}

void Runtime::emit(EventKind kind, std::vector<std::pair<std::string, Event::Value>> fields) {
  updateClock();
  // Output between two readings of the clock: the next reading is answered at once, exactly as
  // a busy loop on the real machine would read it, so a wait that follows output starts within
  // the current tick.
  serviceCalled();
  // Sound that started meanwhile is recorded first, so events stay in time order.
  syncSound();
  record(now(), kind, std::move(fields));
}

// ---- Clock and random numbers ----------------------------------------------------------------

Text Runtime::ClockTime() {
  ask(Question::ClockTime);
  const long long total = std::llround(machine_->clock.secondsOfDay()) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                total % 60);
  answered(Question::ClockTime);
  return text;
}

float Runtime::SecondsSinceMidnight() {
  ask(Question::SecondsSinceMidnight);
  const float seconds = float(std::floor(machine_->clock.secondsOfDay() * 100 + 0.5) / 100);
  answered(Question::SecondsSinceMidnight);
  return seconds;
}

// A 24-bit linear congruential generator, as BASIC's own: the state is the fraction's bits.
void Runtime::SeedRandom(int seed) {
  serviceCalled();
  std::uint32_t u = std::uint32_t(seed);
  u ^= u >> 16;
  u *= 0x45D9F3Bu;
  u ^= u >> 16;
  randomState_ = u & 0xFFFFFF;
}

float Runtime::RandomFraction() {
  serviceCalled();
  randomState_ = (randomState_ * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFF;
  return float(randomState_) / float(1 << 24);
}

// ---- The end of the program ------------------------------------------------------------------

void Runtime::EndProgram(int status) {
  serviceCalled();
  CloseAll();
  if (machine_->video.mode() != startMode_) {
    setVideoMode(startMode_);
    screenMode_ = 0;
    textAttribute_ = 0x07;
    foreground_ = 7;
    cursorRow_ = 1;
    cursorCol_ = 1;
    // A row of the 30-row grid lies off the 25-row text screen: the cursor goes home then.
    if (cursorRow_ > gridRows()) {
      cursorRow_ = 1;
      cursorCol_ = 1;
    }
  }
  emit(runtime::EventKind::Exit, {{"status", std::int64_t(status)}});
  throw ProgramEnd{status};
}

void Runtime::ReportError(const RuntimeError& error) {
  serviceCalled();
  lineEnd();
  const Text report = error.message() + " in " + "line " + "0" + " of " + "module " + "DVDEMO" +
                      "  " + " at address " + detail::kReportedAddress;
  const Text prompt = "Hit any key to return to system";
  writeText(report, false);
  lineEnd();
  lineEnd();
  writeText(prompt, false);
  emit(runtime::EventKind::Error,
       {{"number", std::int64_t(error.number())}, {"message", error.message()}});
  utter(UtteranceKind::Error, report + "\n" + prompt);
  machine_->keyboard.clear();
  const pc::Key key = waitForTypedKey();
  (void)key;
  lineEnd();
  EndProgram(error.number());
}

int RunProgram(Runtime& rt, const std::function<void(Runtime&)>& program) {
  try {
    try {
      program(rt);
      // A program that runs off its end ends as if it had ended itself.
      rt.EndProgram(0);
    } catch (const RuntimeError& error) {
      rt.ReportError(error);
    }
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return 0;  // not reached: EndProgram and ReportError always throw
}

}  // namespace runtime
