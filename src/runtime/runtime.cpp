// The run-time services' core: the machine, time, events, the random generator and the end of
// the program. The console, keyboard entry, files, sound and commands have files of their own.
#include "runtime/runtime.h"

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
                                             options.fonts ? options.fonts : LoadPcFonts(),
                                             options.startSecondsOfDay)),
      realStart_(std::chrono::steady_clock::now()),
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
  const auto elapsed = std::chrono::steady_clock::now() - realStart_;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  if (ns <= 0) return;
  machine_->clock.advanceTo(detail::cyclesAt(std::uint64_t(ns)));
}

void Runtime::syncSound() {
  machine_->speaker.advance(machine_->clock.cycles());
}

void Runtime::waitTick() {
  pc::Clock& clock = machine_->clock;
  updateClock();
  const std::uint64_t next = (clock.ticks() + 1) * pc::kCyclesPerTick;
  if (options_.clock == ClockMode::Real) {
    host_.sleepUntil(*this, realStart_ + std::chrono::nanoseconds(detail::nanosecondsAt(next)));
    updateClock();
  }
  // A host that woke early still sees time move on: the clock never reads the same tick twice
  // across a wait step.
  clock.advanceTo(next);
  lastPolledTick_ = clock.ticks();
  syncSound();
  host_.pump(*this);
}

void Runtime::pollTime() {
  updateClock();
  if (machine_->clock.ticks() == lastPolledTick_) {
    waitTick();
  } else {
    lastPolledTick_ = machine_->clock.ticks();
    syncSound();
    host_.pump(*this);
  }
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
  // The program did something between two polls of the clock: the next poll reads the clock as
  // it stands instead of waiting for the next tick, exactly as a busy loop on the real machine
  // would, so a wait that follows output starts within the current tick.
  lastPolledTick_ = ~std::uint64_t(0);
  // Sound that started meanwhile is recorded first, so events stay in time order.
  syncSound();
  record(now(), kind, std::move(fields));
}

// ---- Clock and random numbers ----------------------------------------------------------------

Text Runtime::ClockTime() {
  pollTime();
  const long long total = std::llround(machine_->clock.secondsOfDay()) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                total % 60);
  return text;
}

float Runtime::SecondsSinceMidnight() {
  pollTime();
  return float(std::floor(machine_->clock.secondsOfDay() * 100 + 0.5) / 100);
}

// A 24-bit linear congruential generator, as BASIC's own: the state is the fraction's bits.
void Runtime::SeedRandom(int seed) {
  std::uint32_t u = std::uint32_t(seed);
  u ^= u >> 16;
  u *= 0x45D9F3Bu;
  u ^= u >> 16;
  randomState_ = u & 0xFFFFFF;
}

float Runtime::RandomFraction() {
  randomState_ = (randomState_ * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFF;
  return float(randomState_) / float(1 << 24);
}

// ---- The end of the program ------------------------------------------------------------------

void Runtime::EndProgram(int status) {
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
  lineEnd();
  writeText(error.message() + " in " + "line " + "0" + " of " + "module " + "DVDEMO" + "  " +
                " at address " + detail::kReportedAddress,
            false);
  lineEnd();
  lineEnd();
  writeText("Hit any key to return to system", false);
  emit(runtime::EventKind::Error,
       {{"number", std::int64_t(error.number())}, {"message", error.message()}});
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
