/*
 * Gives a time of day as seconds after midnight, from strictly checked text or from the system's
 * local clock.
 */
#include "app/time_of_day.h"

#include <chrono>
#include <ctime>

namespace app {

std::optional<double> ParseTimeOfDay(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  int parts[3];
  for (int i = 0; i < 3; ++i) {
    // Part i has its digits at 3i and 3i + 1: 12:30:05 gives 12, 30 and 5, so 45005 seconds.
    char hi = text[std::size_t(i * 3)], lo = text[std::size_t(i * 3 + 1)];
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9') return std::nullopt;
    parts[i] = (hi - '0') * 10 + (lo - '0');
  }
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return parts[0] * 3600.0 + parts[1] * 60.0 + parts[2];
}

double RealTimeOfDay() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // std::tm holds whole seconds only, so the fraction is taken from the clock's own reading.
  auto sinceSecond = now - std::chrono::system_clock::from_time_t(t);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         std::chrono::duration<double>(sinceSecond).count();
}

}  // namespace app
