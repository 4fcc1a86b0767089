#pragma once
// The export as dvdemo runs it: --export FILE writes the show as a video, made on the virtual
// clock with no window, by the export program among dvdemo's helpers (app/frontends/export.h),
// so that FFmpeg's libraries are loaded by exports alone.
#include <ostream>

namespace app {

// Replaces this process with the export program (ExportProgramPath), given the same command
// line `argv`. Returns only when it cannot: with kCannotStart, after saying why on `err` (this
// dvdemo was built without FFmpeg's libraries, or the export program is not installed or
// cannot be found).
int ExportInHelper(const char* const* argv, std::ostream& err);

}  // namespace app
