// ShowGallery: the three heart pictures from right to left, their captions, jingles and pauses.
#include <gtest/gtest.h>

#include "picture_stage.h"
#include "screen/screen.h"

namespace {

using pictest::Layout;
using pictest::PictureStage;

TEST(ShowGallery, ShowsTheThreeHeartsWithCaptionsJinglesAndPauses) {
  struct Case {
    Layout layout;
    int y, captionRow;
  };
  for (const Case& c : {Case{Layout::Vga, 120, 24}, Case{Layout::Ega, 87, 19}}) {
    PictureStage st(c.layout);
    st.library({pictest::Tinted("HEARTFC1.PCX", 40, 30, 1, 0x10),
                pictest::Tinted("HEARTFC2.PCX", 40, 30, 2, 0x20),
                pictest::Tinted("HEARTFC3.PCX", 40, 30, 3, 0x30)});
    st.show.GalleryCaptions = {"Anna", "Bess", "Cora"};
    const double start = st.rt.now();
    screen::ShowGallery(st.show);

    const auto shown = st.eventsNamed("picture");
    ASSERT_EQ(shown.size(), 3u);
    for (int k = 1; k <= 3; ++k) {
      const auto& e = shown[std::size_t(k - 1)];
      EXPECT_EQ(e.text("name"), "HEARTFC" + std::to_string(k) + ".pcx");
      EXPECT_EQ(e.integer("x"), 470 - 140 * k);
      EXPECT_EQ(e.integer("y"), c.y);
      EXPECT_EQ(e.integer("status"), 0);
      const int left = (470 - 140 * k) / 8 * 8;
      EXPECT_EQ(st.rt.machine().video.pixel(left, c.y), k) << k;
      EXPECT_EQ(st.rt.machine().video.pixel(left + 39, c.y + 29), k) << k;
      EXPECT_EQ(st.text(c.captionRow, 73 - 17 * k).substr(0, 4),
                st.show.GalleryCaptions[std::size_t(k - 1)]);
    }
    // Three palettes applied, the last one in force: each recolours what is already shown.
    EXPECT_EQ(st.eventsNamed("palette").size(), 3u);
    EXPECT_EQ(st.show.PaletteBuffer, [&] {
      kit::PaletteWords p{};
      kit::ReadLibraryPalette(st.show.kit, st.show.DisplayCode, "DemoLib.pcl", "HEARTFC3.pcx", p);
      return p;
    }());
    // Three short tunes of 23 entries, each after its picture, and a 2-second pause after each:
    // 18 x 2 + 2 / 5 = 36.4, so 36 ticks a pause.
    const double pauses = 3 * 36 / pc::kTicksPerSecond;
    EXPECT_GE(st.rt.now() - start, pauses);
    EXPECT_LT(st.rt.now() - start, pauses + 3 / pc::kTicksPerSecond);
    while (!st.rt.machine().speaker.idle()) st.rt.waitTick();
    EXPECT_EQ(st.rt.machine().speaker.timeline().size(), 3u * 23u);
  }
}

TEST(ShowGallery, RunsInTheFourColourModeOfTheTextLayout) {
  PictureStage st(Layout::Text);
  ASSERT_EQ(st.rt.machine().video.mode(), pc::kModeCga320);
  st.library({dvtest::SolidPicture("HEARTFC1.PCX", 16, 8, 5),
              dvtest::SolidPicture("HEARTFC2.PCX", 16, 8, 5),
              dvtest::SolidPicture("HEARTFC3.PCX", 16, 8, 5)});
  st.show.GalleryCaptions = {"Anna", "Bess", "Cora"};
  screen::ShowGallery(st.show);
  const auto shown = st.eventsNamed("picture");
  ASSERT_EQ(shown.size(), 3u);
  for (const auto& e : shown) {
    EXPECT_EQ(e.integer("y"), 50);
    EXPECT_EQ(e.integer("status"), 0);
  }
  // The third picture (x = 50) starts at byte 12: pixel 48 of row 50 holds its first plane
  // line's bits (colour 5 sets planes 1 and 4: the first line is all ones).
  EXPECT_EQ(st.rt.machine().video.cgaByte(25 * 80 + 12), 0xFF);
  EXPECT_EQ(st.text(19, 22).substr(0, 4), "Cora");
}

TEST(ShowGallery, AnEscWaitingSkipsOneJingleAndIsUsedUp) {
  PictureStage st(Layout::Vga);
  st.library({dvtest::SolidPicture("HEARTFC1.PCX", 8, 8, 1),
              dvtest::SolidPicture("HEARTFC2.PCX", 8, 8, 1),
              dvtest::SolidPicture("HEARTFC3.PCX", 8, 8, 1)});
  st.rt.machine().keyboard.press({27, 1});
  screen::ShowGallery(st.show);
  while (!st.rt.machine().speaker.idle()) st.rt.waitTick();
  EXPECT_EQ(st.rt.machine().speaker.timeline().size(), 2u * 23u);
  EXPECT_TRUE(st.rt.machine().keyboard.empty());
}

}  // namespace
