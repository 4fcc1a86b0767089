#pragma once
// The library file as the kit's operations hold it: opened inside one operation and closed
// on every way out of it.
#include "files/files.h"
#include "runtime/runtime.h"
#include "screen/kit/kit.h"

namespace kit {

using LibraryFile = files::File;

// Opens the library `name` (relative to the program's current directory) for reading;
// nullptr when it cannot be opened as a file (missing, unreadable, a folder).
LibraryFile OpenLibrary(Kit& kit, const runtime::Text& name);

}  // namespace kit
