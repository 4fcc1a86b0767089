#include "app/page_picture.h"

#include "imaging/png.h"

namespace app {

std::string EncodePagePicture(const pc::VideoAdapter& video) {
  // Rendered into rows kept from the page before: the pages of a recording are all the size
  // of their mode.
  thread_local pc::PackedFrame frame;
  video.renderPacked(frame);
  return imaging::EncodePackedPng(frame);
}

void WritePagePicture(const std::filesystem::path& path, const pc::VideoAdapter& video) {
  imaging::WriteIndexedPng(path, video.renderIndexed());
}

}  // namespace app
