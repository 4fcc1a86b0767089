#include "host/common/scaler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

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

bool FramePlacement::smooth() const {
  return width != whole.width || height != whole.height;
}

FramePlacement PlaceFrame(int frameWidth, int frameHeight, DisplayGeometry room, bool aspect,
                          Scaling scaling, int exactScale) {
  FramePlacement p;
  const DisplayGeometry base = DisplaySize(frameWidth, frameHeight, 1, aspect);
  room.width = std::max(room.width, 1);
  room.height = std::max(room.height, 1);
  if (base.width <= 0 || base.height <= 0) return p;
  // The largest box of the frame's shape in the room.
  DisplayGeometry fill;
  if (std::int64_t(room.width) * base.height <= std::int64_t(room.height) * base.width) {
    fill.width = room.width;
    fill.height = int((std::int64_t(room.width) * base.height + base.width / 2) / base.width);
  } else {
    fill.height = room.height;
    fill.width = int((std::int64_t(room.height) * base.width + base.height / 2) / base.height);
  }
  const int fitting = std::max(1, std::min(room.width / base.width, room.height / base.height));
  DisplayGeometry box;
  if (exactScale > 0 || scaling == Scaling::Integer) {
    p.wholeScale = exactScale > 0 ? exactScale : fitting;
    box = DisplaySize(frameWidth, frameHeight, p.wholeScale, aspect);
    if (box.width > room.width || box.height > room.height) box = fill;
  } else {
    box = fill;
    // The smallest whole multiple at least the box's size, so the last step only shrinks.
    const int across = (box.width + base.width - 1) / base.width;
    const int down = (box.height + base.height - 1) / base.height;
    p.wholeScale = std::clamp(std::max(across, down), 1, kLargestScale);
  }
  p.whole = DisplaySize(frameWidth, frameHeight, p.wholeScale, aspect);
  p.width = box.width;
  p.height = box.height;
  p.x = (room.width - box.width) / 2;
  p.y = (room.height - box.height) / 2;
  return p;
}

namespace {

// Output row y of a stretch from srcH to outH rows covers source rows [y * srcH / outH,
// (y + 1) * srcH / outH): one row r0, or rows r0 and r1 in proportion w0 : w1 of their overlap.
struct RowSource {
  int r0 = 0;
  int r1 = 0;
  long long w0 = 0;
  long long w1 = 0;
};

RowSource SourceOf(int y, long long srcH, long long outH) {
  const long long lo = y * srcH, hi = (y + 1) * srcH;
  RowSource s;
  s.r0 = int(lo / outH);
  s.r1 = int(std::min((hi - 1) / outH, srcH - 1));
  s.w0 = (s.r0 + 1) * outH - lo;
  s.w1 = hi - s.r1 * outH;
  return s;
}

pc::Rgb Blend(pc::Rgb a, pc::Rgb b, const RowSource& s) {
  const long long total = s.w0 + s.w1;
  auto mix = [&](std::uint8_t x, std::uint8_t y) {
    return std::uint8_t((x * s.w0 + y * s.w1 + total / 2) / total);
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// Scales width x height pixels of `src` to `g` into `out`: each pixel repeated `scale` times
// across, each output row a copy of one widened source row or made by blendRow(row r0, row r1,
// output row, the row's source) from two.
template <class Pixel, class BlendRow>
void ScaleRows(const Pixel* src, int width, int height, int scale, DisplayGeometry g, Pixel* out,
               BlendRow blendRow) {
  std::vector<Pixel> wide0(std::size_t(g.width)), wide1(std::size_t(g.width));
  auto widen = [&](int row, std::vector<Pixel>& into) {
    const Pixel* from = src + std::size_t(row) * std::size_t(width);
    if (scale == 1) {
      std::copy_n(from, width, into.begin());
      return;
    }
    for (int x = 0; x < width; ++x) {
      for (int i = 0; i < scale; ++i) into[std::size_t(x * scale + i)] = from[x];
    }
  };
  int have0 = -1, have1 = -1;
  for (int y = 0; y < g.height; ++y) {
    const RowSource s = SourceOf(y, height, g.height);
    Pixel* dst = out + std::size_t(y) * std::size_t(g.width);
    if (have0 != s.r0) {
      if (have1 == s.r0) {
        std::swap(wide0, wide1);
        std::swap(have0, have1);
      } else {
        widen(s.r0, wide0);
        have0 = s.r0;
      }
    }
    if (s.r1 == s.r0) {
      std::copy(wide0.begin(), wide0.end(), dst);
      continue;
    }
    if (have1 != s.r1) {
      widen(s.r1, wide1);
      have1 = s.r1;
    }
    blendRow(wide0.data(), wide1.data(), dst, s);
  }
}

std::uint32_t Key(pc::Rgb c) {
  return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
}

// The palette entry nearest to `p`.
std::uint8_t Nearest(const std::vector<pc::Rgb>& palette, pc::Rgb p) {
  int best = 0;
  long bestDistance = -1;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const int dr = palette[i].r - p.r, dg = palette[i].g - p.g, db = palette[i].b - p.b;
    const long d = long(dr * dr + dg * dg + db * db);
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = int(i);
    }
  }
  return std::uint8_t(best);
}

}  // namespace

imaging::Image ScaleFrame(const pc::Frame& frame, int scale, bool aspect) {
  imaging::Image out;
  ScaleFrame(frame, scale, aspect, out);
  return out;
}

void ScaleFrame(const pc::Frame& frame, int scale, bool aspect, imaging::Image& out) {
  scale = std::max(scale, 1);
  const DisplayGeometry g = DisplaySize(frame.width, frame.height, scale, aspect);
  out.width = g.width;
  out.height = g.height;
  out.pixels.resize(std::size_t(g.width) * std::size_t(g.height));
  if (frame.width <= 0 || frame.height <= 0) return;
  ScaleRows(frame.pixels.data(), frame.width, frame.height, scale, g, out.pixels.data(),
            [&](const pc::Rgb* a, const pc::Rgb* b, pc::Rgb* dst, const RowSource& s) {
              for (int x = 0; x < g.width; ++x) dst[x] = Blend(a[x], b[x], s);
            });
}

void ScaleIndexed(const pc::IndexedFrame& frame, int scale, bool aspect, PaletteImage& out) {
  scale = std::max(scale, 1);
  const DisplayGeometry g = DisplaySize(frame.width, frame.height, scale, aspect);
  out.width = g.width;
  out.height = g.height;
  out.indices.resize(std::size_t(g.width) * std::size_t(g.height));
  out.palette.assign(frame.palette.begin(), frame.palette.end());
  if (frame.width <= 0 || frame.height <= 0) return;
  // The palette entry of each blend, by the blend's weights and its two colours; -1 until the
  // blend is first met.
  struct Blends {
    long long w0, w1;
    std::array<std::int16_t, 256> entry;
  };
  std::vector<Blends> blends;
  // A colour's entry: the one it has already (two blends often make one colour), else a new
  // one while there is room, else the nearest.
  std::unordered_map<std::uint32_t, std::uint8_t> entries;
  for (std::size_t i = out.palette.size(); i-- > 0;) entries[Key(out.palette[i])] = std::uint8_t(i);
  auto entryOf = [&](pc::Rgb c) -> std::int16_t {
    const auto found = entries.find(Key(c));
    if (found != entries.end()) return found->second;
    if (out.palette.size() == 256) return Nearest(out.palette, c);
    const auto e = std::uint8_t(out.palette.size());
    out.palette.push_back(c);
    entries.emplace(Key(c), e);
    return e;
  };
  ScaleRows(
      frame.indices.data(), frame.width, frame.height, scale, g, out.indices.data(),
      [&](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* dst, const RowSource& s) {
        auto it = std::find_if(blends.begin(), blends.end(),
                               [&](const Blends& k) { return k.w0 == s.w0 && k.w1 == s.w1; });
        if (it == blends.end()) {
          blends.push_back({s.w0, s.w1, {}});
          it = blends.end() - 1;
          it->entry.fill(-1);
        }
        for (int x = 0; x < g.width; ++x) {
          const int ca = a[x] & 0xF, cb = b[x] & 0xF;
          if (ca == cb) {
            dst[x] = std::uint8_t(ca);
            continue;
          }
          std::int16_t& e = it->entry[std::size_t(ca << 4 | cb)];
          if (e < 0) {
            e = entryOf(Blend(out.palette[std::size_t(ca)], out.palette[std::size_t(cb)], s));
          }
          dst[x] = std::uint8_t(e);
        }
      });
}

}  // namespace host
