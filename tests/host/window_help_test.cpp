// The window's help drawn over the show: a centred box of the hot keys in the PC font, on every
// screen mode's frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host/window/help_overlay.h"
#include "runtime/fonts.h"

namespace {

TEST(WindowHelp, ABoxOfTheHotKeysCentredOverTheFrameAndNothingElseTouched) {
  const auto fonts = runtime::LoadPcFonts();
  for (const auto& [w, h] :
       std::vector<std::pair<int, int>>{{640, 480}, {640, 350}, {640, 200}, {320, 200}}) {
    pc::Frame frame;
    frame.width = w;
    frame.height = h;
    frame.pixels.assign(std::size_t(w * h), pc::Rgb{10, 20, 30});
    host::DrawHelp(frame, *fonts);
    // The changed pixels' bounds: a box wholly inside the frame, centred to a pixel.
    int left = w, right = -1, top = h, bottom = -1, ink = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const pc::Rgb p = frame.at(x, y);
        if (p.r == 10 && p.g == 20 && p.b == 30) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        ink += p.r == 255 && p.g == 255 && p.b == 255;
      }
    }
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    ASSERT_GE(right, 0) << size;
    EXPECT_GT(left, 0) << size << ": the box fits the frame";
    EXPECT_LT(right, w - 1) << size;
    EXPECT_GT(top, 0) << size;
    EXPECT_LT(bottom, h - 1) << size;
    EXPECT_LE(std::abs(left - (w - 1 - right)), 1) << size;
    EXPECT_LE(std::abs(top - (h - 1 - bottom)), 1) << size;
    // Every pixel inside the border is the box's blue or the text's white.
    for (int y = top + 2; y <= bottom - 2; ++y) {
      for (int x = left + 2; x <= right - 2; ++x) {
        const pc::Rgb p = frame.at(x, y);
        ASSERT_TRUE((p.r == 0 && p.g == 0 && p.b == 170) ||
                    (p.r == 255 && p.g == 255 && p.b == 255))
            << size << " at " << x << "," << y;
      }
    }
    // The border and some hundreds of pixels of text.
    EXPECT_GT(ink, 2 * (right - left) + 500) << size;
  }
}

TEST(WindowHelp, EveryLineFitsTheNarrowestMode) {
  for (const std::string& line : host::HelpLines()) EXPECT_LE(line.size(), 36u) << line;
}

// Beside the window's own keys, the help says how the show itself is used: the name and Enter,
// ESC, and a key for the closing pages.
TEST(WindowHelp, ItGivesTheShowsOwnKeysToo) {
  std::string all;
  for (const std::string& line : host::HelpLines()) all += line + "\n";
  for (const char* said : {"Your name  type it, then Enter", "Esc        end after this turn",
                           "Any key    next closing page"}) {
    EXPECT_NE(all.find(said), std::string::npos) << said << " is not in\n" << all;
  }
}

}  // namespace
