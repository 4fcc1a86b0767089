#pragma once
// The time of day the emulated PC starts at: given as HH:MM:SS, or the real one. Shared by the
// command line and the web player's page parameters.
#include <optional>
#include <string_view>

namespace app {

// "HH:MM:SS" (two digits each, 00:00:00 to 23:59:59) as seconds after midnight.
std::optional<double> ParseTimeOfDay(std::string_view text);
// The local time of day now, in seconds since midnight: the machine's start time by default.
double RealTimeOfDay();

}  // namespace app
