// The emulated adapter's per-pixel work beside the whole-byte work that replaces it: a filled
// box of 595 x 435 pixel by pixel and by whole bytes of the planes, telling whether the screen
// still shows the page kept last by rendering and hashing it and by comparing memory and
// colours, and a page written as a 24-bit RGB PNG and as a 16-colour palette PNG.
#include "pc/video.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "imaging/png.h"
#include "support/fonts.h"

namespace {

namespace fs = std::filesystem;

pc::VideoAdapter screen() {
  pc::VideoAdapter v(pc::AdapterKind::Vga, dvtest::BlankFonts());
  v.setMode(pc::kModeVga640);
  return v;
}

// A page like the show's: a frame of boxes and a filled field.
pc::VideoAdapter page() {
  pc::VideoAdapter v = screen();
  for (int i = 1; i <= 20; ++i) v.fillRect(i, i, 639 - i, i, i % 16);
  v.fillRect(23, 23, 616, 456, 1);
  v.fillRect(200, 100, 455, 367, 14);
  return v;
}

void BM_FilledBoxPixelByPixel(benchmark::State& state) {
  pc::VideoAdapter v = screen();
  for (auto _ : state) {
    for (int y = 23; y <= 457; ++y)
      for (int x = 23; x <= 617; ++x) v.setPixel(x, y, 9);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FilledBoxPixelByPixel);

void BM_FilledBoxWholeBytes(benchmark::State& state) {
  pc::VideoAdapter v = screen();
  for (auto _ : state) {
    v.fillRect(23, 23, 617, 457, 9);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FilledBoxWholeBytes);

std::uint64_t frameHash(const pc::Frame& frame) {
  std::uint64_t h = 1469598103934665603ull;
  for (const pc::Rgb& p : frame.pixels) {
    h ^= std::uint64_t(p.r) << 16 | std::uint64_t(p.g) << 8 | p.b;
    h *= 1099511628211ull;
  }
  return h;
}

void BM_SamePageByRenderAndHash(benchmark::State& state) {
  const pc::VideoAdapter kept = page(), now = page();
  const std::uint64_t keptHash = frameHash(kept.render());
  for (auto _ : state) benchmark::DoNotOptimize(frameHash(now.render()) == keptHash);
}
BENCHMARK(BM_SamePageByRenderAndHash);

void BM_SamePageByComparingMemory(benchmark::State& state) {
  const pc::VideoAdapter kept = page(), now = page();
  for (auto _ : state) benchmark::DoNotOptimize(now.showsSameAs(kept));
}
BENCHMARK(BM_SamePageByComparingMemory);

fs::path scratch(const char* name) {
  return fs::temp_directory_path() /
         (std::string("bench_video.") + std::to_string(::getpid()) + "." + name);
}

void BM_PageAsRgbPng(benchmark::State& state) {
  const pc::VideoAdapter v = page();
  const fs::path path = scratch("rgb.png");
  for (auto _ : state) imaging::WritePng(path, imaging::FromFrame(v.render()));
  state.counters["bytes"] = double(fs::file_size(path));
  fs::remove(path);
}
BENCHMARK(BM_PageAsRgbPng)->Unit(benchmark::kMillisecond);

void BM_PageAsPalettePng(benchmark::State& state) {
  const pc::VideoAdapter v = page();
  const fs::path path = scratch("palette.png");
  for (auto _ : state) imaging::WriteIndexedPng(path, v.renderIndexed());
  state.counters["bytes"] = double(fs::file_size(path));
  fs::remove(path);
}
BENCHMARK(BM_PageAsPalettePng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
