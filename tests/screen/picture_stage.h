#pragma once
// A show in one of its three layouts on an emulated PC of its own (blank fonts, virtual clock,
// every event kept), in a fresh folder that holds its script and its picture library.
#include <string>
#include <vector>

#include "kit/operations.h"
#include "runtime/runtime.h"
#include "state/state.h"
#include "support/fonts.h"
#include "support/layout.h"
#include "support/recording_host.h"
#include "support/support.h"

namespace pictest {

using dvtest::Layout;
using dvtest::RecordingHost;

inline runtime::Options stageOptions(Layout layout, const std::filesystem::path& dir) {
  runtime::Options o;
  o.adapter = dvtest::FactsOf(layout).adapter;
  o.clock = runtime::ClockMode::Virtual;
  o.currentDirectory = dir;
  o.fonts = dvtest::BlankFonts();
  return o;
}

struct PictureStage {
  explicit PictureStage(Layout layout) : rt(stageOptions(layout, dir.path()), host), show(rt) {
    dvtest::SetLayout(rt, show, layout);
    // The driver's picture set-up before the gallery.
    kit::SetDisplay(show.kit, show.DisplayCode);
    kit::SetDisplayMode(show.kit, 1);
    host.events.clear();
  }

  // The script the step reads its picture names from (plain lines, stored as the show reads
  // them), opened on the lowest free channel.
  void script(const std::vector<std::string>& lines) {
    dvtest::WriteScript(dir.path(), lines);
    show.ScriptChannel = std::int16_t(rt.FreeChannel());
    rt.OpenForReading("DVScr.dat", show.ScriptChannel);
  }
  void library(const std::vector<dvtest::TestPicture>& pictures) {
    dvtest::WriteLibrary(dir / "DemoLib.pcl", pictures);
  }

  // Row `row` (from 1) from column `col` on, without trailing blanks.
  std::string text(int row, int col = 1) const {
    std::string t = rt.machine().video.rowText(row - 1);
    t = t.size() >= std::size_t(col) ? t.substr(std::size_t(col - 1)) : std::string();
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  std::vector<runtime::Event> eventsNamed(const std::string& ev) const {
    return host.eventsNamed(ev);
  }

  dvtest::TempDir dir;
  RecordingHost host;
  runtime::Runtime rt;
  show::Show show;
};

// A picture of one colour whose palette gives every index its own colour, tinted by `tint`
// so that two pictures' palettes differ.
inline dvtest::TestPicture Tinted(const std::string& key, int w, int h, std::uint8_t colour,
                                  std::uint8_t tint) {
  dvtest::TestPicture p = dvtest::SolidPicture(key, w, h, colour);
  for (std::size_t i = 0; i < p.palette.size(); ++i)
    p.palette[i] = {std::uint8_t(i * 16), tint, std::uint8_t(255 - i * 16)};
  return p;
}

}  // namespace pictest
