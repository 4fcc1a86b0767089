/*
 * Checks the single file that carries the three PC fonts: the fonts are turned into bytes,
 * written, read back and compared, and damaged bytes must be refused with a message that tells the
 * source and the fault.
 */
#include "runtime/font_file.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/fonts.h"
#include "support/files.h"

namespace {

// The web player's fonts are the native ones, byte for byte, after the trip through the file.
TEST(FontFile, HoldsTheRenderedFontsExactly) {
  const auto fonts = runtime::LoadPcFonts();
  dvtest::TempDir dir;
  dvtest::WriteFile(dir / "pcfonts.bin", runtime::FontFileBytes(*fonts));
  const auto back = runtime::ReadFontFile(dir / "pcfonts.bin");
  for (int height : {8, 14, 16}) {
    EXPECT_EQ(back->forHeight(height).height, height);
    EXPECT_EQ(back->forHeight(height).rows, fonts->forHeight(height).rows) << height;
  }
  // A glyph the box-drawing pages need is there, not blank: the double vertical line.
  EXPECT_NE(back->font16.row(0xBA, 8), 0);
}

TEST(FontFile, ADamagedFileIsRefusedSayingWhy) {
  const std::string good = runtime::FontFileBytes(*runtime::LoadPcFonts());
  std::string wrongHeight = good;
  // The signature takes bytes 0 to 7, so this is the height of the first font, which should be 8.
  wrongHeight[8] = 9;
  // The fourth case ends five bytes into the second font: 8 for the signature, 1 for the height
  // and 256 glyphs of 8 rows, 2048 bytes, come before it.
  const struct {
    std::string bytes;
    std::string says;
  } cases[] = {
      {"", "not a font file"},
      {"PNG\r\n\x1a\n" + good.substr(8), "not a font file"},
      {good.substr(0, good.size() - 1), "8x16 font is missing"},
      {good.substr(0, 8 + 1 + 2048 + 5), "8x14 font is missing"},
      {wrongHeight, "8x8 font is missing"},
      {good + "x", "bytes after its last font"},
  };
  for (const auto& c : cases) {
    try {
      // The second argument is the name that the message must repeat.
      runtime::FontsFromFileBytes(c.bytes, "test file");
      ADD_FAILURE() << "accepted: " << c.says;
    } catch (const runtime::FontError& e) {
      EXPECT_NE(std::string(e.what()).find("test file"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  dvtest::TempDir dir;
  EXPECT_THROW(runtime::ReadFontFile(dir / "absent.bin"), runtime::FontError);
}

}  // namespace
