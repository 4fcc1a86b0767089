#pragma once
// The library file as the kit's operations reach it: the kit keeps the library it indexed last
// open between operations (see OpenLibraryPicture), and closes it when it indexes another
// library or goes itself; an operation only borrows that descriptor.
#include "files/files.h"
#include "kit/kit.h"
#include "runtime/runtime.h"

namespace kit {

// A picture of a library, found: the library open, and where the picture's data is in it. The
// library is read at given places (pread), with no stream's buffer in between.
struct LibraryPicture {
  int file = -1;                // the kit's descriptor of the library, good until its next lookup
  std::uint64_t data = 0;       // where the picture's data starts in the file
  std::uint32_t size = 0;       // bytes of data the entry claims
  std::uint64_t available = 0;  // bytes the file holds from there on (fewer when it ends early)
};

// A file's times move in steps of the system's clock tick, so a file written again within one
// step can keep its times (and its size): an index is used again only when the file's last
// change lay at least this long (in nanoseconds) before the index was read.
inline constexpr std::int64_t kLibrarySettledNs = 1000000000;

// Finds `picture` in the library `name` (relative to the program's current directory) through
// the kit's index of that file. The file is looked at on every lookup: the index is read anew
// when it is another file (path, device, inode) or has changed since (size, or the nanosecond
// times of its last data or status change), and also while the file was changed less than a
// second before the index was read, since times can stay the same across writes in quick
// succession. While the name still names the indexed file, unchanged, the lookup takes one stat
// of the name and reads from the descriptor the kit kept; anything else opens the file anew (a
// file made unreadable has a new status-change time, so it is opened again and fails to open).
// Returns kDone with `found` filled in, kCannotOpen when the library cannot be opened as a file
// (missing, unreadable, not a regular file), or the status of the lookup.
std::int16_t OpenLibraryPicture(Kit& kit, const runtime::Text& name, const runtime::Text& picture,
                                LibraryPicture& found);

}  // namespace kit
