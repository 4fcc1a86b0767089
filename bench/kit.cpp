// The picture kit's ShowLibraryPicture (library lookup, streaming decode into planar video
// memory, file opened and closed each time) beside SDL2_image's PCX loader on the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "imaging/png.h"
#include "pcllib/library.h"
#include "pcllib/pcx.h"
#include "pcllib/quantise.h"
#include "runtime/runtime.h"
#include "screen/kit/operations.h"
#include "support/fonts.h"

#ifdef DV_HAVE_SDL2_IMAGE
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#endif

namespace {

namespace fs = std::filesystem;

// A photograph-like picture: smooth colour fields with noise, reduced to 16 colours with
// dithering, as pcllib convert makes them from a PNG.
std::vector<std::uint8_t> photoPcx(int w, int h) {
  imaging::Image img;
  img.width = w;
  img.height = h;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto c = [&](int v) { return std::uint8_t(std::clamp(v + noise(random), 0, 255)); };
      img.pixels.push_back({c(x * 255 / w), c(y * 255 / h), c(128 + (x - y) / 8)});
    }
  return pcllib::EncodePcx(pcllib::Quantise(img, {pcllib::PaletteChoice::Best, true}));
}

struct Fixture {
  Fixture() {
    dir = fs::temp_directory_path() / ("dv-bench-kit-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    full = photoPcx(640, 480);
    small = photoPcx(96, 64);
    pcllib::WriteLibrary(dir / "Bench.pcl", {{"FULL    .PCX", full}, {"SMALL   .PCX", small}});
    runtime::Options o;
    o.fonts = dvtest::BlankFonts();
    o.currentDirectory = dir;
    rt = std::make_unique<runtime::Runtime>(o, host);
    kit = std::make_unique<kit::Kit>(*rt);
    kit::SetDisplay(*kit, 7);
    kit::SetDisplayMode(*kit, 1);
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
  std::vector<std::uint8_t> full, small;
  runtime::Host host;
  std::unique_ptr<runtime::Runtime> rt;
  std::unique_ptr<kit::Kit> kit;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_KitShowLibraryPicture(benchmark::State& state, const char* name) {
  Fixture& f = fixture();
  for (auto _ : state) {
    const std::int16_t status = kit::ShowLibraryPicture(*f.kit, "Bench.pcl", name, 0, 0, 0);
    if (status != 0) state.SkipWithError("the kit failed");
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK_CAPTURE(BM_KitShowLibraryPicture, full_640x480, "full.pcx")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KitShowLibraryPicture, small_96x64, "small.pcx")
    ->Unit(benchmark::kMicrosecond);

#ifdef DV_HAVE_SDL2_IMAGE
void BM_SdlImageLoadPcx(benchmark::State& state, bool big) {
  Fixture& f = fixture();
  const std::vector<std::uint8_t>& bytes = big ? f.full : f.small;
  for (auto _ : state) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    SDL_Surface* surface = IMG_LoadPCX_RW(rw);
    SDL_RWclose(rw);
    if (!surface) state.SkipWithError(IMG_GetError());
    benchmark::DoNotOptimize(surface);
    SDL_FreeSurface(surface);
  }
}
BENCHMARK_CAPTURE(BM_SdlImageLoadPcx, full_640x480, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SdlImageLoadPcx, small_96x64, false)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
