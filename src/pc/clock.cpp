/*
 * Keeps time of day as a start tick plus whole elapsed ticks, modulo kTicksPerDay.
 */
#include "pc/clock.h"

#include <cmath>

namespace pc {

Clock::Clock(double startSecondsOfDay) {
  double day = std::fmod(std::fmax(startSecondsOfDay, 0.0), 86400.0);
  // 86399.99 seconds rounds to 1573042 ticks, past kTicksPerDay, so it wraps to 2.
  startTickOfDay_ = std::uint64_t(std::llround(day * kTicksPerSecond)) % kTicksPerDay;
}

void Clock::advanceTo(std::uint64_t cycles) {
  if (cycles > cycles_) cycles_ = cycles;
}

std::uint64_t Clock::ticksOfDay() const {
  return (startTickOfDay_ + ticks()) % kTicksPerDay;
}

double Clock::secondsOfDay() const {
  // Advances in steps of one tick, about 0.055 seconds.
  return double(ticksOfDay()) / kTicksPerSecond;
}

}  // namespace pc
