// DrawPcxPicture against the plain drawer of support/pcx_oracle.h, on generated pictures: odd
// widths and widths ending inside a byte, padding past the width, runs of one to hundreds of
// bytes going on across line ends, runs of none, data cut short anywhere, one plane (CGA) and
// four, odd positions clipped at every edge and pages past the first, drawn over memory full
// of noise. Each case must give the plain drawer's status and leave every byte of the mode's
// memory as the plain drawer leaves it.
//
// The cases come from one seed: DV_KIT_ORACLE_SEED when set, else a fixed one, so every run
// draws the same pictures. A failure names the seed and the case, and the case's parameters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "kit_stage.h"
#include "support/pcx_oracle.h"

namespace {

using kittest::Bytes;

constexpr int kCases = 12000;
constexpr std::uint64_t kDefaultSeed = 20270102;

std::uint64_t Seed() {
  const char* v = std::getenv("DV_KIT_ORACLE_SEED");
  return v && *v ? std::strtoull(v, nullptr, 10) : kDefaultSeed;
}

class Random {
 public:
  Random(std::uint64_t seed, std::uint64_t index) {
    std::seed_seq sequence{std::uint32_t(seed), std::uint32_t(seed >> 32), std::uint32_t(index)};
    engine_.seed(sequence);
  }
  long long between(long long low, long long high) {
    return std::uniform_int_distribution<long long>(low, high)(engine_);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
  int pick(std::initializer_list<int> values) {
    return values.begin()[between(0, (long long)values.size() - 1)];
  }
  std::uint8_t byte() { return std::uint8_t(between(0, 255)); }

 private:
  std::mt19937_64 engine_;
};

// What a case exercises, counted over all cases so that a generator gone wrong shows.
struct Traits {
  bool masked = false;          // the width ends inside the last byte drawn
  bool padded = false;          // lines hold bytes past the width
  bool runAcrossLines = false;  // a run's bytes fall in two lines or more
  bool longRun = false;         // a stretch of one value of a hundred bytes or more
  bool noneRuns = false;        // runs of none among the codes
  bool cut = false;             // the data ends before the picture's last row
  bool longLine = false;        // lines longer than the kit's pieces of 320 bytes
  // Part of the picture lies over the screen's left, right, top or bottom edge.
  bool left = false, right = false, top = false, bottom = false;
};

struct Case {
  int display = 7;
  int bitsPerPixel = 1;
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  int headerPlanes = 4;
  int lineBytes = 0;
  int x = 0, y = 0, page = 0;
  std::size_t encodedBytes = 0;  // image data as encoded, before any cut
  long long cutAt = -1;          // the picture's bytes kept, when it is cut short
  Bytes picture;
  Traits traits;

  std::string describe() const {
    std::ostringstream s;
    s << "display " << display << ", window (" << xMin << ", " << yMin << ") to (" << xMax << ", "
      << yMax << "), " << bitsPerPixel << " bits a pixel, " << lineBytes << " bytes a line, "
      << headerPlanes << " planes in the header, at (" << x << ", " << y << ") page " << page
      << ", " << encodedBytes << " bytes of image data";
    if (cutAt >= 0) s << ", cut to " << cutAt << " bytes of picture";
    if (!picture.empty() && picture[0] != 0x0A) s << ", first byte " << int(picture[0]);
    return s.str();
  }
};

void PutWord(Bytes& b, std::size_t at, int v) {
  b[at] = std::uint8_t(v & 0xFF);
  b[at + 1] = std::uint8_t((v >> 8) & 0xFF);
}

// `total` decoded bytes: stretches of one value, one byte to hundreds long, a third of their
// values of C0h and up (bytes that must be stored as runs).
Bytes DecodedBytes(Random& r, std::size_t total, Traits& traits) {
  Bytes out;
  out.reserve(total);
  while (out.size() < total) {
    std::size_t n = 1;
    switch (r.between(0, 9)) {
      case 0:
      case 1:
      case 2:
      case 3:
        break;
      case 4:
      case 5:
        n = std::size_t(r.between(2, 8));
        break;
      case 6:
      case 7:
        n = std::size_t(r.between(9, 70));
        break;
      case 8:
        n = std::size_t(r.between(60, 130));
        break;
      default:
        n = r.chance(0.3) ? std::size_t(r.between(100, 500)) : 1;
    }
    n = std::min(n, total - out.size());
    if (n >= 100) traits.longRun = true;
    const std::uint8_t v = r.chance(0.3) ? std::uint8_t(r.between(0xC0, 0xFF)) : r.byte();
    out.insert(out.end(), n, v);
  }
  return out;
}

// `decoded` as run-length codes, paying no heed to where lines end: runs of up to 63, shorter
// runs where a longer one would do, bytes below C0h as themselves or as runs of one, and, with
// `noneChance`, runs of none here and there.
Bytes Encode(Random& r, const Bytes& decoded, std::size_t lineBytes, double noneChance,
             Traits& traits) {
  Bytes out;
  for (std::size_t i = 0; i < decoded.size();) {
    if (noneChance > 0 && r.chance(noneChance)) {
      out.insert(out.end(), {0xC0, r.byte()});
      traits.noneRuns = true;
    }
    const std::uint8_t v = decoded[i];
    std::size_t same = 1;
    while (same < 63 && i + same < decoded.size() && decoded[i + same] == v) ++same;
    if (v < 0xC0 && (same == 1 ? r.chance(0.85) : r.chance(0.1))) {
      out.push_back(v);
      ++i;
      continue;
    }
    const std::size_t n = r.chance(0.75) ? same : std::size_t(r.between(1, (long long)same));
    out.insert(out.end(), {std::uint8_t(0xC0 | n), v});
    if (lineBytes > 0 && i / lineBytes != (i + n - 1) / lineBytes) traits.runAcrossLines = true;
    i += n;
  }
  return out;
}

// Where a picture `size` long goes on a screen `extent` long: over its near edge, over its far
// edge, at one of `extremes`, anywhere about the screen, or inside it.
int Place(Random& r, long long size, long long extent, std::initializer_list<int> extremes) {
  switch (r.between(0, 9)) {
    case 0:
      return int(r.between(-size - 8, 8));
    case 1:
      return int(r.between(extent - size - 8, extent + 8));
    case 2:
      return r.pick(extremes);
    case 3:
      return int(r.between(-50, extent + 50));
    default:
      return int(r.between(0, std::max(0LL, extent - size)));
  }
}

Case Generate(Random& r) {
  Case c;
  c.display = r.pick({7, 7, 5, 0});
  const kit::DisplayType& d = *kit::FindDisplay(c.display);
  const bool cga = d.memory == kit::Memory::Cga;
  c.bitsPerPixel = r.chance(0.9) ? (cga ? 2 : 1) : r.pick({0, 1, 2, 3, 4, 8, 255});

  long long width = 0;
  switch (r.between(0, 19)) {
    case 0:
      width = r.between(-20, 0);  // no pixels, or the window's right before its left
      break;
    case 1:
    case 2:
      width = r.between(640, 3200);  // lines of hundreds of bytes
      break;
    case 3:
    case 4:
    case 5:
    case 6:
      width = r.between(1, 17);
      break;
    default:
      width = r.between(1, 700);
  }
  c.xMin = width <= 0 || r.chance(0.2) ? int(r.between(20, 2000)) : 0;
  c.xMax = c.xMin + int(width) - 1;
  const long long bits = std::max(width, 0LL) * c.bitsPerPixel;
  const long long widthBytes = cga ? (std::max(width, 0LL) * 2 + 7) / 8 : (bits + 7) / 8;
  long long lineBytes = widthBytes;
  switch (r.between(0, 9)) {
    case 0:
      lineBytes = r.between(0, widthBytes);  // no more than the width takes
      break;
    case 1:
      lineBytes = widthBytes + r.between(2, 40);
      break;
    case 2:
    case 3:
      lineBytes = widthBytes + 1;
      break;
    case 4:
      lineBytes = widthBytes + widthBytes % 2;  // even, as most writers make them
      break;
    default:
      break;
  }
  c.lineBytes = int(std::min(lineBytes, 65535LL));
  c.traits.padded = c.lineBytes > widthBytes;
  c.traits.masked = !cga && bits % 8 != 0 && c.lineBytes >= widthBytes;
  c.traits.longLine = std::min<long long>(cga ? c.lineBytes : widthBytes, c.lineBytes) > 320;

  long long height = 0;
  switch (r.between(0, 19)) {
    case 0:
      height = r.between(-5, 0);
      break;
    case 1:
    case 2:
      height = r.between(100, 600);
      break;
    default:
      height = r.between(1, 40);
  }
  // At most 96 KiB of decoded bytes.
  const long long rowBytes = (long long)d.planes * c.lineBytes;
  if (height > 0 && rowBytes > 0) height = std::min(height, std::max(1LL, 98304 / rowBytes));
  c.yMin = height <= 0 || r.chance(0.2) ? int(r.between(10, 3000)) : 0;
  c.yMax = c.yMin + int(height) - 1;
  c.headerPlanes = r.pick({4, 4, 1, 3});

  const long long w = std::max(width, 0LL), h = std::max(height, 0LL);
  c.x = Place(r, w, d.width, {-32768, 32767, -1, -9, 639, 319});
  c.y = Place(r, h, d.height, {-32768, 32767, -1});
  c.page = r.chance(0.9) ? 0 : r.pick({1, -1, 2, 7});
  c.traits.left = c.x < 0;
  c.traits.right = c.x + w > d.width;
  c.traits.top = c.y < 0;
  c.traits.bottom = c.y + h > d.height;

  // The image data of every row the kit decodes (those from the screen's last on are not), and
  // at times a few bytes more.
  const long long rows = std::max(0LL, std::min<long long>(h, d.height - (long long)c.y));
  const std::size_t total = std::size_t(rows * rowBytes + (r.chance(0.2) ? r.between(1, 100) : 0));
  const Bytes decoded = DecodedBytes(r, total, c.traits);
  const Bytes data =
      Encode(r, decoded, std::size_t(c.lineBytes), r.chance(0.15) ? 0.05 : 0.0, c.traits);
  c.encodedBytes = data.size();

  c.picture.assign(128, 0);
  c.picture[0] = 0x0A;
  c.picture[1] = 5;
  c.picture[2] = 1;
  c.picture[3] = std::uint8_t(c.bitsPerPixel);
  PutWord(c.picture, 4, c.xMin);
  PutWord(c.picture, 6, c.yMin);
  PutWord(c.picture, 8, c.xMax);
  PutWord(c.picture, 10, c.yMax);
  for (std::size_t at = 16; at < 64; ++at) c.picture[at] = r.byte();  // the palette
  c.picture[65] = std::uint8_t(c.headerPlanes);
  PutWord(c.picture, 66, c.lineBytes);
  c.picture.insert(c.picture.end(), data.begin(), data.end());
  if (r.chance(0.1))
    for (long long n = r.between(1, 40); n > 0; --n) c.picture.push_back(r.byte());

  if (r.chance(0.3)) {
    const long long size = (long long)c.picture.size();
    c.cutAt = r.chance(0.05) ? r.between(0, 128) : r.between(128, size);
    c.picture.resize(std::size_t(c.cutAt));
    c.traits.cut = c.cutAt < 128 + (long long)data.size();
  }
  if (!c.picture.empty() && r.chance(0.015)) c.picture[0] = r.pick({0x00, 0x0B, 0xFF, 0x70});
  return c;
}

// The first difference between the kit's memory and the plain drawer's, and how many bytes
// differ; empty when none does.
std::string Difference(const kit::DisplayType& d, const dvtest::VideoMemory& kit,
                       const dvtest::VideoMemory& plain) {
  const bool cga = d.memory == kit::Memory::Cga;
  std::ostringstream s;
  for (int plane = 0; plane < (cga ? 1 : 4); ++plane) {
    const auto& got = cga ? kit.cga : kit.planes[std::size_t(plane)];
    const auto& want = cga ? plain.cga : plain.planes[std::size_t(plane)];
    if (got == want) continue;
    std::size_t first = 0, differing = 0;
    for (std::size_t at = got.size(); at-- > 0;)
      if (got[at] != want[at]) {
        first = at;
        ++differing;
      }
    s << (cga ? "CGA memory" : "plane " + std::to_string(plane)) << ": " << differing
      << " bytes differ, the first at offset " << first << ": the kit left " << int(got[first])
      << ", the plain drawer " << int(want[first]) << "; ";
  }
  return s.str();
}

TEST(DrawPcxPicture, DrawsGeneratedPicturesAsThePlainDrawerDoes) {
  const std::uint64_t seed = Seed();
  // One stage for each display drawn on, each in its display's mode all along.
  std::map<int, std::unique_ptr<kittest::KitStage>> stages;
  for (int code : {7, 5, 0}) {
    auto& st = stages[code];
    st = std::make_unique<kittest::KitStage>(pc::AdapterKind::Vga);
    st->display(code);
    ASSERT_EQ(st->video().mode(), kit::FindDisplay(code)->videoMode);
  }
  // Noise for the memory under the pictures, each case from a place of its own in it.
  Random noiseSource(seed, ~0ull);
  Bytes noise(5 * pc::VideoAdapter::kPlaneSize);
  for (auto& b : noise) b = noiseSource.byte();

  dvtest::VideoMemory before, plain, drawn;
  std::map<std::string, int> seen;
  int failures = 0;
  for (int index = 0; index < kCases && failures < 5; ++index) {
    Random r(seed, std::uint64_t(index));
    const Case c = Generate(r);
    const kit::DisplayType& d = *kit::FindDisplay(c.display);
    kittest::KitStage& st = *stages[c.display];

    const std::size_t from = std::size_t(r.between(0, pc::VideoAdapter::kPlaneSize));
    if (d.memory == kit::Memory::Cga) {
      for (std::size_t at = 0; at < before.cga.size(); ++at) {
        before.cga[at] = noise[from + at];
        st.video().writeCga(at, before.cga[at]);
      }
    } else {
      for (int plane = 0; plane < 4; ++plane) {
        auto& bytes = before.planes[std::size_t(plane)];
        const auto start = noise.begin() + std::ptrdiff_t(from + std::size_t(plane) * 16411);
        std::copy(start, start + std::ptrdiff_t(bytes.size()), bytes.begin());
        st.video().writePlaneSpan(plane, 0, bytes.data(), bytes.size());
      }
    }
    plain = before;
    const std::int16_t want = dvtest::DrawPcxPlainly(d, c.picture, c.x, c.y, c.page, plain);
    const std::int16_t got = kit::DrawPcxPicture(st.kit, c.picture, c.x, c.y, c.page);
    dvtest::ReadVideoMemory(st.video(), d, drawn);
    const std::string difference = Difference(d, drawn, plain);
    if (got != want || !difference.empty()) {
      ++failures;
      ADD_FAILURE() << "seed " << seed << ", case " << index << ": " << c.describe()
                    << "\n  status " << got << " from the kit, " << want
                    << " from the plain drawer\n  " << difference;
    }

    const Traits& t = c.traits;
    for (const auto& [name, has] :
         std::initializer_list<std::pair<const char*, bool>>{{"masked last byte", t.masked},
                                                             {"padding", t.padded},
                                                             {"run across lines", t.runAcrossLines},
                                                             {"stretch of 100 or more", t.longRun},
                                                             {"runs of none", t.noneRuns},
                                                             {"cut short", t.cut},
                                                             {"lines over 320 bytes", t.longLine},
                                                             {"over the left edge", t.left},
                                                             {"over the right edge", t.right},
                                                             {"over the top edge", t.top},
                                                             {"over the bottom edge", t.bottom},
                                                             {"page past the first", c.page > 0}})
      if (has) ++seen[name];
    ++seen["display " + std::to_string(c.display)];
    ++seen["status " + std::to_string(want)];
  }
  EXPECT_EQ(failures, 0) << "seed " << seed << " (DV_KIT_ORACLE_SEED chooses another)";
  // Every kind of case came up often enough to count.
  for (const char* kind :
       {"masked last byte", "padding", "run across lines", "stretch of 100 or more", "runs of none",
        "cut short", "lines over 320 bytes", "over the left edge", "over the right edge",
        "over the top edge", "over the bottom edge", "page past the first", "display 0",
        "display 5", "display 7", "status 0", "status -3", "status -5"})
    EXPECT_GE(seen[kind], 20) << kind;
  std::ostringstream summary;
  for (const auto& [kind, count] : seen) summary << kind << ": " << count << "; ";
  RecordProperty("cases", summary.str());
}

}  // namespace
