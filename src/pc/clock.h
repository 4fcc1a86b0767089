#pragma once
#include <cstdint>

namespace pc {

// The programmable interval timer's input clock, and the BIOS tick it drives.
inline constexpr std::uint64_t kPitHz = 1193182;
inline constexpr std::uint64_t kCyclesPerTick = 65536;
inline constexpr double kTicksPerSecond = double(kPitHz) / double(kCyclesPerTick);
// The BIOS counts 1573040 (1800B0h) ticks from midnight to midnight.
inline constexpr std::uint64_t kTicksPerDay = 0x1800B0;

// The machine's sense of time: PIT cycles since power-on, plus the time of day the machine
// started at. Pure state: who moves it forward (a virtual or a real clock) is not its business.
class Clock {
 public:
  explicit Clock(double startSecondsOfDay = 0);

  std::uint64_t cycles() const { return cycles_; }
  std::uint64_t ticks() const { return cycles_ / kCyclesPerTick; }
  double elapsedSeconds() const { return double(cycles_) / double(kPitHz); }
  // Moves time forward to `cycles`; never backwards.
  void advanceTo(std::uint64_t cycles);
  void advanceTicks(std::uint64_t n) { advanceTo((ticks() + n) * kCyclesPerTick); }

  // The BIOS tick count since midnight (wraps at midnight).
  std::uint64_t ticksOfDay() const;
  // Seconds since midnight as the BIOS tick count gives them.
  double secondsOfDay() const;

 private:
  std::uint64_t cycles_ = 0;
  std::uint64_t startTickOfDay_ = 0;
};

}  // namespace pc
