#include "app/video_export.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/helpers.h"
#include "app/run.h"

namespace app {

int ExportInHelper(const char* const* argv, std::ostream& err) {
#ifndef DV_HAVE_EXPORT
  (void)argv;
  err << "dvdemo: --export: this dvdemo was built without FFmpeg's libraries (libavformat, "
         "libavcodec, libswscale, libswresample, libavutil), so it cannot write videos\n";
#else
  // The export program is run from where this dvdemo's helpers are installed, never by its
  // bare name: that would be looked for in the current folder, which may be the show's.
  const std::filesystem::path program = ExportProgramPath();
  ::execv(program.c_str(), const_cast<char* const*>(argv));
  err << "dvdemo: --export: the export program is not installed (" << program.string() << ": "
      << std::strerror(errno) << ")\n";
#endif
  return kCannotStart;
}

}  // namespace app
