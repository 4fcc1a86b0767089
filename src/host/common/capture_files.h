#pragma once
// Numbered files of captures (screenshots, sound recordings) that never overwrite a file.
#include <filesystem>
#include <string>

namespace host {

// Reserves `dir`/`stem`-NNNN`ext` with the lowest number whose file does not exist yet,
// creating it empty so nothing else takes the name; throws std::runtime_error when none is
// free or the folder cannot be written.
std::filesystem::path ReserveNumberedFile(const std::filesystem::path& dir, const std::string& stem,
                                          const std::string& ext);

}  // namespace host
