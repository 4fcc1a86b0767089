#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace runtime {
class Runtime;
}

namespace kit {

// The picture kit's statuses: 0 done, negative codes otherwise. The kit never raises errors.
inline constexpr std::int16_t kDone = 0;
inline constexpr std::int16_t kCannotOpen = -1;
inline constexpr std::int16_t kReadFailed = -3;
inline constexpr std::int16_t kNotPcx = -5;
inline constexpr std::int16_t kNoDisplay = -6;
inline constexpr std::int16_t kWrongMode = -7;
inline constexpr std::int16_t kNotLibrary = -12;
inline constexpr std::int16_t kBadMarker = -13;
inline constexpr std::int16_t kNotFound = -14;

// The kit's module-wide state: the selected display code (none at start). The kit reaches
// the video adapter and the files through the run-time layer.
struct Kit {
  explicit Kit(runtime::Runtime& runtime) : rt(runtime) {}
  runtime::Runtime& rt;
  int selectedDisplay = -1;  // none selected
};

}  // namespace kit
