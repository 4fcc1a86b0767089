/*
 * Turns an adapter frame into the enlarged picture shown to the user. One size calculation serves
 * both the search for a fitting scale and the scaling itself, so the two agree on dimensions.
 * Scaling works down the output row by row and keeps two widened source rows at hand for the next
 * one.
 */
#include "host/common/scaler.h"

#include <algorithm>

namespace host {

DisplayGeometry DisplaySize(int frameWidth, int frameHeight, int scale, bool aspect) {
  scale = std::max(scale, 1);
  DisplayGeometry g;
  g.width = frameWidth * scale;
  if (aspect) {
    g.height = frameWidth * 3 / 4 * scale;
  } else {
    // 640 x 200 is doubled to 400 rows (640 >= 600), while 320 x 200 stays at 200.
    const int rowRepeat = frameWidth >= 3 * frameHeight ? 2 : 1;
    g.height = frameHeight * rowRepeat * scale;
  }
  return g;
}

int LargestFittingScale(DisplayGeometry usable, bool aspect) {
  int scale = 1;
  while (scale < kLargestScale) {
    // Tests the next scale before taking it. A usable 1920 x 1080 gives 2: 1280 x 960 plus 48
    // fits, 1440 rows do not.
    const DisplayGeometry g = DisplaySize(640, 480, scale + 1, aspect);
    if (g.width > usable.width || g.height + kDecorationHeight > usable.height) break;
    ++scale;
  }
  return scale;
}

imaging::Image ScaleFrame(const pc::Frame& frame, int scale, bool aspect) {
  scale = std::max(scale, 1);
  const DisplayGeometry g = DisplaySize(frame.width, frame.height, scale, aspect);
  imaging::Image out;
  out.width = g.width;
  out.height = g.height;
  out.pixels.resize(std::size_t(g.width) * std::size_t(g.height));
  if (frame.width <= 0 || frame.height <= 0) return out;

  // One source row widened to the output width.
  std::vector<pc::Rgb> wide0(std::size_t(g.width)), wide1(std::size_t(g.width));
  auto widen = [&](int row, std::vector<pc::Rgb>& into) {
    const pc::Rgb* src = &frame.pixels[std::size_t(row) * std::size_t(frame.width)];
    for (int x = 0; x < frame.width; ++x) {
      std::fill_n(into.begin() + std::ptrdiff_t(x) * scale, scale, src[x]);
    }
  };
  const long long srcH = frame.height;
  const long long outH = g.height;
  int have0 = -1, have1 = -1;
  for (int y = 0; y < g.height; ++y) {
    // Output row y covers source rows [y * srcH / outH, (y + 1) * srcH / outH).
    const long long lo = y * srcH, hi = (y + 1) * srcH;
    const int r0 = int(lo / outH);
    const int r1 = int(std::min((hi - 1) / outH, srcH - 1));
    pc::Rgb* dst = &out.pixels[std::size_t(y) * std::size_t(g.width)];
    if (have0 != r0) {
      // Source rows only move down, so the lower row of the last blend can be the upper one here;
      // swapping saves widening it again.
      if (have1 == r0) {
        std::swap(wide0, wide1);
        std::swap(have0, have1);
      } else {
        widen(r0, wide0);
        have0 = r0;
      }
    }
    if (r1 == r0) {
      std::copy(wide0.begin(), wide0.end(), dst);
      continue;
    }
    if (have1 != r1) {
      widen(r1, wide1);
      have1 = r1;
    }
    // With 200 rows stretched to 480, output row 2 spans 400 to 600 and the boundary lies at 480,
    // so the weights are 80 and 120.
    const long long w0 = (r0 + 1) * outH - lo;
    const long long w1 = hi - r1 * outH;
    const long long total = w0 + w1;
    auto mix = [&](std::uint8_t a, std::uint8_t b) {
      return std::uint8_t((a * w0 + b * w1 + total / 2) / total);
    };
    for (int x = 0; x < g.width; ++x) {
      const pc::Rgb a = wide0[std::size_t(x)], b = wide1[std::size_t(x)];
      dst[x] = {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
    }
  }
  return out;
}

}  // namespace host
