// ShowPictureStep: the two pictures of a conversation turn, their positions by name kind, the
// clearing when the kind changes, the boxes, and the error lines.
#include <gtest/gtest.h>

#include "picture_stage.h"
#include "screen/screen.h"

namespace {

using pictest::Layout;
using pictest::PictureStage;

// The key is the stem plus ".PCX", the name the step also leaves in LastFaceName, so a stem
// written in the script finds this picture. The tint matters only where a test looks at the
// palettes.
dvtest::TestPicture Picture(const std::string& stem, std::uint8_t colour = 4,
                            std::uint8_t tint = 0) {
  return pictest::Tinted(kit::NameKey(stem + ".PCX"), 24, 16, colour, tint);
}

struct Shown {
  std::int64_t x, y, status;
};
// A picture that is not in the library leaves an event as well, with a status other than 0, so the
// size of the result counts attempts, not successes.
std::vector<Shown> PicturesShown(const PictureStage& st) {
  std::vector<Shown> out;
  for (const auto& e : st.eventsNamed("picture"))
    out.push_back({e.integer("x"), e.integer("y"), e.integer("status")});
  return out;
}
// PictureStage empties the event list at the end of its constructor, so a clearing made during
// set-up is not counted.
int Clears(const PictureStage& st) {
  return int(st.eventsNamed("cls").size());
}

// The cases fit a name judged with ".PCX" on it. ABC.PCX has seven characters, and a name without
// an eighth counts as portrait; ABCD.PCX has the X of its ending there and ABCDEFG.PCX the dot, so
// both are landscape. U and S count only as capitals.
TEST(ShowPictureStep, PlacesEachNameByItsEighthCharacter) {
  struct Case {
    std::string stem;
    bool portrait;
  };
  const std::vector<Case> cases = {
      {"PIC0001U", true},  {"PIC0001S", true}, {"PIC0001u", false}, {"PIC0001s", false},
      {"PIC0001L", false}, {"AB", true},       {"ABC", true},       {"ABCD", false},
      {"ABCDEFG", false},  {"FaceOne", false},
  };
  for (Layout layout : {Layout::Vga, Layout::Ega}) {
    const int height = layout == Layout::Vga ? 480 : 350;
    for (const auto& c : cases) {
      PictureStage st(layout);
      st.library({Picture(c.stem)});
      // The empty first line skips the first picture, so the step leaves exactly one picture
      // event.
      st.script({"", c.stem});
      screen::ShowPictureStep(st.show);
      const auto shown = PicturesShown(st);
      ASSERT_EQ(shown.size(), 1u) << c.stem;
      // Integer division drops the fraction: a portrait starts at 480 / 16 - 2 = 28 on VGA and 350
      // / 16 - 2 = 19 on EGA, a landscape at 48 and 35.
      const int x = c.portrait ? 200 : 150, y = c.portrait ? height / 16 - 2 : height / 10;
      EXPECT_EQ(shown[0].x, x) << c.stem;
      EXPECT_EQ(shown[0].y, y) << c.stem;
      EXPECT_EQ(shown[0].status, 0) << c.stem;
      const auto boxes = st.eventsNamed("box");
      ASSERT_FALSE(boxes.empty()) << c.stem;
      // A landscape name on a new stage redraws the frame first, so the picture's own box is taken
      // from the end of the list.
      const auto& box = boxes.back();
      if (c.portrait) {
        EXPECT_EQ(std::vector<std::int64_t>(
                      {box.integer("x1"), box.integer("y1"), box.integer("x2"), box.integer("y2")}),
                  std::vector<std::int64_t>({199, y - 1, 454, y + 367}))
            << c.stem;
      } else {
        EXPECT_EQ(std::vector<std::int64_t>(
                      {box.integer("x1"), box.integer("y1"), box.integer("x2"), box.integer("y2")}),
                  std::vector<std::int64_t>({142, y - 1, 513, y + 254}))
            << c.stem;
      }
      // The field is tested before it is dereferenced, so a box event without "filled" passes as
      // an outline too.
      EXPECT_FALSE(box.field("filled") && std::get<bool>(*box.field("filled"))) << c.stem;
      EXPECT_EQ(st.show.LastFaceName, c.stem + ".PCX");
      // The picture itself sits at the left edge rounded down to a multiple of 8.
      EXPECT_EQ(st.rt.machine().video.pixel(c.portrait ? 200 : 144, y), 4) << c.stem;
      // Column 24 from the left edge is the first one past the 24-pixel picture: 224 for a
      // portrait, 168 for a landscape, whose 150 was rounded down to 18 * 8 = 144.
      EXPECT_NE(st.rt.machine().video.pixel(c.portrait ? 200 + 24 : 144 + 24, y + 1), 4) << c.stem;
    }
  }
}

// The frame as DrawFrame draws it on a stage of its own: the events it leaves.
std::vector<std::string> FrameEvents(Layout layout) {
  PictureStage st(layout);
  screen::DrawFrame(st.show);
  std::vector<std::string> out;
  // Whatever the JSON holds before "ev" is cut off, so that events from two different stages can
  // be compared as text.
  for (const auto& e : st.host.events)
    out.push_back(runtime::toJson(e).substr(runtime::toJson(e).find("\"ev\"")));
  return out;
}

// The rule is not symmetrical. A landscape clears after any portrait-kind name here, the empty one
// included, while a portrait clears only after a face name, not after every landscape.
TEST(ShowPictureStep, ClearsAndRedrawsTheFrameWhenTheKindChanges) {
  struct Case {
    std::string last;  // LastFaceName before the step
    std::string next;  // the step's only picture
    bool clears;
  };
  const std::vector<Case> cases = {
      {"", "PIC0001U", false},             // the show's first step, portrait
      {"", "LANDSC1", true},               // the show's first step, landscape
      {"PIC0001L.PCX", "AB", true},        // after a face picture, a portrait
      {"FaceABC.PCX", "PIC0001S", true},   // "Face" at the start makes the face kind too
      {"FACEABC.PCX", "PIC0001S", false},  // case counts
      {"PIC0001L.PCX", "LANDSC1", false},  // landscape after landscape
      {"PIC0001U.PCX", "LANDSC1", true},   // landscape after portrait
      {"AB.PCX", "LANDSC1", true},
      {"PIC0001U.PCX", "PIC0002U", false},  // portrait after portrait
      {"LANDSC1.PCX", "AB", false},         // portrait after a landscape that is no face
  };
  const std::vector<std::string> frame = FrameEvents(Layout::Vga);
  ASSERT_FALSE(frame.empty());
  for (const auto& c : cases) {
    PictureStage st(Layout::Vga);
    st.library({Picture(c.next)});
    st.script({"", c.next});
    // Stands in for an earlier step. It has to be set before the call, which reads it to choose
    // whether to clear and then overwrites it.
    st.show.LastFaceName = c.last;
    screen::ShowPictureStep(st.show);
    EXPECT_EQ(Clears(st), c.clears ? 1 : 0) << c.last << " then " << c.next;
    if (c.clears) {
      // Right after the clearing comes the whole frame, then the picture.
      std::vector<std::string> after;
      // Collecting starts after the clearing and stops at the first picture. Palette and mode
      // events in between are dropped here but not in FrameEvents, so the two lists match only if
      // DrawFrame leaves neither kind.
      bool seen = false;
      for (const auto& e : st.host.events) {
        if (e.kind == runtime::EventKind::Cls)
          seen = true;
        else if (seen && e.kind == runtime::EventKind::Picture)
          break;
        else if (seen && e.kind != runtime::EventKind::Palette &&
                 e.kind != runtime::EventKind::Mode)
          after.push_back(runtime::toJson(e).substr(runtime::toJson(e).find("\"ev\"")));
      }
      EXPECT_EQ(after, frame) << c.last << " then " << c.next;
    }
  }
}

TEST(ShowPictureStep, BothPicturesAreJudgedByTheNameTheStepStartedWith) {
  PictureStage st(Layout::Vga);
  st.library({Picture("LANDSC1"), Picture("AB")});
  st.script({"LANDSC1", "AB"});
  screen::ShowPictureStep(st.show);
  // The landscape first picture clears (empty name: portrait kind); the portrait second one
  // is judged against the same empty name, which is no face: no second clearing.
  EXPECT_EQ(Clears(st), 1);
  // Each picture is placed by its own name, whatever the other's kind: the landscape at 150, the
  // portrait at 200.
  const auto shown = PicturesShown(st);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].x, 150);
  EXPECT_EQ(shown[1].x, 200);
  EXPECT_EQ(st.show.LastFaceName, "AB.PCX");
}

TEST(ShowPictureStep, PausesOneSecondAfterTheFirstPictureOnly) {
  for (bool withFirst : {true, false}) {
    PictureStage st(Layout::Vga);
    st.library({Picture("AB"), Picture("CD")});
    st.script({withFirst ? "AB" : "", "CD"});
    // The stage runs on a virtual clock, so the difference measures the pause in the show's time,
    // not how long the test takes.
    const double start = st.rt.now();
    screen::ShowPictureStep(st.show);
    const double took = st.rt.now() - start;
    EXPECT_EQ(PicturesShown(st).size(), withFirst ? 2u : 1u);
    if (withFirst) {
      EXPECT_NEAR(took, 1.0, 0.1);
    } else {
      EXPECT_LT(took, 0.1);
    }
    EXPECT_EQ(st.text(20), "") << "no error line";
  }
}

// Unlike an empty first line, an empty second line does not skip its picture: the ending is added
// to nothing and the lookup fails like that of a missing name.
TEST(ShowPictureStep, AnEmptySecondLineLooksForDotPcxAndReportsIt) {
  PictureStage st(Layout::Vga);
  st.library({Picture("AB")});
  st.script({"AB", ""});
  screen::ShowPictureStep(st.show);
  EXPECT_EQ(st.text(20, 30), "Error # -14");
  EXPECT_EQ(st.text(21, 30), "Displaying picture .PCX");
  EXPECT_EQ(st.show.LastFaceName, ".PCX") << "its palette (unchanged) was applied";
}

TEST(ShowPictureStep, AMissingSecondPictureKeepsTheFirstOnesPalette) {
  PictureStage st(Layout::Vga);
  st.library({Picture("FIRST", 4, 0x30)});
  st.script({"FIRST", "MISSING1"});
  screen::ShowPictureStep(st.show);
  const auto palettes = st.eventsNamed("palette");
  ASSERT_EQ(palettes.size(), 2u);
  // The failed lookup leaves the first picture's palette in place, and the step applies it a
  // second time.
  EXPECT_EQ(palettes[1].text("bytes"), palettes[0].text("bytes"));
  // Colour 4 shows the first picture's colour 4.
  const auto& video = st.rt.machine().video;
  // The tint is the second component of each palette entry, and the VGA DAC keeps six bits for
  // each component, so 0x30 (48) is stored as 12.
  EXPECT_EQ(video.dac(video.paletteRegister(4))[1], 0x30 >> 2);
  const auto shown = PicturesShown(st);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].status, kit::kNotFound);
  EXPECT_EQ(shown[1].x, 150) << "MISSING1 is of the landscape kind";
  const auto boxes = st.eventsNamed("box");
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().integer("x1"), 142) << "the box is drawn all the same";
  EXPECT_EQ(st.show.LastFaceName, "MISSING1.PCX");
  EXPECT_EQ(st.text(20, 30), "Error # -14");
  EXPECT_EQ(st.text(21, 30), "Displaying picture MISSING1.PCX");
}

TEST(ShowPictureStep, AMissingFirstPictureTurnsTheColoursBlackAndIsNotReported) {
  PictureStage st(Layout::Vga);
  st.library({Picture("SECOND", 4, 0x30)});
  st.script({"MISSING", "SECOND"});
  screen::ShowPictureStep(st.show);
  const auto palettes = st.eventsNamed("palette");
  ASSERT_EQ(palettes.size(), 2u);
  // 96 hex digits are 48 bytes, three for each of 16 colours. No picture has been loaded yet, so
  // there is no earlier palette to keep.
  EXPECT_EQ(palettes[0].text("bytes"), std::string(96, '0')) << "a zero buffer: all black";
  EXPECT_NE(palettes[1].text("bytes"), palettes[0].text("bytes"));
  // Row 20 is where the error text would start; only the second picture's failure is written
  // there.
  EXPECT_EQ(st.text(20), "");
  EXPECT_EQ(st.show.LastFaceName, "SECOND.PCX");
}

// The box runs from row 18 to 19 + 367 = 386, but the last EGA row is 349, so the bottom edge
// falls off the screen. Column 300 lies clear of the picture, which covers 200 to 223.
TEST(ShowPictureStep, OnlyTheVisiblePartOfTheEgaPortraitBoxIsDrawn) {
  PictureStage st(Layout::Ega);
  st.library({Picture("AB")});
  st.script({"", "AB"});
  screen::ShowPictureStep(st.show);
  const auto& video = st.rt.machine().video;
  EXPECT_NE(video.pixel(199, 349), 0) << "the sides reach the bottom of the screen";
  EXPECT_NE(video.pixel(454, 349), 0);
  EXPECT_EQ(video.pixel(300, 349), 0) << "no bottom edge";
  EXPECT_NE(video.pixel(300, 18), 0) << "the top edge";
}

// A step takes two lines from the script, so a script of one line runs out at the second.
TEST(ShowPictureStep, AScriptThatEndsIsARunTimeError) {
  PictureStage st(Layout::Vga);
  st.script({"AB"});
  EXPECT_THROW(screen::ShowPictureStep(st.show), runtime::RuntimeError);
}

}  // namespace
