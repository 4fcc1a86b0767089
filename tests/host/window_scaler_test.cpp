// How the window shows a frame: whole-number scales and the 4:3 stretch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "host/common/scaler.h"

namespace {

pc::Frame Pattern(int w, int h) {
  pc::Frame f;
  f.width = w;
  f.height = h;
  f.pixels.resize(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f.pixels[std::size_t(y * w + x)] = {std::uint8_t(x * 7), std::uint8_t(y * 3),
                                          std::uint8_t((x ^ y) & 0xFF)};
  return f;
}

TEST(WindowScale, SizesForEveryModeScaleAndAspect) {
  struct Case {
    int w, h, scale;
    bool aspect;
    int outW, outH;
  };
  const Case cases[] = {
      {640, 480, 1, false, 640, 480},
      {640, 480, 2, false, 1280, 960},
      {640, 480, 2, true, 1280, 960},
      {640, 350, 2, false, 1280, 700},
      {640, 350, 1, true, 640, 480},
      {640, 350, 3, true, 1920, 1440},
      {320, 200, 2, false, 640, 400},
      {320, 200, 2, true, 640, 480},
      {640, 400, 1, true, 640, 480},
      // A CGA's 640 x 200 text screen is line-doubled, as the adapter scanned it.
      {640, 200, 1, false, 640, 400},
      {640, 200, 2, true, 1280, 960},
      {640, 480, 0, false, 640, 480},
  };
  for (const Case& c : cases) {
    const host::DisplayGeometry g = host::DisplaySize(c.w, c.h, c.scale, c.aspect);
    EXPECT_EQ(g.width, c.outW) << c.w << "x" << c.h << " scale " << c.scale << " aspect "
                               << c.aspect;
    EXPECT_EQ(g.height, c.outH) << c.w << "x" << c.h << " scale " << c.scale << " aspect "
                                << c.aspect;
  }
}

TEST(WindowScale, AWholeScaleRepeatsEveryPixelExactly) {
  for (int scale : {1, 2, 3}) {
    const pc::Frame f = Pattern(64, 40);
    const imaging::Image img = host::ScaleFrame(f, scale, false);
    ASSERT_EQ(img.width, 64 * scale);
    ASSERT_EQ(img.height, 40 * scale);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        ASSERT_EQ(img.at(x, y), f.at(x / scale, y / scale)) << x << "," << y << " scale " << scale;
  }
}

TEST(WindowScale, TheStretchKeepsEveryLineItsWeightAndCopiesWholeRows) {
  // 350 lines shown on 480: alternate white and black lines.
  pc::Frame f;
  f.width = 640;
  f.height = 350;
  f.pixels.assign(640 * 350, {});
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x)
      f.pixels[std::size_t(y * 640 + x)] = y % 2 ? pc::Rgb{0, 0, 0} : pc::Rgb{255, 255, 255};
  const imaging::Image wide = host::ScaleFrame(f, 1, true);
  ASSERT_EQ(wide.height, 480);
  long total = 0;
  int exact = 0;
  for (int y = 0; y < 480; ++y) {
    const pc::Rgb c = wide.at(0, y);
    total += c.r;
    // Rows that lie within one source line are that line's copy.
    const long lo = long(y) * 350, hi = long(y + 1) * 350;
    if (lo / 480 == (hi - 1) / 480) {
      ++exact;
      EXPECT_EQ(c, f.at(0, int(lo / 480))) << y;
    }
    for (int x = 1; x < 640; ++x) ASSERT_EQ(wide.at(x, y), c) << x << "," << y;
  }
  // 349 line boundaries, 9 of which fall on a row boundary (every 35th): 480 - 340 rows are
  // whole copies, the other 340 blend the two lines they straddle.
  EXPECT_EQ(exact, 140);
  // The white lines are half of the picture, and stay half of it: 175 lines of 480/350 rows.
  EXPECT_NEAR(double(total), 175.0 * 480.0 / 350.0 * 255.0, 255.0);
}

// The same picture through the colour indices (a GIF's) has ScaleFrame's colour at every
// pixel, blends included, for every size a mode shows, while the picture has at most 256
// colours; past that the extra blends take the nearest colour and the palette stays at 256.
TEST(WindowScale, TheIndexedStretchHasTheRgbStretchsColours) {
  struct Case {
    int w, h, scale;
    bool manyColours;  // pairs of the 16 colours across every line boundary: over 256 blends
  };
  const Case cases[] = {{640, 480, 1, false}, {640, 350, 1, false}, {640, 400, 1, false},
                        {320, 200, 2, false}, {640, 200, 1, false}, {640, 350, 1, true}};
  for (const Case& c : cases) {
    pc::IndexedFrame f;
    f.width = c.w;
    f.height = c.h;
    for (int i = 0; i < 16; ++i) {
      f.palette[std::size_t(i)] = {std::uint8_t(i * 16), std::uint8_t(255 - i * 9),
                                   std::uint8_t(i * i)};
    }
    f.indices.resize(std::size_t(c.w) * std::size_t(c.h));
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const int colour = c.manyColours ? (y % 2 ? x / 16 % 16 : x % 16) : (x / 8 + y / 3) % 4;
        f.indices[std::size_t(y * c.w + x)] = std::uint8_t(colour);
      }
    }
    pc::Frame rgb;
    rgb.width = c.w;
    rgb.height = c.h;
    for (std::uint8_t i : f.indices) rgb.pixels.push_back(f.palette[i]);
    const imaging::Image expected = host::ScaleFrame(rgb, c.scale, true);
    host::PaletteImage got;
    host::ScaleIndexed(f, c.scale, true, got);
    ASSERT_EQ(got.width, expected.width) << c.w << "x" << c.h;
    ASSERT_EQ(got.height, expected.height) << c.w << "x" << c.h;
    ASSERT_LE(got.palette.size(), 256u);
    std::set<std::uint32_t> colours;
    for (const pc::Rgb p : expected.pixels)
      colours.insert(std::uint32_t(p.r << 16 | p.g << 8 | p.b));
    ASSERT_EQ(colours.size() > 256, c.manyColours) << c.w << "x" << c.h;
    long off = 0;
    for (int y = 0; y < got.height; ++y) {
      for (int x = 0; x < got.width; ++x) {
        const pc::Rgb want = expected.at(x, y);
        const pc::Rgb have = got.palette[got.indices[std::size_t(y * got.width + x)]];
        if (!c.manyColours) {
          ASSERT_EQ(have, want) << x << "," << y << " of " << c.w << "x" << c.h;
        } else {
          off += std::abs(have.r - want.r) + std::abs(have.g - want.g) + std::abs(have.b - want.b);
        }
      }
    }
    if (c.manyColours) {
      EXPECT_EQ(got.palette.size(), 256u);
      // The nearest colours are close: well under a level a channel on average.
      EXPECT_LT(double(off) / (3.0 * got.width * got.height), 1.0);
    }
  }
}
}  // namespace

TEST(WindowScale, TheLargestScaleThatFitsTheUsableScreenWithItsTitleBar) {
  struct Case {
    int w, h;
    bool aspect;
    int scale;
  };
  const std::vector<Case> cases = {
      {1600, 1200, false, 2},  // 3 x 480 = 1440 is too tall
      {1600, 1152, false, 2},  // 2 x 480 + title bar = 1008
      {1920, 1080, false, 2},
      {1280, 1000, false, 1},  // 960 + 48 does not fit in 1000
      {1024, 768, false, 1},
      {640, 480, false, 1},    // even scale 1 does not fit: 1, the window shrinks the picture
      {3840, 2160, false, 4},  // 4 x 480 + 48 = 1968; 5 x 480 is too tall
      {7680, 4320, true, 8},   // never beyond 8
      {2560, 1440, false, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::LargestFittingScale({c.w, c.h}, c.aspect), c.scale) << c.w << "x" << c.h;
  }
}
