#pragma once
// A page of the emulated PC's screen as a PNG: in a recording, and in a preview's file.
#include <filesystem>
#include <string>

#include "pc/video.h"

namespace app {

// A page as the bytes of a PNG, as a recording keeps it in screens/NNNN.png (the headless
// host's picture encoder).
std::string EncodePagePicture(const pc::VideoAdapter& video);
// A page written safely as a PNG file (a preview).
void WritePagePicture(const std::filesystem::path& path, const pc::VideoAdapter& video);

}  // namespace app
