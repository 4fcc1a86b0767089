#include "runtime/fonts.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

int inkOf(const pc::Font& font, int code) {
  int ink = 0;
  for (int y = 0; y < font.height; ++y) ink += std::popcount(font.row(std::uint8_t(code), y));
  return ink;
}

class RomFonts : public ::testing::TestWithParam<int> {
 protected:
  const pc::Font& font() const { return runtime::LoadPcFonts()->forHeight(GetParam()); }
};

TEST_P(RomFonts, HoldAllGlyphsAtTheCellHeight) {
  ASSERT_EQ(font().height, GetParam());
  ASSERT_EQ(font().rows.size(), 256u * std::size_t(GetParam()));
  // Every code but the three blanks has ink: each code found its glyph in the face.
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    bool blank = code == 0 || code == 0x20 || code == 0xFF;
    EXPECT_EQ(inkOf(font(), code) == 0, blank);
  }
}

TEST_P(RomFonts, FullBlockFillsTheWholeCell) {
  for (int y = 0; y < font().height; ++y) EXPECT_EQ(font().row(0xDB, y), 0xFF) << "row " << y;
}

TEST_P(RomFonts, HalfBlocksSplitTheCell) {
  const pc::Font& f = font();
  // ▀ is full rows from the top, then empty ones; ▄ is exactly its complement.
  int upperRows = 0;
  while (upperRows < f.height && f.row(0xDF, upperRows) == 0xFF) ++upperRows;
  EXPECT_GE(upperRows, f.height / 2 - 1);
  EXPECT_LE(upperRows, f.height / 2 + 1);
  for (int y = 0; y < f.height; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(f.row(0xDF, y), y < upperRows ? 0xFF : 0x00);    // ▀
    EXPECT_EQ(f.row(0xDC, y), std::uint8_t(~f.row(0xDF, y)));  // ▄
    EXPECT_EQ(f.row(0xDD, y), 0xF0);                           // ▌
    EXPECT_EQ(f.row(0xDE, y), 0x0F);                           // ▐
  }
}

TEST_P(RomFonts, DoubleLinesRunEdgeToEdge) {
  const pc::Font& f = font();
  // ═ : exactly two full-width rows, nothing else.
  std::vector<int> horizontal;
  for (int y = 0; y < f.height; ++y) {
    if (f.row(0xCD, y) == 0xFF) {
      horizontal.push_back(y);
    } else {
      EXPECT_EQ(f.row(0xCD, y), 0) << "row " << y;
    }
  }
  ASSERT_EQ(horizontal.size(), 2u);
  EXPECT_GT(horizontal[1] - horizontal[0], 1) << "the two lines touch";
  // ║ : the same two separate vertical lines in every row, from the top row to the bottom one.
  const std::uint8_t vertical = f.row(0xBA, 0);
  for (int y = 0; y < f.height; ++y) EXPECT_EQ(f.row(0xBA, y), vertical) << "row " << y;
  const int runs = std::popcount(std::uint8_t(vertical & ~(vertical >> 1)));
  EXPECT_EQ(runs, 2) << "the two lines are not separate";

  // The corners meet the lines: ╔ reaches the right edge on the rows of ═ and the bottom edge
  // in the columns of ║; ╝ reaches the left edge on the rows of ═ and the top in ║'s columns.
  EXPECT_EQ(f.row(0xC9, f.height - 1), vertical);
  EXPECT_EQ(f.row(0xBC, 0), vertical);
  for (int y = 0; y < f.height; ++y) {
    SCOPED_TRACE(y);
    const bool onLine = y == horizontal[0] || y == horizontal[1];
    EXPECT_EQ((f.row(0xC9, y) & 0x01) != 0, onLine);  // ╔ right edge
    EXPECT_EQ((f.row(0xBB, y) & 0x80) != 0, onLine);  // ╗ left edge
    EXPECT_EQ((f.row(0xC8, y) & 0x01) != 0, onLine);  // ╚ right edge
    EXPECT_EQ((f.row(0xBC, y) & 0x80) != 0, onLine);  // ╝ left edge
  }
  EXPECT_EQ(f.row(0xBB, f.height - 1), vertical);
  EXPECT_EQ(f.row(0xC8, 0), vertical);
}

TEST_P(RomFonts, ShadesCoverEveryRowAndDarkenInOrder) {
  const pc::Font& f = font();
  for (int code : {0xB0, 0xB1, 0xB2}) {
    for (int y = 0; y < f.height; ++y)
      EXPECT_NE(f.row(std::uint8_t(code), y), 0) << code << "/" << y;
  }
  EXPECT_LT(inkOf(f, 0xB0), inkOf(f, 0xB1));
  EXPECT_LT(inkOf(f, 0xB1), inkOf(f, 0xB2));
  EXPECT_LT(inkOf(f, 0xB2), inkOf(f, 0xDB));
}

INSTANTIATE_TEST_SUITE_P(Heights, RomFonts, ::testing::Values(8, 14, 16));

TEST(RomFonts, LettersSitOnTheRomBaseline) {
  // The 8x16 'A' of the VGA ROM, row by row.
  const std::uint8_t vgaA[16] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
  const auto& f16 = runtime::LoadPcFonts()->font16;
  for (int y = 0; y < 16; ++y) EXPECT_EQ(f16.row('A', y), vgaA[y]) << "row " << y;
  // The 8x8 'A' of the CGA ROM.
  const std::uint8_t cgaA[8] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
  const auto& f8 = runtime::LoadPcFonts()->font8;
  for (int y = 0; y < 8; ++y) EXPECT_EQ(f8.row('A', y), cgaA[y]) << "row " << y;
}

TEST(RomFonts, AreLoadedOnce) {
  EXPECT_EQ(runtime::LoadPcFonts().get(), runtime::LoadPcFonts().get());
}

class FontDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("dv-fonts-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string loadError() {
    try {
      runtime::LoadPcFontsFrom(dir_);
    } catch (const runtime::FontError& e) {
      return e.what();
    }
    return "(no error)";
  }
  std::filesystem::path dir_;
};

TEST_F(FontDirectory, MissingFontNamesThePackage) {
  const std::string message = loadError();
  EXPECT_NE(message.find("Px_IBM_VGA8.ttf"), std::string::npos) << message;
  EXPECT_NE(message.find("\"fonts-pc\""), std::string::npos) << message;
}

TEST_F(FontDirectory, DamagedFontIsRefusedNamingThePackage) {
  std::ofstream(dir_ / "Px_IBM_VGA8.ttf") << "not a font at all";
  const std::string message = loadError();
  EXPECT_NE(message.find("cannot be read"), std::string::npos) << message;
  EXPECT_NE(message.find("\"fonts-pc\""), std::string::npos) << message;
}

TEST_F(FontDirectory, FaceOfTheWrongCellSizeIsRefused) {
  // The 8x8 face where the 8x16 one belongs renders at another cell height.
  std::filesystem::copy_file(std::filesystem::path(runtime::kPcFontDirectory) / "Px_IBM_CGA.ttf",
                             dir_ / "Px_IBM_VGA8.ttf");
  const std::string message = loadError();
  EXPECT_NE(message.find("8x16 cells"), std::string::npos) << message;
}

}  // namespace
