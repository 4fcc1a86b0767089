#pragma once
// screen/kit/: the picture kit: the picture library file (library_format.h describes it for
// the kit, pcllib and the tests), its reader, the PCX decoder and the five operations the show
// calls (operations.h). It needs only its own types (PaletteWords below), the run-time, pc/ and
// files/; it never includes the show.
// Naming: the kit's operations keep the names the show calls them by (SetDisplay,
// ShowLibraryPicture); its other types and functions are PascalCase too, members camelCase.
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

// The palette buffer the show hands to the kit: 769 signed 16-bit words, used as bytes.
using PaletteWords = std::array<std::int16_t, 769>;

// The kit's status in words, with its number.
inline std::string StatusText(std::int16_t status) {
  switch (status) {
    case kDone:
      return "done";
    case kCannotOpen:
      return "the library cannot be opened (status -1)";
    case kReadFailed:
      return "reading failed or the data ends early (status -3)";
    case kNotPcx:
      return "the picture data is not a PCX picture (status -5)";
    case kNoDisplay:
      return "no such display (status -6)";
    case kWrongMode:
      return "the display's video mode is not available (status -7)";
    case kNotLibrary:
      return "not a picture library (status -12)";
    case kBadMarker:
      return "a damaged entry stands in the way (status -13)";
    case kNotFound:
      return "no such picture in the library (status -14)";
    default:
      return "status " + std::to_string(status);
  }
}

// The library's streaming read buffer: chunks of 1000 bytes, with 10 bytes of reserve.
inline constexpr std::size_t kChunkSize = 1000;
inline constexpr std::size_t kReadBufferSize = 1010;

// The kit's module-wide state: the selected display code (none at start) and the one read
// buffer every drawing streams through. The kit reaches the video adapter and the files
// through the run-time layer.
struct Kit {
  explicit Kit(runtime::Runtime& runtime) : rt(runtime) {}
  runtime::Runtime& rt;
  int selectedDisplay = -1;  // none selected
  std::array<std::uint8_t, kReadBufferSize> readBuffer{};
};

}  // namespace kit
