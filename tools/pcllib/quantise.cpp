/*
 * Reduces true-colour pictures to at most 16 colours and gives each pixel a palette index. Colours
 * are counted into a histogram; if there are few enough they are kept exactly, otherwise a median
 * cut proposes a palette and k-means rounds improve it. The palette is sorted from dark to light
 * before the pixels are mapped, since the indices depend on its final order. A palette shared by
 * several pictures takes the same path, but is built around entries whose colours are fixed.
 */
#include "pcllib/quantise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace pcllib {

namespace {

constexpr int kColours = 16;

// One integer for each colour, red on top, used both as the hash key and as a sort order without
// ties between different colours.
std::uint32_t packed(pc::Rgb c) {
  return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
}
pc::Rgb unpacked(std::uint32_t v) {
  return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

struct Bin {
  pc::Rgb colour;
  std::uint64_t count;
};

// For EGA the pixels are snapped before counting, so shades that end up the same share a bin and
// there are at most 64 bins.
std::vector<Bin> histogram(const imaging::Image& image, bool ega) {
  std::unordered_map<std::uint32_t, std::uint64_t> counts;
  for (pc::Rgb p : image.pixels) ++counts[packed(ega ? NearestEgaColour(p) : p)];
  std::vector<Bin> bins;
  bins.reserve(counts.size());
  for (auto [v, n] : counts) bins.push_back({unpacked(v), n});
  // A fixed order, so the same picture always gives the same palette.
  std::sort(bins.begin(), bins.end(),
            [](const Bin& a, const Bin& b) { return packed(a.colour) < packed(b.colour); });
  return bins;
}

// At most 3 * 255 * 255 = 195075, well within an int.
int distance(pc::Rgb a, pc::Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

int component(pc::Rgb c, int axis) {
  return axis == 0 ? c.r : axis == 1 ? c.g : c.b;
}

// Median cut: the box with the widest spread (weighted by its pixels) is split at its
// weighted median until there are `wanted` boxes; each box gives its weighted mean.
std::vector<pc::Rgb> medianCut(std::vector<Bin> bins, int wanted) {
  // A half-open range of `bins`. The boxes together cover all bins without overlap, and splitting
  // one reorders only the bins inside it.
  struct Box {
    std::size_t begin, end;
  };
  std::vector<Box> boxes{{0, bins.size()}};
  // Gives the widest component range in the box and puts its axis in axisOut. On a tie the earlier
  // axis stays, in the order red, green, blue.
  auto spread = [&](const Box& box, int& axisOut) {
    int best = -1;
    for (int axis = 0; axis < 3; ++axis) {
      int lo = 255, hi = 0;
      for (std::size_t i = box.begin; i < box.end; ++i) {
        lo = std::min(lo, component(bins[i].colour, axis));
        hi = std::max(hi, component(bins[i].colour, axis));
      }
      if (hi - lo > best) {
        best = hi - lo;
        axisOut = axis;
      }
    }
    return best;
  };
  while (int(boxes.size()) < wanted) {
    std::size_t pick = boxes.size();
    int pickAxis = 0;
    double pickScore = 0;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      // A box of one colour cannot be split.
      if (boxes[b].end - boxes[b].begin < 2) continue;
      int axis = 0;
      const int s = spread(boxes[b], axis);
      std::uint64_t pixels = 0;
      for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i) pixels += bins[i].count;
      // The square root softens the weight of the pixel count: a spread of 100 over 400 pixels
      // scores 2000 and goes before a spread of 30 over 2500 pixels, which scores 1500.
      const double score = double(s) * std::sqrt(double(pixels));
      if (s > 0 && score > pickScore) {
        pickScore = score;
        pick = b;
        pickAxis = axis;
      }
    }
    if (pick == boxes.size()) break;  // nothing left to split
    Box box = boxes[pick];
    // Ordered along the chosen axis, the bins before the cut are the low ones and those after it
    // the high ones.
    std::sort(bins.begin() + long(box.begin), bins.begin() + long(box.end),
              [&](const Bin& a, const Bin& b) {
                return component(a.colour, pickAxis) < component(b.colour, pickAxis);
              });
    std::uint64_t total = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) total += bins[i].count;
    std::uint64_t half = 0;
    // Both halves get at least one bin, because the cut starts after the first and the loop stops
    // short of the last. Counts 5, 1, 1, 1 are cut after the first bin; counts 1, 1, 6 never reach
    // half in the loop and are cut before the last.
    std::size_t cut = box.begin + 1;
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
      half += bins[i].count;
      cut = i + 1;
      if (half * 2 >= total) break;
    }
    boxes[pick] = {box.begin, cut};
    boxes.push_back({cut, box.end});
  }
  std::vector<pc::Rgb> out;
  for (const Box& box : boxes) {
    // n cannot end as zero: the callers pass more bins than the boxes they want, no box is empty,
    // and each bin counts at least one pixel.
    double r = 0, g = 0, b = 0, n = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
      const double w = double(bins[i].count);
      r += w * bins[i].colour.r;
      g += w * bins[i].colour.g;
      b += w * bins[i].colour.b;
      n += w;
    }
    out.push_back({std::uint8_t(std::lround(r / n)), std::uint8_t(std::lround(g / n)),
                   std::uint8_t(std::lround(b / n))});
  }
  return out;
}

// `palette` must not be empty. Among equally near entries the lowest index wins.
std::size_t nearest(const std::vector<pc::Rgb>& palette, pc::Rgb c) {
  std::size_t best = 0;
  int bestDistance = distance(palette[0], c);
  for (std::size_t i = 1; i < palette.size(); ++i) {
    const int d = distance(palette[i], c);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// A few rounds of k-means over the histogram, starting from the median cut's colours.
void refine(const std::vector<Bin>& bins, std::vector<pc::Rgb>& palette, bool ega,
            const std::vector<bool>& fixed = {}) {
  // Each round gives every bin to its nearest entry, then moves the entries to the weighted mean
  // of their bins. It ends early once a round changes nothing.
  for (int round = 0; round < 6; ++round) {
    std::vector<std::array<double, 4>> sums(palette.size(), {0, 0, 0, 0});
    for (const Bin& bin : bins) {
      auto& s = sums[nearest(palette, bin.colour)];
      const double w = double(bin.count);
      s[0] += w * bin.colour.r;
      s[1] += w * bin.colour.g;
      s[2] += w * bin.colour.b;
      s[3] += w;
    }
    bool moved = false;
    for (std::size_t i = 0; i < palette.size(); ++i) {
      // An entry that drew no bins keeps its colour, which also avoids dividing by zero. A fixed
      // entry still draws bins away from the others but does not move; with `fixed` left empty,
      // all entries may move.
      if (sums[i][3] == 0 || (i < fixed.size() && fixed[i])) continue;
      pc::Rgb c{std::uint8_t(std::lround(sums[i][0] / sums[i][3])),
                std::uint8_t(std::lround(sums[i][1] / sums[i][3])),
                std::uint8_t(std::lround(sums[i][2] / sums[i][3]))};
      // Snapped before the comparison, so a mean that falls back to the same EGA colour does not
      // count as a move.
      if (ega) c = NearestEgaColour(c);
      if (!(c == palette[i])) moved = true;
      palette[i] = c;
    }
    if (!moved) break;
  }
}

std::vector<pc::Rgb> choosePalette(const imaging::Image& image, bool ega) {
  const std::vector<Bin> bins = histogram(image, ega);
  std::vector<pc::Rgb> palette;
  // No more colours than entries: each is kept exactly, and the palette may be shorter than 16.
  if (bins.size() <= std::size_t(kColours)) {
    for (const Bin& b : bins) palette.push_back(b.colour);
    return palette;
  }
  palette = medianCut(bins, kColours);
  // The means of the boxes can lie between the EGA levels.
  if (ega) {
    for (pc::Rgb& c : palette) c = NearestEgaColour(c);
  }
  refine(bins, palette, ega);
  // Snapping can make two entries equal: fill the freed places with the most common
  // colours not in the palette yet.
  std::vector<pc::Rgb> unique;
  for (pc::Rgb c : palette) {
    if (std::find(unique.begin(), unique.end(), c) == unique.end()) unique.push_back(c);
  }
  if (unique.size() < std::size_t(kColours)) {
    // The stable sort leaves equally common colours in the histogram's fixed order. There are more
    // than 16 different bins here, so the filling always reaches 16.
    std::vector<Bin> byCount = bins;
    std::stable_sort(byCount.begin(), byCount.end(),
                     [](const Bin& a, const Bin& b) { return a.count > b.count; });
    for (const Bin& b : byCount) {
      if (unique.size() >= std::size_t(kColours)) break;
      if (std::find(unique.begin(), unique.end(), b.colour) == unique.end()) {
        unique.push_back(b.colour);
      }
    }
  }
  return unique;
}

double luminance(pc::Rgb c) {
  return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// Colours of equal luminance are ordered by their packed value, so the result does not depend on
// the order they came in.
void sortDarkToLight(std::vector<pc::Rgb>& palette) {
  std::sort(palette.begin(), palette.end(), [](pc::Rgb a, pc::Rgb b) {
    const double la = luminance(a), lb = luminance(b);
    return la != lb ? la < lb : packed(a) < packed(b);
  });
}

// Declared ahead because Quantise and the functions after it call it before its definition below.
IndexedImage mapToPalette(const imaging::Image& image, const std::vector<pc::Rgb>& palette,
                          bool dither);

}  // namespace

// Rounds to the nearest multiple of 85: 42 gives 0, 43 gives 85, 127 gives 85, 128 gives 170 and
// 255 stays 255.
pc::Rgb NearestEgaColour(pc::Rgb colour) {
  auto level = [](std::uint8_t v) { return std::uint8_t((v + 42) / 85 * 85); };
  return {level(colour.r), level(colour.g), level(colour.b)};
}

// A picture without pixels gets an empty palette, which mapToPalette returns as 16 black entries.
IndexedImage Quantise(const imaging::Image& image, const QuantiseOptions& options) {
  const bool ega = options.palette == PaletteChoice::Ega;
  std::vector<pc::Rgb> palette =
      image.pixels.empty() ? std::vector<pc::Rgb>{} : choosePalette(image, ega);
  sortDarkToLight(palette);
  return mapToPalette(image, palette, options.dither);
}

// All pictures are counted into one histogram, so a colour weighs by its pixels across all of them
// and a large picture counts for more than a small one.
std::array<pc::Rgb, 16> SharedPalette(const std::vector<const imaging::Image*>& images,
                                      PaletteChoice choice) {
  const bool ega = choice == PaletteChoice::Ega;
  std::unordered_map<std::uint32_t, std::uint64_t> counts;
  for (const imaging::Image* image : images)
    for (pc::Rgb p : image->pixels) ++counts[packed(ega ? NearestEgaColour(p) : p)];
  // The kept entries take no part in the choice: their colours are there already.
  std::vector<Bin> bins;
  for (auto [v, n] : counts) {
    const pc::Rgb c = unpacked(v);
    bool kept = false;
    for (const KeptEntry& k : kKeptEntries) kept = kept || c == k.colour;
    if (!kept) bins.push_back({c, n});
  }
  std::sort(bins.begin(), bins.end(),
            [](const Bin& a, const Bin& b) { return packed(a.colour) < packed(b.colour); });
  const int freeEntries = kColours - int(kKeptEntries.size());
  std::vector<pc::Rgb> chosen;
  if (bins.size() <= std::size_t(freeEntries)) {
    for (const Bin& b : bins) chosen.push_back(b.colour);
  } else {
    chosen = medianCut(bins, freeEntries);
    if (ega)
      for (pc::Rgb& c : chosen) c = NearestEgaColour(c);
    // Refine the free colours with the kept ones in place, so a pixel near a kept colour
    // goes to it rather than pulling a free colour over.
    std::vector<pc::Rgb> all = chosen;
    // Runs parallel to `all`. The kept colours are appended after the chosen ones, so the free
    // colours can be taken back from the front once refined.
    std::vector<bool> fixed(all.size(), false);
    for (const KeptEntry& k : kKeptEntries) all.push_back(k.colour), fixed.push_back(true);
    refine(bins, all, ega, fixed);
    chosen.assign(all.begin(), all.begin() + long(chosen.size()));
  }
  sortDarkToLight(chosen);
  // The free entries are filled from the darkest on, around the kept ones; unused ones stay
  // black.
  std::array<pc::Rgb, 16> palette{};
  // Advances only when a free entry is filled, so the kept entries interrupt the dark-to-light
  // order without using up a colour.
  std::size_t next = 0;
  for (int entry = 0; entry < kColours; ++entry) {
    const KeptEntry* kept = nullptr;
    for (const KeptEntry& k : kKeptEntries)
      if (k.entry == entry) kept = &k;
    if (kept)
      palette[std::size_t(entry)] = kept->colour;
    else if (next < chosen.size())
      palette[std::size_t(entry)] = chosen[next++];
  }
  return palette;
}

// All 16 entries take part in the search, unused black ones included; of equal colours the lowest
// index is used.
IndexedImage MapToPalette(const imaging::Image& image, const std::array<pc::Rgb, 16>& palette,
                          bool dither) {
  return mapToPalette(image, std::vector<pc::Rgb>(palette.begin(), palette.end()), dither);
}

// `colours` may hold at most 16 entries, the size of the picture's palette array.
IndexedImage MapToColours(const imaging::Image& image, const std::vector<pc::Rgb>& colours,
                          bool dither) {
  return mapToPalette(image, colours, dither);
}

int ColourDistance(pc::Rgb a, pc::Rgb b) {
  return distance(a, b);
}

namespace {

IndexedImage mapToPalette(const imaging::Image& image, const std::vector<pc::Rgb>& palette,
                          bool dither) {
  IndexedImage out;
  out.width = image.width;
  out.height = image.height;
  // The new indices are zero, so with an empty palette every pixel is returned as index 0.
  out.pixels.resize(image.pixels.size());
  for (std::size_t i = 0; i < palette.size(); ++i) out.palette[i] = palette[i];
  if (palette.empty()) return out;

  if (!dither) {
    // Without dithering equal colours always get equal indices, so the palette is searched once
    // for each different colour.
    std::unordered_map<std::uint32_t, std::uint8_t> cache;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      const pc::Rgb p = image.pixels[i];
      auto [it, fresh] = cache.try_emplace(packed(p), 0);
      if (fresh) it->second = std::uint8_t(nearest(palette, p));
      out.pixels[i] = it->second;
    }
    return out;
  }

  // Floyd-Steinberg: each pixel's error goes 7/16 right, 3/16 down-left, 5/16 down and
  // 1/16 down-right.
  const int w = image.width;
  // Column x has its error at x + 1. The spare cell at each end takes what spills over the left
  // and right edges, so the spreading needs no edge tests; that share is never read.
  std::vector<std::array<float, 3>> current(std::size_t(w) + 2), below(std::size_t(w) + 2);
  for (int y = 0; y < image.height; ++y) {
    // What the last row left in `below` becomes this row's error, and the other buffer must be
    // cleared before it collects the next row's. For the first row both are zero.
    std::swap(current, below);
    std::fill(below.begin(), below.end(), std::array<float, 3>{0, 0, 0});
    for (int x = 0; x < w; ++x) {
      const std::size_t at = std::size_t(y) * std::size_t(w) + std::size_t(x);
      const pc::Rgb p = image.pixels[at];
      const auto& e = current[std::size_t(x) + 1];
      // Clamped only for the search. The error below is taken from the unclamped sum: 250 with an
      // error of 10 looks for 255, and if it gets 255, passes on 5.
      auto clampByte = [](float v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
      const pc::Rgb wantedColour{clampByte(p.r + e[0]), clampByte(p.g + e[1]),
                                 clampByte(p.b + e[2])};
      const std::size_t index = nearest(palette, wantedColour);
      out.pixels[at] = std::uint8_t(index);
      const pc::Rgb got = palette[index];
      const float err[3] = {float(p.r) + e[0] - got.r, float(p.g) + e[1] - got.g,
                            float(p.b) + e[2] - got.b};
      // An error of 16 is shared out as 7, 3, 5 and 1, so nothing is lost inside the picture. The
      // first share goes into the current row and is read by the very next pixel.
      for (int c = 0; c < 3; ++c) {
        current[std::size_t(x) + 2][std::size_t(c)] += err[c] * 7 / 16;
        below[std::size_t(x)][std::size_t(c)] += err[c] * 3 / 16;
        below[std::size_t(x) + 1][std::size_t(c)] += err[c] * 5 / 16;
        below[std::size_t(x) + 2][std::size_t(c)] += err[c] * 1 / 16;
      }
    }
  }
  return out;
}

}  // namespace

}  // namespace pcllib
