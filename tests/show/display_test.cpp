#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "runtime/runtime.h"
#include "show/show.h"

namespace {

// Records the video modes set and the screens cleared.
struct RecordingHost : runtime::Host {
  std::vector<runtime::Event> events;
  void onEvent(runtime::Runtime&, const runtime::Event& e) override { events.push_back(e); }
  int count(const std::string& ev) const {
    int n = 0;
    for (const auto& e : events) n += e.name() == ev;
    return n;
  }
};

struct DisplayCase {
  const char* adapter;
  pc::AdapterKind kind;
  int width, height, rows, code;
  int videoMode;  // the mode the adapter is left in
};

class DetectDisplayByAdapter : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DetectDisplayByAdapter, ChoosesTheLayoutTheAdapterCanShow) {
  const DisplayCase c = GetParam();
  RecordingHost host;
  runtime::Options options;
  options.adapter = c.kind;
  runtime::Runtime rt(options, host);
  // Something on the screen from before the show.
  rt.MoveCursor(3, 7);
  rt.PrintText("left from before");
  const int rowBefore = rt.cursorRow(), columnBefore = rt.cursorColumn();
  host.events.clear();

  show::Show s(rt);
  show::DetectDisplay(s);
  EXPECT_EQ(s.ScreenWidth, c.width);
  EXPECT_EQ(s.ScreenHeight, c.height);
  EXPECT_EQ(s.LayoutRows, c.rows);
  EXPECT_EQ(s.DisplayCode, c.code);
  EXPECT_EQ(rt.machine().video.mode(), c.videoMode);

  if (c.code == 0) {
    // Neither mode: the text screen is left as it was, contents and cursor.
    EXPECT_EQ(host.count("mode"), 0);
    EXPECT_EQ(host.count("cls"), 0);
    EXPECT_EQ(pc::cp437ToUtf8(rt.machine().video.rowText(2)).substr(6, 16), "left from before");
    EXPECT_EQ(rt.cursorRow(), rowBefore);
    EXPECT_EQ(rt.cursorColumn(), columnBefore);
  } else {
    // One mode set, the one chosen, and the graphics screen cleared.
    EXPECT_EQ(host.count("mode"), 1);
    EXPECT_EQ(rt.machine().video.rowText(2), std::string(80, ' '));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, DetectDisplayByAdapter,
    ::testing::Values(DisplayCase{"vga", pc::AdapterKind::Vga, 640, 480, 25, 7, pc::kModeVga640},
                      DisplayCase{"ega", pc::AdapterKind::Ega, 640, 350, 20, 5, pc::kModeEga640},
                      DisplayCase{"cga", pc::AdapterKind::Cga, 320, 200, 20, 0, pc::kModeText}),
    [](const auto& info) { return std::string(info.param.adapter); });

}  // namespace
