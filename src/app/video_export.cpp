/*
 * Sizes adapter frames for video and passes an export on to RunVideoExport, or reports
 * kCannotStart when built without DV_HAVE_EXPORT.
 */
#include "app/video_export.h"

#include <algorithm>

#include "app/app.h"
#include "host/common/scaler.h"

namespace app {

imaging::Image ExportPicture(const pc::Frame& frame) {
  // Whole division: width 320 gives 2, 640 gives 1. The maxima prevent division by zero and a
  // scale of 0 above 640.
  const int scale = std::max(1, 640 / std::max(frame.width, 1));
  return host::ScaleFrame(frame, scale, true);
}

int RunExport(const AppOptions& options, const Program& program, std::ostream& err) {
#ifndef DV_HAVE_EXPORT
  (void)options;
  (void)program;
  err << "dvdemo: --export: this dvdemo was built without FFmpeg's libraries (libavformat, "
         "libavcodec, libswscale, libswresample, libavutil), so it cannot write videos\n";
  return kCannotStart;
#else
  return RunVideoExport(options, program, err);
#endif
}

}  // namespace app
