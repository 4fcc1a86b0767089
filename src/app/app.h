#pragma once
// app/: the dvdemo program: its options (options.h), the choice of a front-end (frontends.h)
// and the one run path every front-end shares (run.h). main.cpp alone puts the show's driver
// on top.
//
// The dvdemo program as a whole: a run with the options read, and Main.
#include <ostream>

#include "app/options.h"
#include "app/run.h"
#include "host/headless/headless_host.h"

namespace app {

// Runs `program` with the options on the chosen front-end and returns the exit status.
// When the front-end is chosen here and is not the window, `err` is told which and why.
// Messages go to `err`. For a headless run, `results` (when given) receives what it left.
// An export is not run here: it is the export program's (ExportInHelper, RunVideoExport).
int Run(const AppOptions& options, const Program& program, std::ostream& err,
        host::Results* results = nullptr);

// What a run does to its process before the show starts: the installed helpers put on PATH,
// the ending signals handled, and the note on standard error when the folder holds no show.
void PrepareProcess(const AppOptions& options);

// The whole program: reads the command line, runs `program` (an export in the export
// program), returns the exit status.
int Main(int argc, const char* const* argv, const Program& program);

}  // namespace app
