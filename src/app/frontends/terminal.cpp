// The terminal front-end: a run of the show in the terminal through ncursesw.
#include <optional>
#include <sstream>

#include "app/frontends.h"
#include "app/frontends/audio_settings.h"
#include "app/machine_options.h"
#include "host/terminal/terminal_host.h"

namespace app {

int RunTerminal(const AppOptions& options, const Program& program, std::ostream& err) {
  // The terminal shows the show's text layout: its adapter is a CGA unless one is asked for.
  const pc::AdapterKind adapter = options.adapterGiven ? options.adapter : pc::AdapterKind::Cga;
  const runtime::Options machine = MachineOptions(options, adapter, runtime::ClockMode::Real);
  // Messages wait until the terminal is given back, or they would be lost in the show's
  // screen.
  std::ostringstream messages;
  HostsBeside beside;
  if (!OpenKeyScript(options, beside, messages, err)) return kBadOptions;
  int status = 0;
  {
    host::TerminalOptions to;
    to.audio = AudioOf(options.frontendSettings);
    std::optional<host::TerminalHost> terminal;
    try {
      terminal.emplace(to);
    } catch (const host::TerminalError& e) {
      err << "dvdemo: " << e.what() << '\n';
      return kCannotStart;
    }
    status = terminal->waitForRoom(25);
    if (status == 0) {
      status =
          RunOnStage(beside.on(&*terminal, options.fromTurn, bool(options.keysFile), &messages),
                     machine, program);
    }
  }
  err << messages.str();
  return status;
}

}  // namespace app
