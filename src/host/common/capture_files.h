#pragma once
// Numbered files of captures (screenshots, sound recordings) that never overwrite a file.
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

namespace host {

// Reserves `dir`/`stem`-NNNN`ext` with the lowest number whose file does not exist yet,
// creating it empty so nothing else takes the name; throws std::runtime_error when none is
// free or the folder cannot be written.
std::filesystem::path ReserveNumberedFile(const std::filesystem::path& dir, const std::string& stem,
                                          const std::string& ext);

// Writes a capture into the file ReserveNumberedFile reserved, with `write` (which writes the
// whole file at that path, safely). When it fails, the reserved file is removed again, so no
// empty file is left under the capture's name, and the std::runtime_error thrown says so.
void WriteReservedFile(const std::filesystem::path& reserved,
                       const std::function<void(const std::filesystem::path&)>& write);
// The reserved file is given back after a capture into it failed with `error`: removed while it
// is still empty, and std::runtime_error thrown saying what happened.
[[noreturn]] void GiveBackReservedFile(const std::filesystem::path& reserved,
                                       const std::exception& error);

}  // namespace host
