// Display selection, mode switching, and the palettes: read into the buffer in each display's
// form, then loaded into the adapter.
#include <gtest/gtest.h>

#include "kit_stage.h"

namespace {

using kittest::Bytes;
using kittest::Entry;
using kittest::Join;
using kittest::KitStage;
using kittest::LibraryHeader;

// A display code is only recorded here; applying a mode or palette needs one recorded first, so
// both calls answer kNoDisplay on a fresh stage.
TEST(SetDisplay, AcceptsTheTenCodesAndKeepsTheSelectionOtherwise) {
  KitStage st;
  EXPECT_EQ(kit::SetDisplayMode(st.kit, 1), kit::kNoDisplay);  // none selected at start
  kit::PaletteWords palette{};
  EXPECT_EQ(kit::ApplyPalette(st.kit, palette), kit::kNoDisplay);
  for (int code = 0; code <= 9; ++code) EXPECT_EQ(kit::SetDisplay(st.kit, std::int16_t(code)), 0);
  // The loop leaves 9 selected, so 7 is chosen again to give the rejected codes a known selection
  // to preserve.
  ASSERT_EQ(kit::SetDisplay(st.kit, 7), 0);
  // 10 and -1 sit just outside the range 0 to 9; the other two are the extremes of a 16-bit
  // integer.
  for (std::int16_t bad : {10, -1, 32767, -32768}) {
    EXPECT_EQ(kit::SetDisplay(st.kit, bad), kit::kNoDisplay) << bad;
    EXPECT_EQ(st.kit.selectedDisplay, 7) << bad;
  }
  EXPECT_EQ(st.video().mode(), pc::kModeText);  // selecting changes nothing on the screen
  ASSERT_NE(kit::FindDisplay(7), nullptr);
  EXPECT_EQ(kit::FindDisplay(7)->name, "VGA 640x480x16      ");
  // Names are padded with spaces to 20 characters, which is why the VGA name above ends in six
  // blanks.
  EXPECT_EQ(kit::FindDisplay(9)->name.size(), 20u);
}

TEST(SetDisplayMode, SwitchesOnlyWhenTheModeDiffersAndKeepsTheScreenOtherwise) {
  KitStage st;
  // The mode is set through the runtime, not the kit, so display 7 finds the adapter already in
  // its mode and the pixel can show whether a needless switch cleared the screen.
  st.rt.SetScreenMode(12);
  st.video().setPixel(10, 10, 9);
  ASSERT_EQ(kit::SetDisplay(st.kit, 7), 0);
  EXPECT_EQ(kit::SetDisplayMode(st.kit, 1), 0);
  EXPECT_EQ(st.video().mode(), pc::kModeVga640);
  EXPECT_EQ(st.video().pixel(10, 10), 9) << "the screen is kept";

  ASSERT_EQ(kit::SetDisplay(st.kit, 5), 0);
  EXPECT_EQ(kit::SetDisplayMode(st.kit, 1), 0);
  EXPECT_EQ(st.video().mode(), pc::kModeEga640);
  EXPECT_EQ(st.video().pixel(10, 10), 0) << "a new mode starts cleared";

  // With 0 the adapter returns to text although display 5 is still selected; 1 means the selected
  // display's own mode, and the values tried below are refused.
  EXPECT_EQ(kit::SetDisplayMode(st.kit, 0), 0);
  EXPECT_EQ(st.video().mode(), pc::kModeText);
  for (std::int16_t bad : {2, -1, 255})
    EXPECT_EQ(kit::SetDisplayMode(st.kit, bad), kit::kWrongMode);

  // Displays whose modes the adapter lacks answer -7 and leave the mode alone.
  for (std::int16_t code : {1, 2, 3, 4, 6, 8, 9}) {
    // Selection succeeds even for these displays; the refusal comes only when the mode is
    // requested.
    ASSERT_EQ(kit::SetDisplay(st.kit, code), 0);
    EXPECT_EQ(kit::SetDisplayMode(st.kit, 1), kit::kWrongMode) << code;
    EXPECT_EQ(st.video().mode(), pc::kModeText) << code;
  }
  // Display 0 works straight after the refusals, so a failed switch does not block a later one.
  ASSERT_EQ(kit::SetDisplay(st.kit, 0), 0);
  EXPECT_EQ(kit::SetDisplayMode(st.kit, 1), 0);
  EXPECT_EQ(st.video().mode(), pc::kModeCga320);
}

// The same selection can succeed or fail depending on the adapter: display 7 is refused here,
// while display 5 runs on both kinds.
TEST(SetDisplayMode, AnEgaAdapterLacksTheVgaMode) {
  KitStage st(pc::AdapterKind::Ega);
  ASSERT_EQ(kit::SetDisplay(st.kit, 7), 0);
  EXPECT_EQ(kit::SetDisplayMode(st.kit, 1), kit::kWrongMode);
  ASSERT_EQ(kit::SetDisplay(st.kit, 5), 0);
  EXPECT_EQ(kit::SetDisplayMode(st.kit, 1), 0);
}

// A library of one picture whose header palette holds `colours` (then black).
std::filesystem::path PaletteLibrary(KitStage& st, const std::vector<pc::Rgb>& colours) {
  std::array<pc::Rgb, 16> palette{};
  for (std::size_t i = 0; i < colours.size(); ++i) palette[i] = colours[i];
  return st.library(
      Join({LibraryHeader(), Entry("P       .PCX", kittest::Pcx(8, 1, Bytes(8, 0), palette))}),
      "Lib.pcl");
}

// Unpacks the first `count` bytes from the packed words, so that a whole run can be compared in
// one expectation.
std::vector<int> Bytes_(const kit::PaletteWords& p, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(kit::PaletteByte(p, i));
  return out;
}

TEST(ReadLibraryPalette, VgaComponentsLoseTheirLowTwoBits) {
  KitStage st;
  PaletteLibrary(st, {{0x00, 0x55, 0xAA}, {0xFF, 0x03, 0xFC}});
  for (std::int16_t code : {6, 7, 8}) {
    kit::PaletteWords p{};
    // Filling with -1 makes every byte 0xFF, so any byte the read does not write can be recognised
    // afterwards.
    p.fill(-1);
    ASSERT_EQ(kit::ReadLibraryPalette(st.kit, code, "Lib.pcl", "p.pcx", p), 0);
    // Each component is shifted right by two: 0x55 gives 21, 0xAA gives 42, and 0x03 drops to 0.
    // Sixteen colours of three bytes make 48, and the unset colours are black.
    std::vector<int> expected = {0, 21, 42, 63, 0, 63};
    expected.resize(48, 0);
    EXPECT_EQ(Bytes_(p, 48), expected) << code;
    EXPECT_EQ(kit::PaletteByte(p, 48), 0xFF) << "bytes past the display's form are kept";
  }
}

// Bit 3 of red, green and blue goes to bits 2, 1 and 0 of the result, and bit 6 goes to bits 5, 4
// and 3. For {0x48, 0x08, 0x40}, red gives 0x20 + 0x04, green 0x02 and blue 0x08, together 0x2E.
TEST(ReadLibraryPalette, EgaColoursTakeBitsSixAndThreeOfEachComponent) {
  const std::vector<std::pair<pc::Rgb, int>> cases = {
      {{0xAA, 0x55, 0x00}, 0x14}, {{0xAA, 0xAA, 0xAA}, 0x07}, {{0x55, 0x55, 0x55}, 0x38},
      {{0xFF, 0xFF, 0xFF}, 0x3F}, {{0x00, 0x00, 0x00}, 0x00}, {{0x00, 0x00, 0xAA}, 0x01},
      {{0x00, 0x55, 0x00}, 0x10}, {{0x48, 0x08, 0x40}, 0x2E},
  };
  std::vector<pc::Rgb> colours;
  for (const auto& c : cases) colours.push_back(c.first);
  KitStage st;
  PaletteLibrary(st, colours);
  for (std::int16_t code : {2, 3, 4, 5}) {
    kit::PaletteWords p{};
    p.fill(-1);
    ASSERT_EQ(kit::ReadLibraryPalette(st.kit, code, "Lib.pcl", "P.pcx", p), 0);
    for (std::size_t n = 0; n < cases.size(); ++n)
      EXPECT_EQ(kit::PaletteByte(p, int(n)), cases[n].second) << n;
    EXPECT_EQ(kit::PaletteByte(p, 16), 0) << "the border colour";
    EXPECT_EQ(kit::PaletteByte(p, 17), 0xFF);
  }
}

// The background is the high four bits of byte 0 (0xB7 gives 0x0B) and the choice is the top three
// bits of byte 3 (0xE5 gives 7). Display 1 stores only the background, so its second byte stays
// 0xFF.
TEST(ReadLibraryPalette, CgaTakesTheBackgroundAndThePaletteChoice) {
  KitStage st;
  PaletteLibrary(st, {{0xB7, 0x11, 0x22}, {0xE5, 0x00, 0x00}});  // byte 0 B7h, byte 3 E5h
  kit::PaletteWords p{};
  p.fill(-1);
  ASSERT_EQ(kit::ReadLibraryPalette(st.kit, 0, "Lib.pcl", "P.pcx", p), 0);
  EXPECT_EQ(Bytes_(p, 3), (std::vector<int>{0x0B, 0x07, 0xFF}));
  p.fill(-1);
  ASSERT_EQ(kit::ReadLibraryPalette(st.kit, 1, "Lib.pcl", "P.pcx", p), 0);
  EXPECT_EQ(Bytes_(p, 2), (std::vector<int>{0x0B, 0xFF}));
  EXPECT_EQ(kit::ReadLibraryPalette(st.kit, 10, "Lib.pcl", "P.pcx", p), kit::kNoDisplay);
}

TEST(ApplyPalette, VgaIndexNShowsThePicturesColourN) {
  KitStage st;
  std::vector<pc::Rgb> colours;
  for (int n = 0; n < 16; ++n)
    colours.push_back({std::uint8_t(n * 17), std::uint8_t(255 - n * 16), std::uint8_t(n * 8)});
  PaletteLibrary(st, colours);
  st.display(7);
  // The pixel is drawn after the mode is set, because switching to a new mode clears the screen.
  st.video().setPixel(0, 0, 6);  // colours already on the screen change too
  kit::PaletteWords p{};
  ASSERT_EQ(kit::ReadLibraryPalette(st.kit, 7, "Lib.pcl", "P.PCX", p), 0);
  ASSERT_EQ(kit::ApplyPalette(st.kit, p), 0);
  auto six = [](std::uint8_t v) { return std::uint8_t(v >> 2); };
  for (int n = 0; n < 16; ++n) {
    // A colour index reaches the DAC through its palette register, so the check follows that path
    // instead of assuming entry n holds colour n.
    const int reg = st.video().paletteRegister(n);
    const auto dac = st.video().dac(reg);
    EXPECT_EQ(dac[0], six(colours[std::size_t(n)].r)) << n;
    EXPECT_EQ(dac[1], six(colours[std::size_t(n)].g)) << n;
    EXPECT_EQ(dac[2], six(colours[std::size_t(n)].b)) << n;
  }
  EXPECT_EQ(st.video().render().at(0, 0), st.video().colour(6));
  const auto events = st.eventsNamed("palette");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].integer("display"), 7);
}

TEST(ApplyPalette, EgaLoadsTheSixteenRegistersAndTheBorder) {
  KitStage st(pc::AdapterKind::Ega);
  st.display(5);
  kit::PaletteWords p{};
  // The values run from 63 down to 48, so none equals its own index and the border's 0x2A differs
  // from them all.
  for (int n = 0; n < 16; ++n) kit::SetPaletteByte(p, n, std::uint8_t(63 - n));
  kit::SetPaletteByte(p, 16, 0x2A);
  ASSERT_EQ(kit::ApplyPalette(st.kit, p), 0);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(st.video().paletteRegister(n), 63 - n) << n;
  EXPECT_EQ(st.video().border(), 0x2A);
}

// Bit 0 of the choice sets the intensity and bit 1 the palette; bit 2 has no effect, so 4 to 7
// repeat 0 to 3.
TEST(ApplyPalette, CgaChoosesThePaletteAndTheIntensityFromTheChoiceByte) {
  struct Case {
    int choice, palette;
    bool intense;
  };
  const std::vector<Case> cases = {{0, 0, false}, {1, 0, true}, {2, 1, false}, {3, 1, true},
                                   {4, 0, false}, {5, 0, true}, {6, 1, false}, {7, 1, true}};
  for (const auto& c : cases) {
    // A new stage for each case keeps one choice's registers from hiding a failure in the next.
    KitStage st;
    st.display(0);
    kit::PaletteWords p{};
    kit::SetPaletteByte(p, 0, 0x09);
    kit::SetPaletteByte(p, 1, std::uint8_t(c.choice));
    ASSERT_EQ(kit::ApplyPalette(st.kit, p), 0);
    EXPECT_EQ(st.video().cgaPalette(), c.palette) << c.choice;
    // Intensity is read back as 0x10 on top of the background colour, so choice 1 gives 0x19 and
    // choice 0 gives 0x09.
    EXPECT_EQ(st.video().cgaBackground(), 0x09 | (c.intense ? 0x10 : 0)) << c.choice;
  }
}

TEST(ApplyPalette, DisplaysTheAdapterLacksAnswerWrongMode) {
  KitStage st;
  kit::PaletteWords p{};
  // No mode is set first: the palette call itself refuses these displays, although selecting them
  // succeeds.
  for (std::int16_t code : {1, 4, 9}) {
    ASSERT_EQ(kit::SetDisplay(st.kit, code), 0);
    EXPECT_EQ(kit::ApplyPalette(st.kit, p), kit::kWrongMode) << code;
  }
}

}  // namespace
