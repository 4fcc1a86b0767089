// The terminal front-end: a run of the show in the terminal through ncursesw.
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>

#include "app/frontends.h"
#include "app/frontends/audio_settings.h"
#include "app/machine_options.h"
#include "app/show_folder.h"
#include "app/watch.h"
#include "host/terminal/terminal_host.h"
#include "kit/library_format.h"
#include "kit/pcx_format.h"
#include "script/rules.h"

namespace app {

namespace {

// Whether the picture library of the show in `folder` holds a picture of 16 colours: the
// terminal's text layout has the CGA's four-colour mode, which shows those as stripes.
bool HasSixteenColourPictures(const std::filesystem::path& folder) {
  std::FILE* library = std::fopen((folder / script::kLibraryName).c_str(), "rb");
  if (!library) return false;
  bool found = false;
  kit::WalkLibrary(library, [&](const kit::LibraryEntry&) {
    std::array<std::uint8_t, kit::kPcxHeaderSize> header{};
    if (std::fread(header.data(), 1, header.size(), library) != header.size()) return true;
    const std::optional<kit::PcxInfo> info = kit::ReadPcxHeader(header);
    found = info && !info->isCga();
    return found;
  });
  std::fclose(library);
  return found;
}

// Where the text-layout variant of the sample show is: beside the installed sample, else where
// an installed dvdemo keeps it.
std::string TextLayoutSample() {
  if (const std::optional<std::filesystem::path> sample = InstalledSample()) {
    const std::filesystem::path text = sample->parent_path() / "sample-text";
    if (std::filesystem::is_directory(text)) return text.string();
  }
  return "share/dvdemo/sample-text of an installed dvdemo";
}

}  // namespace

int RunTerminal(const AppOptions& options, const Program& program, std::ostream& err) {
  // The terminal shows the show's text layout: its adapter is a CGA unless one is asked for.
  const pc::AdapterKind adapter = options.adapterGiven ? options.adapter : pc::AdapterKind::Cga;
  const runtime::Options machine = MachineOptions(options, adapter, runtime::ClockMode::Real);
  // Messages wait until the terminal is given back, or they would be lost in the show's
  // screen.
  std::ostringstream messages;
  if (adapter == pc::AdapterKind::Cga && HasSixteenColourPictures(options.currentDirectory)) {
    err << "dvdemo: this show's pictures have 16 colours, which the terminal's text layout shows "
           "as stripes; its pictures converted to four colours (pcllib convert --cga) show as "
           "drawn, as in the sample's text-layout variant, "
        << TextLayoutSample() << '\n';
  }
  HostsBeside beside;
  if (!OpenKeyScript(options, beside, messages, err)) return kBadOptions;
  int status = 0;
  {
    host::TerminalOptions to;
    to.audio = AudioOf(options.frontendSettings);
    to.startMessages = &err;
    to.toggleSpeech = SpeechToggle(beside);
    std::optional<host::TerminalHost> terminal;
    try {
      terminal.emplace(to);
    } catch (const host::TerminalError& e) {
      err << "dvdemo: " << e.what() << '\n';
      return kCannotStart;
    }
    HearSpeechThrough(beside, terminal->audio());
    status = terminal->waitForRoom(25);
    if (status == 0 && options.watch) {
      // The terminal shows the show on the whole screen: what the watch says waits for the
      // terminal to be given back, with the run's other messages.
      status = RunWatched(options, program, beside, &*terminal, machine, {}, messages);
    } else if (status == 0) {
      status =
          RunOnStage(beside.on(&*terminal, options.fromTurn, bool(options.keysFile), &messages),
                     machine, program);
    }
  }
  err << messages.str();
  return status;
}

}  // namespace app
