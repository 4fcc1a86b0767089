/*
 * Chooses, names and applies the four colours of CGA pictures. BestCgaColours gets candidate sets
 * from ColoursOf and scores them against the pixels of all the images together, so that one set
 * serves them all. MapToCga redraws an image in a set, and DescribeCgaColours puts a set into
 * words. PcColourNamed goes the other way, from a typed name to a colour number.
 */
#include "pcllib/cga.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "pc/cga.h"
#include "pcllib/quantise.h"
#include "script/rules.h"

namespace pcllib {

namespace {

// The order matters: the index is the colour number that PcColourNamed returns and
// DescribeCgaColours looks up.
constexpr std::array<const char*, 16> kColourNames = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white"};

}  // namespace

CgaColours ColoursOf(kit::CgaPaletteChoice choice) {
  const std::array<pc::Rgb, 4> four = pc::cgaColours(choice.palette, choice.backgroundValue());
  return {choice, four};
}

// An open request tries 2 palettes, 2 intensities and 16 backgrounds, 64 sets in all. With no
// pixels every error is 0 and the first readable set wins, if there is one.
CgaPick BestCgaColours(const std::vector<const imaging::Image*>& images,
                       const CgaRequest& request) {
  // Each distinct colour once, with how many pixels have it.
  std::unordered_map<std::uint32_t, std::uint64_t> counts;
  for (const imaging::Image* image : images)
    for (pc::Rgb p : image->pixels) ++counts[std::uint32_t(p.r) << 16 | p.g << 8 | p.b];

  std::optional<CgaPick> best;
  std::uint64_t bestError = 0;
  for (int palette = 0; palette <= 1; ++palette) {
    for (bool intense : {false, true}) {
      if (request.palette &&
          (request.palette->palette != palette || request.palette->intense != intense))
        continue;
      for (int background = 0; background < 16; ++background) {
        if (request.background && *request.background != background) continue;
        const CgaColours candidate = ColoursOf({palette, intense, background});
        const auto& c = candidate.colours;
        const bool readable = pc::Contrast(c[script::kCgaTextValue], c[0]) >= pc::kReadableContrast;
        // Once a readable set is held, an unreadable one cannot replace it, however close its
        // colours, so its error need not be worked out.
        if (best && best->readable && !readable) continue;
        std::uint64_t error = 0;
        for (auto [packed, n] : counts) {
          const pc::Rgb p{std::uint8_t(packed >> 16), std::uint8_t(packed >> 8),
                          std::uint8_t(packed)};
          int nearest = std::numeric_limits<int>::max();
          for (pc::Rgb colour : c) nearest = std::min(nearest, ColourDistance(colour, p));
          // Weighted by pixels: a distance of 10 over 500 pixels adds 5000.
          error += std::uint64_t(nearest) * n;
        }
        // The first readable set replaces an unreadable one even with a larger error. Otherwise
        // the error must be strictly smaller, so on a tie the earlier set stays.
        if (!best || (readable && !best->readable) || error < bestError) {
          bestError = error;
          best = CgaPick{candidate, readable};
        }
      }
    }
  }
  return *best;  // the request always leaves at least one candidate
}

std::optional<int> PcColourNamed(const std::string& name) {
  std::string wanted;
  // Case, hyphens and the spelling of grey are evened out, so "Light-Gray" becomes "light grey"
  // and gives 7.
  for (char c : name) wanted += c == '-' ? ' ' : char(std::tolower((unsigned char)c));
  if (const std::size_t at = wanted.find("gray"); at != std::string::npos)
    wanted.replace(at, 4, "grey");
  // The number itself is accepted too, but only as to_string writes it: "7" matches, "07" does
  // not.
  for (std::size_t i = 0; i < kColourNames.size(); ++i)
    if (wanted == kColourNames[i] || wanted == std::to_string(i)) return int(i);
  return std::nullopt;
}

IndexedImage MapToCga(const imaging::Image& image, const CgaColours& colours, bool dither) {
  return MapToColours(image, {colours.colours.begin(), colours.colours.end()}, dither);
}

std::string DescribeCgaColours(const CgaColours& colours) {
  const kit::CgaPaletteChoice& c = colours.choice;
  // The mask keeps the index within the 16 names.
  std::string out = "CGA palette " + std::to_string(c.palette) + (c.intense ? ", intense" : "") +
                    ", on " + kColourNames[std::size_t(c.background & 0xF)] + ":";
  for (std::size_t v = 0; v < 4; ++v) {
    char text[16];
    std::snprintf(text, sizeof text, " %zu #%02X%02X%02X", v, colours.colours[v].r,
                  colours.colours[v].g, colours.colours[v].b);
    out += text;
    if (v < 3) out += ",";
  }
  return out;
}

}  // namespace pcllib
