// Files of any bytes through pcllib's library, as `list`, `extract` and `render` read a picture
// library: the walk ends with the kit's own status, every entry it lists can be taken out
// with its data, and rendering through the kit either gives a picture or a LibraryError.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "kit/operations.h"
#include "pcllib/library.h"
#include "pcllib/render.h"

namespace {

// The kit's answer for a name that no entry can hold: it forms no 12-character key.
std::int16_t kitStatusBehindAll(const std::filesystem::path& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  dvfuzz::Check(f != nullptr, "cannot open the scratch library");
  const std::int16_t status = kit::FindLibraryEntry(f, "a name of no key");
  std::fclose(f);
  return status;
}

}  // namespace

// Input: a byte choosing the display for the rendering, then the library's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 200000) return 0;
  dvfuzz::Input in(data, size);
  const int display = (int[]){7, 5, 0}[in.byte() % 3];
  const std::filesystem::path file = dvfuzz::ScratchDir() / "lib.pcl";
  dvfuzz::WriteBytes(file, in.rest());

  const pcllib::Listing listing = pcllib::ListLibrary(file);
  const std::int16_t kitStatus = kitStatusBehindAll(file);
  // Data that runs past the end of the file is reported as the read failure the kit meets
  // when it draws that picture; a lookup walking past it finds the end of the file.
  const bool cutOff = listing.status == kit::kReadFailed && !listing.entries.empty();
  dvfuzz::Check(listing.status == kitStatus || (cutOff && kitStatus == kit::kNotFound),
                "the listing's status is not the kit's");
  if (listing.complete)
    dvfuzz::Check(listing.status == kit::kNotFound, "a complete walk with a fault");

  std::size_t tried = 0;
  std::set<std::string> seen;
  for (const pcllib::EntryInfo& entry : listing.entries) {
    if (kit::NameKey(entry.key) != entry.key) continue;  // a key no name of the show forms
    if (!seen.insert(entry.key).second) continue;        // a lookup finds the first of a name only
    if (++tried > 2) break;  // each rendering draws a whole screen: slow
    try {
      const std::vector<std::uint8_t> picture = pcllib::ExtractPicture(file, entry.key);
      dvfuzz::Check(picture.size() <= entry.size, "extracted more data than the entry holds");
    } catch (const pcllib::LibraryError&) {
    }
    try {
      pcllib::RenderOptions options;
      options.display = display;
      const pc::IndexedFrame image = pcllib::RenderPicture(file, entry.key, options);
      dvfuzz::Check(image.indices.size() == std::size_t(image.width) * std::size_t(image.height),
                    "a rendering of the wrong size");
    } catch (const pcllib::LibraryError&) {
    }
  }
  return 0;
}
