#pragma once
// kit/: the picture kit: the picture library file (library_format.h describes it for
// the kit, pcllib and the tests), its reader, the PCX decoder and the five operations the show
// calls (operations.h), with their own state (Kit below).
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/files.h"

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

// Where each picture of one library file is, read once from the file and used until the file
// changes (see OpenLibraryPicture). `names` holds the first entry of each name key; a key not in it
// gets `missing`, the status a walk over the whole library ends with (-14 at its end, -13 at a
// record without its marker, -12 for a file that is no library, -3 when it cannot be read).
struct LibraryIndex {
  struct Place {
    std::uint64_t data = 0;  // where the picture's data starts in the file
    std::uint32_t size = 0;  // bytes of data the entry's record claims
  };
  // The file it was read from: its path as opened, and what tells whether it is still the
  // same file holding the same bytes: device, inode, size, and the times of its last change
  // of data and of status, to the nanosecond.
  std::string path;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modifiedNs = -1, changedNs = -1;
  // Whether the file had stopped changing when it was read, so the index may be used again.
  bool settled = false;
  std::unordered_map<std::string, Place> names;
  std::int16_t missing = 0;
  // The file itself, open for reading, kept until another library is indexed or the kit goes.
  files::Descriptor file;
};

// The kit's module-wide state: the selected display code (none at start), the index of the
// library used last (and that library, kept open) and the buffer a picture's data is read into,
// whole, for decoding. The kit reaches the video adapter and the files through the run-time layer.
struct Kit {
  explicit Kit(runtime::Runtime& runtime) : rt(runtime) {}
  runtime::Runtime& rt;
  int selectedDisplay = -1;  // none selected
  LibraryIndex libraryIndex;
  std::vector<std::uint8_t> pictureData;
};

}  // namespace kit
