#pragma once
// A file a run writes as it goes (the transcript, the saved keys), opened without overwriting
// anything unasked.
#include <filesystem>

#include "files/files.h"

namespace host {

// Opens `path` to write to: a new file is created, an existing regular file is replaced only
// with `replace`, and a pipe or a terminal is written to as it is. Throws std::runtime_error
// saying why it cannot be.
files::File OpenOutputFile(const std::filesystem::path& path, bool replace);

}  // namespace host
