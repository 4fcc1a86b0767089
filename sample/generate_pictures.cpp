// Draws the sample show's pictures in sixteen EGA colours and writes them as PNG
// files, ready to be turned into PCX pictures with `pcllib convert --palette ega`.
//
//   generate_pictures OUTDIR
//
// Everything is drawn in code: shapes are filled with an edge coverage of 4 x 4 samples per
// pixel, and colour blends (sky gradients, skin, shading) are ordered-dithered between palette
// colours, so every pixel is exactly one of the sixteen colours and the pictures survive the
// conversion unchanged.
//
// The pictures:
//   HEARTFC1..3  208 x 160  the gallery's three hearts
//   DARLV01U..   254 x 367  portraits of Darlivette: the "U" or "S" as the 8th character of
//                           the name puts them at the show's portrait position
//   HILLS1 ..    369 x 254  landscapes: names of 4 to 7 characters go to the landscape
//                           position
//   STAGE        369 x 254  her stage, shown at the landscape position just before a
//                           portrait, which is drawn over its middle: its curtains stay
//                           visible on both sides of her
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "imaging/png.h"

namespace {

namespace fs = std::filesystem;

// ---- Colours -----------------------------------------------------------------------------

// The sixteen colours every picture uses, darkest first. They are 16 of the 64 colours an EGA
// can show, so the pictures look the same in the VGA and the EGA layouts. pcllib orders a
// picture's palette from dark to light, and the show draws its frame's fill in entry 5 and
// its text and outlines in entry 15: with all sixteen colours in every picture, entry 5 is
// always Magenta and entry 15 always White, the colours the frame has before any picture.
enum Colour : std::uint8_t {
  Black,
  Navy,
  Blue,
  Purple,
  Red,
  Magenta,
  Green,
  Brown,
  LightBlue,
  Cyan,
  LightRed,
  LightMagenta,
  LightGreen,
  LightCyan,
  Yellow,
  White
};

constexpr std::array<pc::Rgb, 16> kColours = {{{0, 0, 0},
                                               {0, 0, 85},
                                               {0, 0, 170},
                                               {85, 0, 85},
                                               {170, 0, 0},
                                               {170, 0, 170},
                                               {0, 170, 0},
                                               {170, 85, 0},
                                               {85, 85, 255},
                                               {0, 170, 170},
                                               {255, 85, 85},
                                               {255, 85, 255},
                                               {85, 255, 85},
                                               {85, 255, 255},
                                               {255, 255, 85},
                                               {255, 255, 255}}};

constexpr std::array<const char*, 16> kColourNames = {
    "black",       "navy",       "blue",       "purple", "red",       "magenta",
    "green",       "brown",      "light blue", "cyan",   "light red", "light magenta",
    "light green", "light cyan", "yellow",     "white"};

// The 8 x 8 Bayer matrix: a threshold in (0, 1) for every pixel, spread evenly.
double threshold(int x, int y) {
  static constexpr int kBayer[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
      {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
      {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  return (kBayer[y & 7][x & 7] + 0.5) / 64.0;
}

// A paint gives the colour of a pixel.
using Paint = std::function<std::uint8_t(int x, int y)>;

Paint solid(std::uint8_t c) {
  return [c](int, int) { return c; };
}

// `b` over `a` in the proportion `f` (0: all a, 1: all b), dithered.
std::uint8_t blend(std::uint8_t a, std::uint8_t b, double f, int x, int y) {
  return f > threshold(x, y) ? b : a;
}

// A gradient through evenly spaced colour stops, `t` from 0 (first stop) to 1 (last stop).
std::uint8_t ramp(const std::vector<std::uint8_t>& stops, double t, int x, int y) {
  if (stops.size() == 1) return stops[0];
  t = std::clamp(t, 0.0, 1.0) * double(stops.size() - 1);
  const auto i = std::min(std::size_t(t), stops.size() - 2);
  return blend(stops[i], stops[i + 1], t - double(i), x, y);
}

// Several colours in given shares (summing to 1), dithered.
std::uint8_t mix(std::initializer_list<std::pair<std::uint8_t, double>> shares, int x, int y) {
  const double t = threshold(x, y);
  double sum = 0;
  std::uint8_t last = shares.begin()->first;
  for (const auto& [c, share] : shares) {
    sum += share;
    last = c;
    if (t < sum) return c;
  }
  return last;
}

// ---- Shapes --------------------------------------------------------------------------------

struct Box {
  double x0, y0, x1, y1;
};

// A region: whether a point lies in it, and a box that holds it.
struct Shape {
  std::function<bool(double, double)> inside;
  Box bounds;
};

Shape circle(double cx, double cy, double r) {
  return {[=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; },
          {cx - r, cy - r, cx + r, cy + r}};
}

Shape ellipse(double cx, double cy, double a, double b, double angle = 0) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double reach = std::max(a, b);
  return {[=](double x, double y) {
            const double u = ((x - cx) * c + (y - cy) * s) / a;
            const double v = (-(x - cx) * s + (y - cy) * c) / b;
            return u * u + v * v <= 1;
          },
          {cx - reach, cy - reach, cx + reach, cy + reach}};
}

Shape rect(double x0, double y0, double x1, double y1) {
  return {[=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; },
          {x0, y0, x1, y1}};
}

Shape polygon(std::vector<std::pair<double, double>> points) {
  Box b{1e9, 1e9, -1e9, -1e9};
  for (auto [px, py] : points) {
    b.x0 = std::min(b.x0, px);
    b.y0 = std::min(b.y0, py);
    b.x1 = std::max(b.x1, px);
    b.y1 = std::max(b.y1, py);
  }
  return {[points](double x, double y) {
            bool in = false;
            for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
              const auto [xi, yi] = points[i];
              const auto [xj, yj] = points[j];
              if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
            }
            return in;
          },
          b};
}

double segmentDistance(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = ax + t * dx - x, ey = ay + t * dy - y;
  return std::sqrt(ex * ex + ey * ey);
}

// A line through the points, `width` thick, with round ends.
Shape stroke(std::vector<std::pair<double, double>> points, double width) {
  Box b{1e9, 1e9, -1e9, -1e9};
  for (auto [px, py] : points) {
    b.x0 = std::min(b.x0, px - width);
    b.y0 = std::min(b.y0, py - width);
    b.x1 = std::max(b.x1, px + width);
    b.y1 = std::max(b.y1, py + width);
  }
  const double r = width / 2;
  return {[points, r](double x, double y) {
            for (std::size_t i = 0; i + 1 < points.size(); ++i) {
              if (segmentDistance(x, y, points[i].first, points[i].second, points[i + 1].first,
                                  points[i + 1].second) <= r)
                return true;
            }
            return points.size() == 1 && std::hypot(x - points[0].first, y - points[0].second) <= r;
          },
          b};
}

// Points along a quadratic curve from p0 to p2 pulled towards p1.
std::vector<std::pair<double, double>> curve(std::pair<double, double> p0,
                                             std::pair<double, double> p1,
                                             std::pair<double, double> p2, int steps = 16) {
  std::vector<std::pair<double, double>> out;
  for (int i = 0; i <= steps; ++i) {
    const double t = double(i) / steps, u = 1 - t;
    out.push_back({u * u * p0.first + 2 * u * t * p1.first + t * t * p2.first,
                   u * u * p0.second + 2 * u * t * p1.second + t * t * p2.second});
  }
  return out;
}

// An arc of the ellipse around (cx, cy) from angle a0 to a1 (radians, y downwards).
std::vector<std::pair<double, double>> arc(double cx, double cy, double rx, double ry, double a0,
                                           double a1, int steps = 20) {
  std::vector<std::pair<double, double>> out;
  for (int i = 0; i <= steps; ++i) {
    const double a = a0 + (a1 - a0) * i / steps;
    out.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return out;
}

Shape unite(Shape a, Shape b) {
  return {[a, b](double x, double y) { return a.inside(x, y) || b.inside(x, y); },
          {std::min(a.bounds.x0, b.bounds.x0), std::min(a.bounds.y0, b.bounds.y0),
           std::max(a.bounds.x1, b.bounds.x1), std::max(a.bounds.y1, b.bounds.y1)}};
}

Shape subtract(Shape a, Shape b) {
  return {[a, b](double x, double y) { return a.inside(x, y) && !b.inside(x, y); }, a.bounds};
}

Shape intersect(Shape a, Shape b) {
  return {[a, b](double x, double y) { return a.inside(x, y) && b.inside(x, y); }, a.bounds};
}

// The classic heart curve, (u^2 + v^2 - 1)^3 <= u^2 v^3, centred at (cx, cy), `size` across.
Shape heart(double cx, double cy, double size) {
  const double s = size / 2.3;
  return {[=](double x, double y) {
            const double u = (x - cx) / s, v = -(y - cy) / s + 0.1;
            const double q = u * u + v * v - 1;
            return q * q * q - u * u * v * v * v <= 0;
          },
          {cx - 1.2 * s, cy - 1.3 * s, cx + 1.2 * s, cy + 1.2 * s}};
}

// ---- The canvas ----------------------------------------------------------------------------

class Canvas {
 public:
  Canvas(int width, int height) : w_(width), h_(height), px_(std::size_t(width * height), 0) {}
  int width() const { return w_; }
  int height() const { return h_; }

  void set(int x, int y, std::uint8_t c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[std::size_t(y * w_ + x)] = c;
  }
  std::uint8_t at(int x, int y) const {
    return x >= 0 && y >= 0 && x < w_ && y < h_ ? px_[std::size_t(y * w_ + x)] : 0;
  }

  // Paints every pixel.
  void fill(const Paint& paint) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) set(x, y, paint(x, y));
  }

  // Paints the pixels the shape covers; a pixel on its edge is painted when its covered share
  // passes the pixel's dither threshold, which softens the edge.
  void fill(const Shape& shape, const Paint& paint) {
    const int x0 = std::max(0, int(std::floor(shape.bounds.x0)) - 1);
    const int y0 = std::max(0, int(std::floor(shape.bounds.y0)) - 1);
    const int x1 = std::min(w_ - 1, int(std::ceil(shape.bounds.x1)) + 1);
    const int y1 = std::min(h_ - 1, int(std::ceil(shape.bounds.y1)) + 1);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            if (shape.inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)) ++hits;
        if (hits == 0) continue;
        if (hits == 16 || hits / 16.0 > threshold(x, y)) set(x, y, paint(x, y));
      }
    }
  }
  void fill(const Shape& shape, std::uint8_t c) { fill(shape, solid(c)); }

  imaging::Image image() const {
    imaging::Image out;
    out.width = w_;
    out.height = h_;
    out.pixels.reserve(px_.size());
    for (std::uint8_t c : px_) out.pixels.push_back(kColours[c]);
    return out;
  }

 private:
  int w_, h_;
  std::vector<std::uint8_t> px_;
};

// A small deterministic random generator, so every build draws the same pictures.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed ? seed : 1) {}
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return double(state_) / 4294967296.0;
  }

 private:
  std::uint32_t state_;
};

// A four-pointed sparkle.
void sparkle(Canvas& c, double x, double y, double size, std::uint8_t colour) {
  c.fill(polygon({{x, y - size},
                  {x + size * 0.22, y - size * 0.22},
                  {x + size, y},
                  {x + size * 0.22, y + size * 0.22},
                  {x, y + size},
                  {x - size * 0.22, y + size * 0.22},
                  {x - size, y},
                  {x - size * 0.22, y - size * 0.22}}),
         colour);
}

// ---- The gallery's hearts ------------------------------------------------------------------

enum class HeartMood { Happy, Dreamy, Playful };

Canvas drawHeart(std::vector<std::uint8_t> shades, HeartMood mood) {
  // The gallery draws its three pictures 144 pixels apart from right to left, each over the
  // left part of the one before, and centres each name about 132 pixels right of its picture's left
  // edge: so the heart stands in the right part of a wide picture, above its name, and the
  // left 64 pixels hold only background.
  Canvas c(208, 160);
  const double cx = 132, cy = 96, size = 112;
  // The picture area of the show's frame is colour 5: the hearts float on it.
  c.fill(solid(Magenta));
  // Confetti and sparkles around the heart, in every colour of the palette.
  Random rnd(std::uint32_t(shades[1]) * 977u + 13u);
  static constexpr std::array<std::uint8_t, 12> kConfetti = {
      Yellow, LightCyan, LightGreen, LightBlue, Cyan,  Green,
      Brown,  Blue,      Navy,       Red,       White, LightRed};
  std::size_t placed = 0;
  for (int tries = 0; tries < 400 && placed < 2 * kConfetti.size(); ++tries) {
    const double x = 72 + rnd.next() * 130, y = 6 + rnd.next() * 148;
    if (std::hypot(x - cx, (y - cy) * 1.1) < 68) continue;
    const double a = rnd.next() * M_PI, len = 3.5, wid = 1.6;
    const double dx = std::cos(a), dy = std::sin(a);
    c.fill(polygon({{x - dx * len - dy * wid, y - dy * len + dx * wid},
                    {x + dx * len - dy * wid, y + dy * len + dx * wid},
                    {x + dx * len + dy * wid, y + dy * len - dx * wid},
                    {x - dx * len + dy * wid, y - dy * len - dx * wid}}),
           kConfetti[placed % kConfetti.size()]);
    ++placed;
  }
  sparkle(c, 82, 22, 6, LightMagenta);
  sparkle(c, 194, 146, 5, LightMagenta);

  c.fill(heart(cx + 3, cy + 4, size), solid(Purple));  // a soft drop shadow
  c.fill(heart(cx, cy, size + 6), solid(Black));       // the outline
  c.fill(heart(cx, cy, size), [&](int x, int y) {
    // Lit from the upper left.
    const double t = ((x - cx) * 0.6 + (y - cy) * 0.8) / 70 + 0.5;
    return ramp(shades, t, x, y);
  });
  c.fill(ellipse(cx - 26, cy - 26, 14, 8, -0.6),
         [&](int x, int y) { return blend(shades[0], White, 0.7, x, y); });
  c.fill(ellipse(cx - 30, cy - 29, 5, 3, -0.6), White);

  const double eyeY = cy - 6, eyeL = cx - 17, eyeR = cx + 17;
  auto openEye = [&](double ex) {
    c.fill(ellipse(ex, eyeY, 6.5, 9), Black);
    c.fill(circle(ex - 2, eyeY - 3.5, 2.4), White);
  };
  auto closedEye = [&](double ex, bool up) {
    c.fill(stroke(up ? arc(ex, eyeY + 3, 7, 6, M_PI * 1.1, M_PI * 1.9)
                     : arc(ex, eyeY - 2, 7, 5, M_PI * 0.1, M_PI * 0.9),
                  2.6),
           Black);
  };
  switch (mood) {
    case HeartMood::Happy:
      openEye(eyeL);
      openEye(eyeR);
      c.fill(intersect(ellipse(cx, cy + 12, 15, 13), rect(0, cy + 12, 200, 200)), Black);
      c.fill(intersect(ellipse(cx, cy + 21, 8, 5), ellipse(cx, cy + 12, 14, 12)), LightRed);
      break;
    case HeartMood::Dreamy:
      closedEye(eyeL, false);
      closedEye(eyeR, false);
      c.fill(stroke(arc(cx, cy + 8, 9, 7, M_PI * 0.15, M_PI * 0.85), 2.6), Black);
      break;
    case HeartMood::Playful:
      openEye(eyeL);
      closedEye(eyeR, true);
      c.fill(stroke(arc(cx, cy + 6, 15, 11, M_PI * 0.1, M_PI * 0.9), 2.8), Black);
      c.fill(ellipse(cx + 5, cy + 19, 5, 6), LightRed);
      c.fill(stroke({{cx + 5, cy + 15}, {cx + 5, cy + 21}}, 1.2), Red);
      break;
  }
  // Rosy cheeks.
  for (double ex : {eyeL - 7, eyeR + 7})
    c.fill(ellipse(ex, eyeY + 14, 7, 4),
           [&](int x, int y) { return blend(shades[1], LightMagenta, 0.6, x, y); });
  return c;
}

// ---- Darlivette's portraits ----------------------------------------------------------------

enum class Eyes { Open, Closed, Wink, LookingUp };
enum class Mouth { Smile, Open, Laugh, Soft };

struct PortraitLook {
  Eyes eyes = Eyes::Open;
  Mouth mouth = Mouth::Smile;
  bool night = false;  // a starry evening behind her
  bool notes = false;  // music around her
  bool flower = true;  // a flower in her hair
};

// Her skin: peach, from white, light red and yellow; `shade` darkens it towards the edges.
std::uint8_t skin(double shade, int x, int y) {
  shade = std::clamp(shade, 0.0, 1.0);
  return mix({{White, 0.42 - 0.3 * shade},
              {LightRed, 0.38 + 0.15 * shade},
              {Yellow, 0.2},
              {Brown, 0.15 * shade}},
             x, y);
}

Canvas drawPortrait(const PortraitLook& look) {
  Canvas c(254, 367);
  const double cx = 127;

  // Background: a soft sky, or an evening with stars.
  if (look.night) {
    c.fill([&](int x, int y) {
      return ramp({Black, Navy, Blue, Purple, Magenta}, y / 367.0, x, y);
    });
    Random rnd(7);
    for (int i = 0; i < 45; ++i) {
      const int x = int(rnd.next() * 254), y = int(rnd.next() * 230);
      const double kind = rnd.next();
      c.set(x, y, kind < 0.3 ? Yellow : kind < 0.5 ? LightCyan : White);
      if (rnd.next() < 0.15) sparkle(c, x, y, 4, White);
    }
    c.fill(subtract(circle(210, 48, 18), circle(218, 42, 16)), Yellow);
  } else {
    c.fill([&](int x, int y) {
      const double glow = std::hypot(x - cx, (y - 150) * 0.8) / 200;
      return ramp({White, LightCyan, LightCyan, LightBlue}, glow, x, y);
    });
    for (auto [x, y, s] : std::vector<std::array<double, 3>>{
             {28, 40, 7}, {226, 70, 6}, {40, 250, 5}, {214, 232, 8}, {22, 150, 4}})
      sparkle(c, x, y, s, White);
  }

  // Hair behind the head and down to the shoulders: auburn, with darker strands that sway a
  // little and a band of sheen around the crown.
  const Paint hair = [cx](int x, int y) {
    const double sway = x * 0.21 + std::sin(y * 0.025) * 1.6;
    const double strand = 0.5 + 0.5 * std::sin(sway + std::sin(x * 0.07) * 2);
    const double r = std::hypot((x - cx) / 80.0, (y - 146) / 92.0);
    const double sheen = y < 150 ? std::max(0.0, 1 - std::abs(r - 0.74) / 0.07) *
                                       (0.35 + 0.65 * std::max(0.0, std::sin(x * 0.45)))
                                 : 0;
    if (sheen > 0.2) return blend(blend(Brown, Red, 0.2, x, y), LightRed, sheen * 0.6, x, y);
    if (strand > 0.9) return blend(Red, Purple, 0.45, x, y);
    return blend(Brown, Red, 0.2 + 0.35 * strand, x, y);
  };
  c.fill(unite(ellipse(cx, 150, 92, 104), polygon({{cx - 92, 150},
                                                   {cx + 92, 150},
                                                   {cx + 104, 318},
                                                   {cx + 60, 330},
                                                   {cx - 60, 330},
                                                   {cx - 104, 318}})),
         hair);

  // Shoulders and dress, with a neckline.
  const Paint dress = [](int x, int y) {
    const double shade = std::abs(x - 127) / 130.0 + (y - 300) / 300.0;
    return ramp({LightMagenta, LightMagenta, Magenta}, shade, x, y);
  };
  c.fill(ellipse(cx, 384, 128, 96), dress);
  // The neck.
  c.fill(rect(cx - 19, 205, cx + 19, 300),
         [](int x, int y) { return skin(0.45 + 0.5 * std::max(0.0, 1 - (y - 225) / 28.0), x, y); });
  c.fill(polygon({{cx - 50, 292}, {cx + 50, 292}, {cx, 340}}),
         [](int x, int y) { return skin(0.2, x, y); });
  c.fill(stroke({{cx - 52, 290}, {cx, 342}, {cx + 52, 290}}, 4), Magenta);
  // A necklace with a heart.
  c.fill(stroke(curve({cx - 19, 282}, {cx, 318}, {cx + 19, 282}), 1.6), White);
  c.fill(heart(cx, 314, 16), LightRed);
  c.fill(circle(cx - 3, 310, 1.3), White);
  for (double side : {-1.0, 1.0}) c.fill(circle(cx + side * 11, 301, 2.2), Cyan);

  // Ears, then the face: an oval narrowing towards the chin.
  for (double side : {-1.0, 1.0}) {
    c.fill(ellipse(cx + side * 62, 168, 9, 15), [](int x, int y) { return skin(0.5, x, y); });
  }
  const double faceY = 160, faceA = 62, faceB = 80;
  const Shape face{[=](double x, double y) {
                     const double v = (y - faceY) / faceB;
                     const double a = v > 0 ? faceA * (1 - 0.28 * v * v) : faceA;
                     const double u = (x - cx) / a;
                     return u * u + v * v <= 1;
                   },
                   {cx - faceA, faceY - faceB, cx + faceA, faceY + faceB}};
  c.fill(face, [=](int x, int y) {
    const double r = std::hypot((x - cx) / faceA, (y - faceY - 10) / faceB);
    return skin(std::max(0.0, r - 0.55) * 1.6, x, y);
  });
  // Rosy cheeks.
  for (double side : {-1.0, 1.0}) {
    c.fill(ellipse(cx + side * 36, 196, 13, 7), [](int x, int y) {
      return mix({{LightRed, 0.55}, {White, 0.45}}, x, y);
    });
  }

  // Fringe over the forehead: the top of the head with a scalloped lower edge, and two locks
  // down the sides of the face.
  const Shape fringe{[=](double x, double y) {
                       const double u = (x - cx) / 70, v = (y - 150) / 92;
                       if (u * u + v * v > 1) return false;
                       const double edge = 112 + 9 * std::abs(std::sin((x - cx) * 0.085)) +
                                           0.002 * (x - cx) * (x - cx);
                       return y < edge;
                     },
                     {cx - 70, 58, cx + 70, 150}};
  c.fill(fringe, hair);
  for (double side : {-1.0, 1.0}) {
    c.fill(polygon({{cx + side * 50, 100},
                    {cx + side * 70, 120},
                    {cx + side * 72, 250},
                    {cx + side * 60, 268},
                    {cx + side * 56, 180}}),
           hair);
  }
  if (look.flower) {
    const double fx = cx + 54, fy = 92;
    for (double a : {0.5, 2.3}) {
      const Shape leaf = ellipse(fx + 19 * std::cos(a), fy + 19 * std::sin(a), 9, 4, a);
      c.fill(leaf, [](int x, int y) { return blend(Green, LightGreen, 0.35, x, y); });
    }
    for (int i = 0; i < 5; ++i) {
      const double a = i * 2 * M_PI / 5 - M_PI / 2;
      c.fill(circle(fx + 9 * std::cos(a), fy + 9 * std::sin(a), 7),
             [](int x, int y) { return blend(White, LightMagenta, 0.35, x, y); });
    }
    c.fill(circle(fx, fy, 5), Yellow);
  }

  // Eyebrows.
  const double eyeY = 164, eyeDX = 27;
  for (double side : {-1.0, 1.0}) {
    const double ex = cx + side * eyeDX;
    const double lift = look.eyes == Eyes::LookingUp ? 4 : 0;
    c.fill(
        stroke(curve({ex - side * 13, 146 - lift}, {ex, 138 - lift}, {ex + side * 14, 145 - lift}),
               3),
        Brown);
  }
  // Eyes.
  auto openEye = [&](double ex, double lookY) {
    const Shape white = ellipse(ex, eyeY, 15, 10);
    c.fill(white, White);
    c.fill(intersect(circle(ex, eyeY + lookY, 8.5), white), Navy);
    c.fill(intersect(circle(ex, eyeY + lookY, 7), white), [](int x, int y) {
      return y < 160 ? std::uint8_t(Blue) : blend(LightBlue, Cyan, 0.3, x, y);
    });
    c.fill(intersect(circle(ex, eyeY + lookY, 4.2), white), Black);
    c.fill(circle(ex - 3, eyeY + lookY - 3.5, 2.2), White);
    c.fill(stroke(arc(ex, eyeY + 2, 16, 12, M_PI * 1.08, M_PI * 1.92), 2.6), Black);
    // Lashes at the outer corner.
    const double side = ex < cx ? -1 : 1;
    c.fill(stroke({{ex + side * 14, eyeY - 4}, {ex + side * 20, eyeY - 9}}, 1.8), Black);
    c.fill(stroke({{ex + side * 11, eyeY - 8}, {ex + side * 15, eyeY - 13}}, 1.6), Black);
  };
  auto closedEye = [&](double ex) {
    c.fill(stroke(arc(ex, eyeY - 4, 14, 9, M_PI * 0.12, M_PI * 0.88), 2.6), Black);
    const double side = ex < cx ? -1 : 1;
    c.fill(stroke({{ex + side * 13, eyeY - 1}, {ex + side * 19, eyeY - 4}}, 1.6), Black);
  };
  for (double side : {-1.0, 1.0}) {
    const double ex = cx + side * eyeDX;
    switch (look.eyes) {
      case Eyes::Open:
        openEye(ex, 1);
        break;
      case Eyes::LookingUp:
        openEye(ex, -2.5);
        break;
      case Eyes::Closed:
        closedEye(ex);
        break;
      case Eyes::Wink:
        if (side < 0)
          openEye(ex, 1);
        else
          closedEye(ex);
        break;
    }
  }

  // Nose: a small shaded curve.
  c.fill(stroke(curve({cx + 2, 180}, {cx + 7, 194}, {cx - 2, 198}), 2.2),
         [](int x, int y) { return blend(LightRed, Brown, 0.5, x, y); });

  // Mouth.
  const double my = 216;
  switch (look.mouth) {
    case Mouth::Smile:
      c.fill(stroke(arc(cx, my - 8, 18, 10, M_PI * 0.15, M_PI * 0.85), 3.2), Red);
      c.fill(stroke(arc(cx, my - 8, 18, 10, M_PI * 0.3, M_PI * 0.7), 1.2), LightRed);
      break;
    case Mouth::Soft:
      c.fill(ellipse(cx, my, 9, 4), Red);
      c.fill(ellipse(cx, my - 1.5, 6, 1.5), LightRed);
      break;
    case Mouth::Open:
    case Mouth::Laugh: {
      const double h = look.mouth == Mouth::Laugh ? 15 : 11;
      const Shape mouth = intersect(ellipse(cx, my - 4, 19, h), rect(0, my - 4, 254, 367));
      c.fill(mouth, Red);
      c.fill(intersect(mouth, rect(0, my - 4, 254, my)), White);
      c.fill(intersect(mouth, ellipse(cx, my + h - 3, 10, 6)), LightRed);
      c.fill(stroke({{cx - 19, my - 4}, {cx + 19, my - 4}}, 1.6), Red);
      break;
    }
  }

  if (look.notes) {
    auto note = [&](double x, double y, double s, std::uint8_t colour) {
      c.fill(ellipse(x, y, 5 * s, 3.6 * s, -0.4), colour);
      c.fill(stroke({{x + 4.4 * s, y - 1}, {x + 4.4 * s, y - 22 * s}}, 1.8 * s), colour);
      c.fill(stroke(curve({x + 4.4 * s, y - 22 * s}, {x + 12 * s, y - 16 * s},
                          {x + 10 * s, y - 8 * s}),
                    1.8 * s),
             colour);
    };
    note(26, 90, 1.2, Navy);
    note(214, 140, 1.0, Blue);
    note(34, 210, 0.9, Purple);
    note(220, 250, 1.3, Navy);
  }
  return c;
}

// ---- Landscapes ----------------------------------------------------------------------------

constexpr int kLandW = 369, kLandH = 254;

// A hill line: the height of the ground at x.
using Ridge = std::function<double(double)>;

Shape below(const Ridge& ridge, double top) {
  return {[ridge](double x, double y) { return y >= ridge(x); }, {0, top, kLandW, kLandH}};
}

void cloud(Canvas& c, double x, double y, double s) {
  const Shape puff =
      unite(unite(ellipse(x, y, 22 * s, 10 * s), circle(x - 10 * s, y - 6 * s, 10 * s)),
            circle(x + 8 * s, y - 9 * s, 12 * s));
  c.fill(puff,
         [=](int px, int py) { return blend(White, LightCyan, (py - y) / (10 * s), px, py); });
}

void tree(Canvas& c, double x, double ground, double s) {
  c.fill(rect(x - 2 * s, ground - 16 * s, x + 2 * s, ground + 1), Brown);
  c.fill(unite(circle(x, ground - 22 * s, 9 * s), circle(x - 6 * s, ground - 15 * s, 7 * s)),
         [=](int px, int py) {
           return blend(LightGreen, Green, 0.35 + (px - x + 4 * s) / (18 * s), px, py);
         });
  c.fill(circle(x + 6 * s, ground - 15 * s, 7 * s), Green);
}

void house(Canvas& c, double x, double ground, bool lit) {
  c.fill(rect(x - 18, ground - 24, x + 18, ground + 2),
         [](int px, int py) { return blend(White, Yellow, 0.2, px, py); });
  c.fill(polygon({{x - 23, ground - 22}, {x, ground - 42}, {x + 23, ground - 22}}), Red);
  c.fill(stroke({{x - 23, ground - 22}, {x, ground - 42}, {x + 23, ground - 22}}, 2), Brown);
  c.fill(rect(x + 8, ground - 44, x + 13, ground - 32), Brown);
  c.fill(rect(x - 13, ground - 17, x - 3, ground - 8), lit ? Yellow : LightBlue);
  c.fill(rect(x + 4, ground - 15, x + 11, ground + 2), Brown);
}

void sun(Canvas& c, double x, double y, double r) {
  c.fill(circle(x, y, r * 1.9), [&](int px, int py) {
    const double d = std::hypot(px - x, py - y) / (r * 1.9);
    return blend(c.at(px, py), White, (1 - d) * 0.8, px, py);
  });
  c.fill(circle(x, y, r), [&](int px, int py) {
    return blend(White, Yellow, std::hypot(px - x, py - y) / r * 1.2, px, py);
  });
}

struct HillsLook {
  double sunX, sunY;
  double cloudShift;
  double kiteX, kiteY;
};

// A kite on its string, with bows on its tail.
void kite(Canvas& c, double x, double y, std::pair<double, double> hand) {
  c.fill(stroke(curve({x, y + 16}, {x + 20, y + 70}, hand, 20), 1), Navy);
  const auto tail = curve({x, y + 16}, {x - 22, y + 34}, {x - 12, y + 58}, 12);
  c.fill(stroke(tail, 1.2), Purple);
  for (std::size_t i = 3; i < tail.size(); i += 3)
    c.fill(ellipse(tail[i].first, tail[i].second, 3.5, 1.8, 0.3), i % 2 ? Magenta : Yellow);
  c.fill(polygon({{x, y - 18}, {x + 12, y}, {x, y + 16}}), LightRed);
  c.fill(polygon({{x, y - 18}, {x - 12, y}, {x, y + 16}}), Blue);
  c.fill(stroke({{x, y - 18}, {x, y + 16}}, 1), Red);
  c.fill(stroke({{x - 12, y}, {x + 12, y}}, 1), Red);
}

// Two birds far away.
void birds(Canvas& c, std::vector<std::pair<double, double>> at, std::uint8_t colour) {
  for (auto [x, y] : at) {
    c.fill(stroke(curve({x - 6, y}, {x - 3, y - 4}, {x, y}), 1.3), colour);
    c.fill(stroke(curve({x, y}, {x + 3, y - 4}, {x + 6, y}), 1.3), colour);
  }
}

Canvas drawHills(const HillsLook& look) {
  Canvas c(kLandW, kLandH);
  c.fill([](int x, int y) {
    return ramp({LightBlue, LightBlue, LightCyan, White}, y / 150.0, x, y);
  });
  sun(c, look.sunX, look.sunY, 15);
  cloud(c, 70 + look.cloudShift, 46, 1.1);
  cloud(c, 250 + look.cloudShift * 0.6, 30, 0.8);
  cloud(c, 320 + look.cloudShift * 1.3, 70, 0.6);

  const Ridge far = [](double x) {
    return 118 + 10 * std::sin(x * 0.021 + 1) + 6 * std::sin(x * 0.057);
  };
  c.fill(below(far, 90),
         [](int x, int y) { return blend(LightCyan, Cyan, 0.35 + (y - 110) / 60.0, x, y); });
  const Ridge mid = [](double x) {
    return 150 + 16 * std::sin(x * 0.016 + 2.2) + 7 * std::sin(x * 0.045);
  };
  c.fill(below(mid, 120), [&](int x, int y) {
    return ramp({LightGreen, LightGreen, Green}, (y - mid(x)) / 70.0, x, y);
  });
  const Ridge near = [](double x) {
    return 196 + 18 * std::sin(x * 0.012 + 4.1) + 5 * std::sin(x * 0.05);
  };
  house(c, 268, mid(268) + 6, false);
  tree(c, 232, mid(232) + 8, 1.0);
  tree(c, 306, mid(306) + 8, 0.8);
  c.fill(below(near, 160), [&](int x, int y) {
    return ramp({Green, Green, Brown}, (y - near(x)) / 90.0, x, y);
  });
  // The path winding down the hills.
  c.fill(stroke(curve({262, mid(262) + 8}, {150, 190}, {120, 254}, 24), 9),
         [](int x, int y) { return blend(Yellow, Brown, 0.3, x, y); });
  tree(c, 40, near(40) + 10, 1.5);
  tree(c, 82, near(82) + 8, 1.1);
  // Flowers in the grass.
  Random rnd(42);
  static constexpr std::array<std::uint8_t, 6> kFlowers = {Yellow,   LightMagenta, White,
                                                           LightRed, Magenta,      Purple};
  for (int i = 0; i < 70; ++i) {
    const double x = rnd.next() * kLandW, y = near(x) + 8 + rnd.next() * 50;
    const std::uint8_t colour = kFlowers[std::size_t(i) % kFlowers.size()];
    c.fill(circle(x, y, 1.4), colour);
    if (i % 3 == 0) c.set(int(x), int(y), Yellow);
  }
  birds(c, {{150, 60}, {170, 52}}, Black);
  kite(c, look.kiteX, look.kiteY, {20, 254});
  return c;
}

Canvas drawBeach() {
  Canvas c(kLandW, kLandH);
  const int horizon = 118;
  c.fill([](int x, int y) {
    return ramp({LightBlue, LightBlue, LightCyan, White}, y / 118.0, x, y);
  });
  sun(c, 300, 40, 16);
  cloud(c, 90, 40, 1.0);
  cloud(c, 190, 64, 0.7);
  c.fill(rect(0, horizon, kLandW, kLandH), [](int x, int y) {
    return ramp({Navy, Blue, Blue, LightBlue, Cyan}, (y - 118) / 90.0, x, y);
  });
  // Glints on the water.
  Random rnd(5);
  for (int i = 0; i < 40; ++i) {
    const double x = rnd.next() * kLandW, y = horizon + 4 + rnd.next() * 70;
    const double len = 3 + (y - horizon) / 8;
    c.fill(stroke({{x, y}, {x + len, y}}, 1.2), rnd.next() < 0.5 ? White : LightCyan);
  }
  // A sailing boat.
  c.fill(polygon({{96, 132}, {130, 132}, {124, 140}, {102, 140}}), Brown);
  c.fill(polygon({{113, 84}, {113, 130}, {134, 128}}), White);
  c.fill(polygon({{110, 92}, {110, 130}, {94, 128}}),
         [](int x, int y) { return blend(White, LightRed, 0.5, x, y); });
  c.fill(stroke({{111.5, 82}, {111.5, 133}}, 1.5), Brown);
  // Sand with a wave's edge.
  const Ridge shore = [](double x) { return 196 - 0.12 * x + 6 * std::sin(x * 0.04); };
  c.fill(below([&](double x) { return shore(x) - 5; }, 140), White);
  c.fill(below(shore, 140), [&](int x, int y) {
    return ramp({Yellow, Yellow, Brown}, (y - shore(x)) / 90.0, x, y);
  });
  // A beach umbrella and a towel.
  c.fill(stroke({{300, 170}, {292, 232}}, 2.5), Brown);
  const Shape canopy = intersect(ellipse(300, 172, 40, 22, 0.12), rect(0, 0, kLandW, 176));
  c.fill(canopy, [](int x, int y) {
    return (int(std::floor((std::atan2(y - 172.0, x - 300.0) + M_PI) / 0.38)) % 2) ? Red : White;
  });
  c.fill(polygon({{222, 226}, {270, 220}, {280, 238}, {230, 246}}),
         [](int x, int y) { return (int(std::floor((x + y * 0.3) / 7)) % 2) ? Magenta : White; });
  // Sunglasses left on the towel.
  c.fill(ellipse(244, 232, 4, 3), Black);
  c.fill(ellipse(254, 231, 4, 3), Black);
  c.fill(stroke({{247, 231}, {251, 230.5}}, 1), Black);
  // A palm tree leaning over the sand.
  const auto trunk = curve({40, 250}, {30, 190}, {62, 150}, 20);
  for (std::size_t i = 0; i + 1 < trunk.size(); ++i)
    c.fill(stroke({trunk[i], trunk[i + 1]}, 7 - i * 0.15), i % 2 ? Brown : Yellow);
  for (double a : {-2.8, -2.2, -1.5, -0.8, -0.2, 0.5}) {
    const double ex = 62 + 34 * std::cos(a), ey = 150 + 22 * std::sin(a) + 12;
    const auto frond = curve({62, 150}, {62 + 20 * std::cos(a), 140 + 14 * std::sin(a)}, {ex, ey});
    c.fill(stroke(frond, 6), Green);
    c.fill(stroke(frond, 2), LightGreen);
  }
  c.fill(circle(58, 154, 4), Brown);
  c.fill(circle(65, 155, 4), Brown);
  // Shells.
  for (auto [x, y] : std::vector<std::pair<double, double>>{{110, 232}, {150, 244}, {340, 214}})
    c.fill(ellipse(x, y, 4, 3), x > 140 ? LightMagenta : Purple);
  return c;
}

Canvas drawSunset() {
  Canvas c(kLandW, kLandH);
  const int horizon = 150;
  c.fill([](int x, int y) {
    return ramp({Blue, Magenta, LightMagenta, LightRed, Yellow}, y / 150.0, x, y);
  });
  // The sun sinking into the sea.
  c.fill(intersect(circle(182, horizon, 30), rect(0, 0, kLandW, horizon)),
         [](int x, int y) { return blend(Yellow, White, (155 - y) / 60.0, x, y); });
  for (double y : {126.0, 135.0, 143.0})
    c.fill(intersect(rect(140, y, 224, y + 2.5), circle(182, horizon, 30)), LightRed);
  cloud(c, 70, 50, 0.9);
  c.fill(ellipse(70, 52, 30, 6), LightMagenta);
  c.fill(ellipse(290, 80, 40, 5), LightMagenta);
  c.fill(ellipse(300, 76, 20, 4), White);
  // The sea, dark, with the sun's path on it.
  c.fill(rect(0, horizon, kLandW, kLandH), [](int x, int y) {
    return ramp({Magenta, Purple, Blue, Navy, Black}, (y - 150) / 104.0, x, y);
  });
  Random rnd(11);
  for (int i = 0; i < 70; ++i) {
    const double y = horizon + 3 + rnd.next() * 90;
    const double spread = 16 + (y - horizon) * 0.55;
    const double x = 182 + (rnd.next() * 2 - 1) * spread;
    const double len = 3 + (y - horizon) / 6;
    c.fill(stroke({{x - len / 2, y}, {x + len / 2, y}}, 1.4), rnd.next() < 0.4 ? Yellow : LightRed);
  }
  // Ripples catching the last blue of the sky.
  for (int i = 0; i < 40; ++i) {
    const double y = horizon + 4 + rnd.next() * 80;
    const double x = rnd.next() * kLandW;
    if (std::abs(x - 182) < 30 + (y - horizon) * 0.6) continue;
    c.fill(stroke({{x, y}, {x + 4 + (y - horizon) / 10, y}}, 1.2),
           rnd.next() < 0.5 ? LightBlue : Cyan);
  }
  // A rocky island with a lighthouse.
  c.fill(ellipse(52, 154, 50, 12), [](int x, int y) { return blend(Brown, Purple, 0.4, x, y); });
  c.fill(intersect(ellipse(52, 154, 50, 12), rect(0, 0, kLandW, 150)), Brown);
  c.fill(ellipse(22, 146, 14, 6), [](int x, int y) { return blend(Green, LightGreen, 0.3, x, y); });
  c.fill(polygon({{44, 146}, {60, 146}, {57, 100}, {47, 100}}),
         [](int, int y) { return (y / 9) % 2 ? Red : White; });
  c.fill(rect(45, 92, 59, 100), Yellow);
  c.fill(polygon({{46, 92}, {52, 84}, {58, 92}}), Red);
  // Its beam, a faint light over the sky.
  c.fill(polygon({{59, 94}, {130, 84}, {130, 106}}), [&](int x, int y) {
    return blend(c.at(x, y), Yellow, 0.4 * (1 - (x - 59) / 75.0), x, y);
  });
  // A sailing boat, dark against the light.
  c.fill(polygon({{258, 158}, {292, 158}, {287, 165}, {263, 165}}), Black);
  c.fill(polygon({{274, 112}, {274, 156}, {294, 154}}), Black);
  c.fill(polygon({{271, 120}, {271, 156}, {256, 154}}), Black);
  // Two gulls.
  for (auto [x, y] : std::vector<std::pair<double, double>>{{110, 70}, {134, 84}}) {
    c.fill(stroke(curve({x - 8, y}, {x - 4, y - 5}, {x, y}), 1.6), Black);
    c.fill(stroke(curve({x, y}, {x + 4, y - 5}, {x + 8, y}), 1.6), Black);
  }
  return c;
}

Canvas drawNight(bool shootingStar) {
  Canvas c(kLandW, kLandH);
  c.fill([](int x, int y) {
    return ramp({Black, Navy, Navy, Blue, Purple, Magenta}, y / 175.0, x, y);
  });
  Random rnd(99);
  for (int i = 0; i < 140; ++i) {
    const int x = int(rnd.next() * kLandW), y = int(rnd.next() * 170);
    const double kind = rnd.next();
    c.set(x, y,
          kind < 0.2   ? Yellow
          : kind < 0.4 ? LightCyan
          : kind < 0.5 ? Cyan
          : kind < 0.6 ? LightBlue
                       : White);
    if (kind > 0.93) sparkle(c, x, y, 3.5, White);
  }
  // The evening star, just above the moon.
  sparkle(c, 268, 22, 9, White);
  sparkle(c, 268, 22, 4, Yellow);
  // A crescent moon with a glow.
  c.fill(circle(256, 64, 30), [&](int px, int py) {
    return blend(c.at(px, py), Blue, 0.5 * (1 - std::hypot(px - 256, py - 64) / 30), px, py);
  });
  c.fill(subtract(circle(256, 64, 19), circle(266, 58, 17)),
         [](int x, int y) { return blend(White, Yellow, 0.5, x, y); });
  if (shootingStar) {
    for (int i = 0; i < 14; ++i) {
      const double t = i / 14.0;
      const double x = 60 + 90 * t, y = 28 + 34 * t;
      c.fill(circle(x, y, 0.6 + 2 * t), t < 0.4 ? LightBlue : t < 0.75 ? LightCyan : White);
    }
    sparkle(c, 150, 62, 6, White);
  }
  // Dark hills with a lit window.
  const Ridge back = [](double x) {
    return 170 + 14 * std::sin(x * 0.02 + 0.4) + 5 * std::sin(x * 0.06);
  };
  c.fill(below(back, 140), [](int x, int y) { return blend(Navy, Purple, 0.45, x, y); });
  const Ridge front = [](double x) {
    return 208 + 16 * std::sin(x * 0.014 + 3) + 4 * std::sin(x * 0.07);
  };
  const double hx = 92, hy = back(92) + 10;
  c.fill(rect(hx + 6, hy - 38, hx + 11, hy - 24), Brown);
  c.fill(rect(hx - 16, hy - 20, hx + 16, hy + 4), Purple);
  c.fill(polygon({{hx - 20, hy - 18}, {hx, hy - 36}, {hx + 20, hy - 18}}), Red);
  // Two lit windows with their curtains.
  for (double wx : {hx - 10, hx + 4}) {
    c.fill(rect(wx, hy - 14, wx + 8, hy - 6), Yellow);
    c.fill(polygon({{wx, hy - 14}, {wx + 3, hy - 14}, {wx, hy - 6}}), LightRed);
    c.fill(polygon({{wx + 8, hy - 14}, {wx + 5, hy - 14}, {wx + 8, hy - 6}}), LightMagenta);
  }
  // A tree beside the house.
  c.fill(rect(hx + 27, hy - 14, hx + 30, hy + 4), Brown);
  c.fill(circle(hx + 28.5, hy - 20, 9),
         [](int x, int y) { return blend(Green, Navy, 0.55, x, y); });
  c.fill(below(front, 180), solid(Black));
  // Fireflies over the grass.
  for (int i = 0; i < 16; ++i) {
    const double x = rnd.next() * kLandW, y = front(x) + 6 + rnd.next() * 30;
    c.set(int(x), int(y), rnd.next() < 0.5 ? Yellow : LightGreen);
  }
  return c;
}

// Her stage: a backdrop with a spotlight, red curtains drawn back on both sides, footlights
// and two potted plants. Her portrait is later drawn over its middle, so the curtains stay
// on both sides of her.
Canvas drawStage() {
  Canvas c(kLandW, kLandH);
  const double cx = kLandW / 2.0;
  c.fill([](int x, int y) { return ramp({Black, Navy, Purple, Purple}, y / 210.0, x, y); });
  // A soft glow on the back wall where the spotlight falls.
  c.fill(ellipse(cx, 130, 110, 90), [&](int x, int y) {
    const double d = std::hypot((x - cx) / 110.0, (y - 130) / 90.0);
    return blend(c.at(x, y), Magenta, 0.75 * (1 - d * d), x, y);
  });
  for (auto [x, y, s] : std::vector<std::array<double, 3>>{
           {cx - 40, 80, 14}, {cx + 44, 96, 11}, {cx, 150, 18}, {cx - 20, 40, 9}})
    c.fill(heart(x, y, s),
           [](int px, int py) { return blend(LightMagenta, LightRed, 0.3, px, py); });
  // The floor: planks in perspective.
  const double floorTop = 196;
  c.fill(rect(0, floorTop, kLandW, kLandH), [&](int x, int y) {
    const double depth = (y - floorTop) / (kLandH - floorTop);
    const double plank = (x - cx) / (0.6 + depth);
    if (std::abs(std::fmod(plank + 1000.5 * 24, 24.0) - 12) < 0.8) return std::uint8_t(Red);
    return blend(Brown, Yellow, 0.15 + 0.3 * depth, x, y);
  });
  c.fill(ellipse(cx, floorTop + 22, 76, 16), [&](int x, int y) {
    const double d = std::hypot((x - cx) / 76.0, (y - floorTop - 22) / 16.0);
    return blend(c.at(x, y), White, 0.8 * (1 - d * d), x, y);
  });
  // Footlights along the front edge.
  c.fill(rect(0, kLandH - 10, kLandW, kLandH), Black);
  for (double x = 12; x < kLandW; x += 24) {
    c.fill(ellipse(x, kLandH - 6, 6, 3.5), Cyan);
    c.fill(ellipse(x, kLandH - 7, 3.5, 2), LightCyan);
  }
  // Beams from two lamps above.
  for (double side : {-1.0, 1.0}) {
    c.fill(polygon({{cx + side * 150, 0},
                    {cx + side * 135, 0},
                    {cx + side * 20, floorTop},
                    {cx + side * 60, floorTop}}),
           [&](int x, int y) { return blend(c.at(x, y), LightBlue, 0.22, x, y); });
  }
  // The curtains: deep folds, tied back with a golden cord.
  const Paint velvet = [](int x, int y) {
    const double fold = 0.5 + 0.5 * std::sin(x * 0.55 + std::sin(y * 0.02));
    return ramp({Purple, Red, Red, LightRed}, fold, x, y);
  };
  for (double side : {-1.0, 1.0}) {
    const double edge = side < 0 ? 0 : kLandW;
    const Shape curtain{
        [=](double x, double y) {
          const double tie = 150;
          // Widest at the top and the floor, gathered at the tie.
          const double pull = std::abs(y - tie) / tie;
          const double width = 30 + 34 * std::min(1.0, pull * pull + 0.15);
          return std::abs(x - edge) <= width;
        },
        {side < 0 ? 0.0 : kLandW - 70.0, 0, side < 0 ? 70.0 : double(kLandW), double(kLandH) - 10}};
    c.fill(curtain, velvet);
    c.fill(ellipse(edge - side * 30, 150, 10, 4), Yellow);
    c.fill(stroke({{edge - side * 34, 152}, {edge - side * 36, 170}}, 2), Yellow);
  }
  // The valance across the top, with a golden fringe.
  const Shape valance{
      [=](double x, double y) { return y < 20 + 7 * std::abs(std::sin((x - cx) * M_PI / 40)); },
      {0, 0, double(kLandW), 28}};
  c.fill(valance, velvet);
  for (double x = 4; x < kLandW; x += 8)
    c.set(int(x), int(21 + 7 * std::abs(std::sin((x - cx) * M_PI / 40))), Yellow);
  // Potted plants at the front corners.
  for (double x : {26.0, kLandW - 26.0}) {
    c.fill(polygon({{x - 12, 216}, {x + 12, 216}, {x + 8, 240}, {x - 8, 240}}), Brown);
    for (double a : {-2.4, -1.9, -1.57, -1.2, -0.7}) {
      const auto leaf = curve({x, 216}, {x + 14 * std::cos(a), 206 + 10 * std::sin(a)},
                              {x + 26 * std::cos(a), 214 + 22 * std::sin(a)});
      c.fill(stroke(leaf, 5), Green);
      c.fill(stroke(leaf, 1.5), LightGreen);
    }
  }
  c.fill(stroke({{cx - 12, 8}, {cx + 12, 8}}, 1), Blue);  // the lamp rail, seen in the valance
  c.set(int(cx), 190, White);
  return c;
}

struct Picture {
  std::string name;
  std::function<Canvas()> draw;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: generate_pictures OUTDIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  const std::vector<Picture> pictures = {
      {"HEARTFC1",
       [] {
         return drawHeart({White, LightRed, LightRed, Red}, HeartMood::Happy);
       }},
      {"HEARTFC2",
       [] {
         return drawHeart({White, LightMagenta, LightMagenta, Magenta, Red}, HeartMood::Dreamy);
       }},
      {"HEARTFC3",
       [] {
         return drawHeart({White, Yellow, Yellow, Brown}, HeartMood::Playful);
       }},
      {"DARLV01U", [] { return drawPortrait({}); }},
      {"DARLV02U",
       [] {
         return drawPortrait({Eyes::Open, Mouth::Open});
       }},
      {"DARLV03U",
       [] {
         return drawPortrait({Eyes::Wink, Mouth::Smile});
       }},
      {"DARLV04U",
       [] {
         return drawPortrait({Eyes::Closed, Mouth::Laugh, false, true});
       }},
      {"DARLV05U",
       [] {
         return drawPortrait({Eyes::LookingUp, Mouth::Soft});
       }},
      {"DARLV06S",
       [] {
         return drawPortrait({Eyes::Open, Mouth::Smile, true, false});
       }},
      {"DARLV07S",
       [] {
         return drawPortrait({Eyes::Wink, Mouth::Open, true, false});
       }},
      {"HILLS1",
       [] {
         return drawHills({50, 96, 0, 176, 92});
       }},
      {"HILLS2",
       [] {
         return drawHills({74, 58, 22, 186, 76});
       }},
      {"BEACH", [] { return drawBeach(); }},
      {"SUNSET", [] { return drawSunset(); }},
      {"NIGHT1", [] { return drawNight(false); }},
      {"NIGHT2", [] { return drawNight(true); }},
      {"STAGE", [] { return drawStage(); }},
  };
  bool failed = false;
  try {
    fs::create_directories(out);
    for (const Picture& p : pictures) {
      const Canvas canvas = p.draw();
      // A picture that lacks one of the colours would get a shorter palette, and the show's
      // frame and text colours would move with it: refuse it.
      std::array<bool, 16> used{};
      for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) used[canvas.at(x, y)] = true;
      std::string missing;
      for (std::size_t i = 0; i < used.size(); ++i)
        if (!used[i]) missing += std::string(missing.empty() ? "" : ", ") + kColourNames[i];
      if (!missing.empty()) {
        std::fprintf(stderr, "generate_pictures: %s does not use %s\n", p.name.c_str(),
                     missing.c_str());
        failed = true;
        continue;
      }
      imaging::WritePng(out / (p.name + ".png"), canvas.image());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "generate_pictures: %s\n", e.what());
    return 1;
  }
  return failed ? 1 : 0;
}
