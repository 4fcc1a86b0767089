#pragma once
// A show on a stage of its own: run-time services over an emulated PC with blank fonts, on the
// virtual clock, set up in one of the three layouts, with every event kept.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/font.h"
#include "runtime/runtime.h"
#include "show/state.h"

namespace dlgtest {

enum class Layout { Vga, Ega, Text };

inline const char* layoutName(Layout layout) {
  switch (layout) {
    case Layout::Vga:
      return "Vga";
    case Layout::Ega:
      return "Ega";
    case Layout::Text:
      return "Text";
  }
  return "?";
}

// Keeps every event and stops a run whose virtual time runs away (a wait that never ends).
class RecordingHost : public runtime::Host {
 public:
  std::vector<runtime::Event> events;
  double timeLimit = 3600;

  void onEvent(runtime::Runtime&, const runtime::Event& e) override { events.push_back(e); }
  void pump(runtime::Runtime& rt) override {
    if (rt.now() > timeLimit) throw std::runtime_error("virtual time ran past the test's limit");
  }
};

inline std::shared_ptr<const pc::FontSet> blankFonts() {
  auto fonts = std::make_shared<pc::FontSet>();
  for (auto [font, h] : {std::pair{&fonts->font8, 8}, {&fonts->font14, 14}, {&fonts->font16, 16}})
    *font = pc::Font{h, std::vector<std::uint8_t>(std::size_t(256 * h))};
  return fonts;
}

inline runtime::Options stageOptions(double startSecondsOfDay, std::filesystem::path dir) {
  runtime::Options o;
  o.adapter = pc::AdapterKind::Vga;
  o.clock = runtime::ClockMode::Virtual;
  o.startSecondsOfDay = startSecondsOfDay;
  o.currentDirectory = std::move(dir);
  o.fonts = blankFonts();
  return o;
}

struct Stage {
  explicit Stage(Layout layout, double startSecondsOfDay = 12 * 3600,
                 std::filesystem::path dir = std::filesystem::temp_directory_path())
      : rt(stageOptions(startSecondsOfDay, std::move(dir)), host), show(rt) {
    switch (layout) {
      case Layout::Vga:
        rt.SetScreenMode(12);
        show.DisplayCode = 7;
        show.ScreenWidth = 640;
        show.ScreenHeight = 480;
        show.LayoutRows = 25;
        break;
      case Layout::Ega:
        rt.SetScreenMode(9);
        show.DisplayCode = 5;
        show.ScreenWidth = 640;
        show.ScreenHeight = 350;
        show.LayoutRows = 20;
        break;
      case Layout::Text:
        show.DisplayCode = 0;
        show.ScreenWidth = 320;
        show.ScreenHeight = 200;
        show.LayoutRows = 20;
        break;
    }
    host.events.clear();
  }

  // Row `row` (from 1) of the screen as text, without its trailing blanks.
  std::string row(int row) const {
    std::string text = rt.machine().video.rowText(row - 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  std::vector<runtime::Event> eventsNamed(const std::string& ev) const {
    std::vector<runtime::Event> out;
    for (const auto& e : host.events)
      if (e.ev == ev) out.push_back(e);
    return out;
  }

  RecordingHost host;
  runtime::Runtime rt;
  show::Show show;
};

}  // namespace dlgtest
