#pragma once
// tools/pcllib/: the picture library tool: PCX pictures (pcx.h), colours brought down to the
// PC's (quantise.h), libraries written and read in the kit's format (library.h, with
// kit/library_format.h), pictures rendered as the show draws them (render.h) and the
// command line (cli.h).
//
// Picture library files: writing them whole, walking their entries, taking pictures out.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "pcllib/pcx.h"

namespace pcllib {

class LibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The 12-character key a picture is stored under, from a file name such as "heartfc1.pcx"
// (the folder part is ignored): a stem of 1 to 8 and an extension of 3 printable ASCII
// characters without blanks. Throws LibraryError, saying why, for a name that makes no key.
std::string KeyForFileName(const std::string& fileName);

// One picture to store: its key and its complete PCX data.
struct LibraryPicture {
  std::string key;
  std::vector<std::uint8_t> data;
};

// The bytes of a library holding `pictures` in order. Throws LibraryError for a key that is
// not 12 characters, a key used twice (the later picture could never be found), or data that
// is not a PCX picture.
std::vector<std::uint8_t> EncodeLibrary(const std::vector<LibraryPicture>& pictures);
// Writes EncodeLibrary(pictures) to `file` through a temporary file in the same folder that
// is renamed into place, so a failed write leaves an existing file as it was.
void WriteLibrary(const std::filesystem::path& file, const std::vector<LibraryPicture>& pictures);

// One entry found by walking a library.
struct EntryInfo {
  std::string key;             // the 12 name bytes as stored
  std::uint32_t size = 0;      // bytes of picture data the entry claims
  std::uint64_t offset = 0;    // where the entry record starts
  std::optional<PcxInfo> pcx;  // its picture's header, when it is a PCX picture
};

// A walk over all entries, as the kit's lookup walks them, and where and why it stopped.
struct Listing {
  std::vector<EntryInfo> entries;
  std::int16_t status = 0;  // the kit's status for a name behind the last entry found
  bool complete = false;    // the walk reached the end of the file cleanly
  std::string stop;         // why the walk stopped, in words
};
Listing ListLibrary(const std::filesystem::path& file);

// The PCX data of picture `name` (looked up by its name key, as the show looks it up).
// Throws LibraryError with the kit's status in words when it cannot be had.
std::vector<std::uint8_t> ExtractPicture(const std::filesystem::path& file,
                                         const std::string& name);

// The kit's status in words.
std::string StatusText(std::int16_t status);

// The largest picture file a library takes: far beyond any picture of the show's screens
// (a 640 x 480 PCX of 16 colours is under 300 KiB at its worst).
inline constexpr std::uint64_t kLargestPictureFile = 16 * 1024 * 1024;

// Whole regular files of at most kLargestPictureFile bytes, for the command line.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& file);
// Writes `bytes` to `file` through a temporary file in the same folder, renamed into place.
void WriteFileReplacing(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

}  // namespace pcllib
