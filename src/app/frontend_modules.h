#pragma once
// The window, terminal and export front-ends are shared modules (frontend-window.so,
// frontend-terminal.so, frontend-export.so in dvdemo's folder of helpers), opened only when a
// run needs one: a headless run loads none of SDL, ncurses or FFmpeg's libraries.
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "app/run.h"

namespace app {

struct AppOptions;

// What each module exports, by these names (C linkage, so dlsym finds them unmangled).
// Runs `program` on the module's front-end; returns the exit status.
using RunFrontendEntry = int(const AppOptions* options, const Program* program, std::ostream* err);
// The window module's display probe: fills *why with why no window can be shown, or leaves it
// empty when one can.
using WhyNoWindowEntry = void(std::string* why);
inline constexpr char kRunWindowEntry[] = "dvdemo_run_window";
inline constexpr char kWhyNoWindowEntry[] = "dvdemo_why_no_window";
inline constexpr char kRunTerminalEntry[] = "dvdemo_run_terminal";
inline constexpr char kRunExportEntry[] = "dvdemo_run_export";

// Where the module of front-end `name` ("window", "terminal", "export") is looked for.
std::filesystem::path FrontendModulePath(std::string_view name);

// The entry `symbol` of front-end `name`'s module, opened once and kept open. Nothing when the
// module cannot be opened or lacks the entry; `error` then says so, e.g. "the window front-end
// is not installed (/usr/libexec/dvdemo/frontend-window.so: cannot open shared object file: No
// such file or directory)".
void* FindFrontendEntry(std::string_view name, const char* symbol, std::string& error);

}  // namespace app
