#pragma once
// A show on a stage of its own: run-time services over an emulated PC with blank fonts, on the
// virtual clock, set up in one of the three layouts, with every event kept.
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "state/state.h"
#include "support/fonts.h"
#include "support/layout.h"
#include "support/recording_host.h"

namespace dlgtest {

using dvtest::Layout;
using dvtest::RecordingHost;

inline const char* layoutName(Layout layout) {
  return dvtest::LayoutName(layout);
}

inline runtime::Options stageOptions(double startSecondsOfDay, std::filesystem::path dir) {
  runtime::Options o;
  o.adapter = pc::AdapterKind::Vga;
  o.clock = runtime::ClockMode::Virtual;
  o.startSecondsOfDay = startSecondsOfDay;
  o.currentDirectory = std::move(dir);
  o.fonts = dvtest::BlankFonts();
  return o;
}

struct Stage {
  explicit Stage(Layout layout, double startSecondsOfDay = 12 * 3600,
                 std::filesystem::path dir = std::filesystem::temp_directory_path())
      : rt(stageOptions(startSecondsOfDay, std::move(dir)), host), show(rt) {
    dvtest::SetLayout(rt, show, layout);
    host.events.clear();
  }

  // Row `row` (from 1) of the screen as text, without its trailing blanks.
  std::string row(int row) const {
    std::string text = rt.machine().video.rowText(row - 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  std::vector<runtime::Event> eventsNamed(const std::string& ev) const {
    return host.eventsNamed(ev);
  }

  RecordingHost host;
  runtime::Runtime rt;
  show::Show show;
};

}  // namespace dlgtest
