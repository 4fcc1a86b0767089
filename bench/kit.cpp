// The picture kit beside SDL2_image and beside the plain limits, on the same bytes.
//
// Pictures: flat ones (large single-colour areas, few long runs, as the sample show's are) and
// dithered ones (a noisy photograph brought down to 16 colours), each at the sample's sizes
// 208x160, 254x367, 363x254 (widths that end inside a byte) and 640x480. For every picture:
//   kit_file  ShowLibraryPicture from a library file: lookup, open, read, decode into planes
//   kit_mem   DrawPcxPicture from the picture's bytes in memory: decode into planes
//   sdl_file  IMG_Load_RW from SDL_RWFromFile on the picture as a file of its own
//   sdl_mem   IMG_Load_RW from SDL_RWFromConstMem on the same bytes
//   raw_file  the plain limit of the file case: open, one read, close, and the run-length codes
//             decoded straight into four planes in the tightest loop, no header checks
//   raw_mem   the same plain decode of the bytes in memory
//   memcpy    the plain limit of the output: the picture's plane lines copied into the planes
// and, for a library of 10 000 entries, kit_file of its last entry (the flat 208x160 picture).
//
// Cases are registered picture by picture, so kinds alternate, and by default run as 30 short
// repetitions in random interleaved order (flags given on the command line override these):
// a machine's speed can drift within seconds, and short turns taken in a mixed order put each
// drift on every case alike, so the ratios of the medians hold still where the times do not.
// After the runs a table gives each picture's medians and the ratios kit_file / raw_file, kit_file
// / sdl_file and kit_mem / sdl_mem.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/png.h"
#include "kit/library_format.h"
#include "kit/operations.h"
#include "pcllib/library.h"
#include "pcllib/pcx.h"
#include "pcllib/quantise.h"
#include "runtime/runtime.h"
#include "settled_files.h"
#include "support/fonts.h"

#ifdef DV_HAVE_SDL2_IMAGE
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kBytesPerRow = 80;  // one row of a plane in the 640-pixel modes

// A picture as the sample's are drawn: bands of sky, a hill, a sun and a house, each one
// colour, so each plane line holds a few long runs.
pcllib::IndexedImage flatPicture(int w, int h) {
  pcllib::IndexedImage img;
  img.width = w;
  img.height = h;
  img.pixels.resize(std::size_t(w) * std::size_t(h));
  for (int n = 0; n < 16; ++n)
    img.palette[std::size_t(n)] = {std::uint8_t(n * 17), std::uint8_t(255 - n * 13),
                                   std::uint8_t(n * 7)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t c = std::uint8_t(1 + 4 * y / h);  // four bands of sky
      const int hill = h * 2 / 3 - (x * (w - x)) / (4 * w);
      const int sx = w * 3 / 4 - x, sy = h / 5 - y, r = std::min(w, h) / 8;
      if (sx * sx + sy * sy < r * r) c = 14;                                     // the sun
      if (y > hill) c = 6;                                                       // the hill
      if (x > w / 5 && x < w / 5 + w / 6 && y > h / 2 && y < h * 4 / 5) c = 12;  // the house
      if (y > h * 9 / 10) c = 9;                                                 // the water
      img.pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = c;
    }
  return img;
}

// A photograph-like picture: smooth colour fields with noise, reduced to 16 colours with
// dithering, as pcllib convert makes them from a PNG.
pcllib::IndexedImage ditheredPicture(int w, int h) {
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
  return pcllib::Quantise(img, {pcllib::PaletteChoice::Best, true});
}

// Where each of four planes starts.
using PlaneStarts = std::array<std::uint8_t*, 4>;

// Four planes of memory of our own, for the check of the plain decode and the copy's source.
struct Planes {
  std::array<std::vector<std::uint8_t>, 4> plane;
  Planes() {
    for (auto& p : plane) p.assign(pc::VideoAdapter::kPlaneSize, 0);
  }
  PlaneStarts starts() {
    return {plane[0].data(), plane[1].data(), plane[2].data(), plane[3].data()};
  }
};

// The plain limit of decoding: each plane line's run-length codes written straight into its
// plane at rows of 80 bytes, the line's padding byte included; nothing is checked but the end
// of the data. Good for the pictures pcllib writes, whose runs end with their lines. The timed
// cases decode into the kit's own planes, the same memory the kit draws into. The function
// starts on a 64-byte boundary, so that its loop lies the same way in every build whatever
// the size of the code before it: placed otherwise it measured up to 1.4x slower on the
// dithered pictures, which made the kit look nearer the limit than it is.
[[gnu::aligned(64)]] void rawDecode(const std::uint8_t* pcx, std::size_t size,
                                    const PlaneStarts& planes) {
  const int lineBytes = pcx[66] | pcx[67] << 8;
  const int height = (pcx[10] | pcx[11] << 8) - (pcx[6] | pcx[7] << 8) + 1;
  const std::uint8_t* in = pcx + kit::kPcxHeaderSize;
  const std::uint8_t* const end = pcx + size;
  for (int row = 0; row < height; ++row)
    for (int p = 0; p < 4; ++p) {
      std::uint8_t* out = planes[std::size_t(p)] + std::size_t(row) * kBytesPerRow;
      std::uint8_t* const lineEnd = out + lineBytes;
      while (out < lineEnd && in < end) {
        const std::uint8_t code = *in++;
        if (code >= 0xC0) {
          const int n = code & 0x3F;
          std::memset(out, *in++, std::size_t(n));
          out += n;
        } else {
          *out++ = code;
        }
      }
    }
}

struct Picture {
  std::string name;  // kind and size, as the cases are named
  std::string key;   // its file and library name
  int width = 0, height = 0;
  Bytes pcx;
  fs::path file;
};

struct Fixture {
  Fixture() {
    dir = fs::temp_directory_path() / ("dv-bench-kit-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::array<std::array<int, 2>, 4> sizes = {
        {{208, 160}, {254, 367}, {363, 254}, {640, 480}}};
    std::vector<pcllib::LibraryPicture> entries;
    for (const auto& [w, h] : sizes) {
      for (const bool flat : {true, false}) {
        Picture p;
        p.name =
            std::string(flat ? "flat_" : "dithered_") + std::to_string(w) + "x" + std::to_string(h);
        p.key = std::string(flat ? "F" : "D") + std::to_string(w) + ".PCX";
        p.width = w;
        p.height = h;
        p.pcx = pcllib::EncodePcx(flat ? flatPicture(w, h) : ditheredPicture(w, h));
        p.file = dir / p.key;
        std::ofstream(p.file, std::ios::binary)
            .write(reinterpret_cast<const char*>(p.pcx.data()), std::streamsize(p.pcx.size()));
        entries.push_back({pcllib::KeyForFileName(p.key), p.pcx});
        pictures.push_back(std::move(p));
      }
    }
    pcllib::WriteLibrary(dir / "Bench.pcl", entries);

    // 9 999 small entries of other names in front of the flat 208x160 picture.
    const kit::LibraryHeaderBytes header = kit::LibraryHeader();
    Bytes big(header.begin(), header.end());
    const Bytes filler(16, 0);
    for (int n = 0; n < 9999; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "P%07d.PCX", n);
      const kit::EntryRecordBytes record = kit::EntryRecord(name, std::uint32_t(filler.size()));
      big.insert(big.end(), record.begin(), record.end());
      big.insert(big.end(), filler.begin(), filler.end());
    }
    const kit::EntryRecordBytes last = kit::EntryRecord(pcllib::KeyForFileName(pictures[0].key),
                                                        std::uint32_t(pictures[0].pcx.size()));
    big.insert(big.end(), last.begin(), last.end());
    big.insert(big.end(), pictures[0].pcx.begin(), pictures[0].pcx.end());
    std::ofstream(dir / "Big.pcl", std::ios::binary)
        .write(reinterpret_cast<const char*>(big.data()), std::streamsize(big.size()));

    runtime::Options o;
    o.fonts = dvtest::BlankFonts();
    o.currentDirectory = dir;
    rt = std::make_unique<runtime::Runtime>(o, host);
    kit = std::make_unique<kit::Kit>(*rt);
    kit::SetDisplay(*kit, 7);
    kit::SetDisplayMode(*kit, 1);
    checkSamePlanes();
    // Timed lookups use the kit's index of each library, as a show's lookups of a library that
    // stays as it is do.
    WaitUntilSettled({dir / "Bench.pcl", dir / "Big.pcl"});
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // The plain limit decodes each picture to the planes the kit draws, or the figures would
  // compare different work.
  void checkSamePlanes() {
    pc::VideoAdapter& video = rt->machine().video;
    for (const Picture& p : pictures) {
      Planes raw;
      rawDecode(p.pcx.data(), p.pcx.size(), raw.starts());
      for (const char* library : {"Bench.pcl", "Big.pcl"}) {
        if (std::string(library) == "Big.pcl" && &p != &pictures[0]) continue;
        kit::SetDisplayMode(*kit, 1);
        if (kit::ShowLibraryPicture(*kit, library, p.key, 0, 0, 0) != kit::kDone) {
          std::fprintf(stderr, "bench_kit: the kit cannot draw %s from %s\n", p.key.c_str(),
                       library);
          std::exit(1);
        }
        const int used = (p.width + 7) / 8;
        for (int y = 0; y < p.height; ++y)
          for (int plane = 0; plane < 4; ++plane)
            for (int b = 0; b < used; ++b) {
              const std::size_t at = std::size_t(y) * kBytesPerRow + std::size_t(b);
              if (video.planeByte(plane, at) != raw.plane[std::size_t(plane)][at]) {
                std::fprintf(stderr, "bench_kit: the plain decode of %s differs from the kit's\n",
                             p.key.c_str());
                std::exit(1);
              }
            }
      }
    }
  }

  fs::path dir;
  std::vector<Picture> pictures;
  runtime::Host host;
  std::unique_ptr<runtime::Runtime> rt;
  std::unique_ptr<kit::Kit> kit;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The kit's own planes: the plain limits write where the kit writes.
PlaneStarts kitPlanes() {
  pc::VideoAdapter& video = fixture().rt->machine().video;
  PlaneStarts starts;
  for (int p = 0; p < 4; ++p) starts[std::size_t(p)] = video.planeMemory(p).data();
  return starts;
}

void kitFile(benchmark::State& state, const char* library, const Picture& p) {
  Fixture& f = fixture();
  // The kit keeps the index of the library it looked in last: the cases before this one may
  // have used the other library, and a show that keeps to one library finds its index there.
  // The first lookup, untimed, reads it again (9 ms for the 10 000 entries, which a short
  // repetition would otherwise spread over its few turns).
  kit::ShowLibraryPicture(*f.kit, library, p.key, 0, 0, 0);
  for (auto _ : state) {
    const std::int16_t status = kit::ShowLibraryPicture(*f.kit, library, p.key, 0, 0, 0);
    if (status != kit::kDone) state.SkipWithError("the kit failed");
    benchmark::DoNotOptimize(status);
  }
}

void kitMemory(benchmark::State& state, const Picture& p) {
  Fixture& f = fixture();
  for (auto _ : state) {
    const std::int16_t status = kit::DrawPcxPicture(*f.kit, p.pcx, 0, 0, 0);
    if (status != kit::kDone) state.SkipWithError("the kit failed");
    benchmark::DoNotOptimize(status);
  }
}

void rawFile(benchmark::State& state, const Picture& p) {
  const PlaneStarts planes = kitPlanes();
  static Bytes buffer(1 << 20);
  for (auto _ : state) {
    const int fd = ::open(p.file.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd < 0 ? -1 : ::read(fd, buffer.data(), buffer.size());
    if (fd >= 0) ::close(fd);
    if (got < ssize_t(kit::kPcxHeaderSize)) {
      state.SkipWithError("cannot read the picture");
      break;
    }
    rawDecode(buffer.data(), std::size_t(got), planes);
    benchmark::DoNotOptimize(planes[0]);
    benchmark::ClobberMemory();
  }
}

void rawMemory(benchmark::State& state, const Picture& p) {
  const PlaneStarts planes = kitPlanes();
  for (auto _ : state) {
    rawDecode(p.pcx.data(), p.pcx.size(), planes);
    benchmark::DoNotOptimize(planes[0]);
    benchmark::ClobberMemory();
  }
}

void planeCopy(benchmark::State& state, const Picture& p) {
  static Planes from;
  const PlaneStarts to = kitPlanes();
  const std::size_t used = std::size_t(p.width + 7) / 8;
  for (auto _ : state) {
    for (int y = 0; y < p.height; ++y)
      for (std::size_t plane = 0; plane < 4; ++plane) {
        const std::size_t at = std::size_t(y) * kBytesPerRow;
        std::memcpy(to[plane] + at, from.plane[plane].data() + at, used);
      }
    benchmark::DoNotOptimize(to[0]);
    benchmark::ClobberMemory();
  }
}

#ifdef DV_HAVE_SDL2_IMAGE
void sdlLoad(benchmark::State& state, const Picture& p, bool fromFile) {
  for (auto _ : state) {
    SDL_RWops* rw = fromFile ? SDL_RWFromFile(p.file.c_str(), "rb")
                             : SDL_RWFromConstMem(p.pcx.data(), int(p.pcx.size()));
    SDL_Surface* surface = IMG_Load_RW(rw, 1);
    if (!surface) {
      state.SkipWithError(IMG_GetError());
      break;
    }
    benchmark::DoNotOptimize(surface->pixels);
    SDL_FreeSurface(surface);
  }
}
#endif

// Keeps each case's median time (the plain time when there are no repetitions) for the table
// of ratios printed after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(::isatty(1) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (median || single) micros[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  double get(const std::string& name) const {
    const auto at = micros.find(name);
    return at == micros.end() ? 0 : at->second;
  }
  std::map<std::string, double> micros;  // by case name, in the cases' unit (µs)
};

void printRatios(const RatioReporter& r) {
  auto ratio = [](double a, double b) { return b > 0 && a > 0 ? a / b : 0.0; };
  std::printf("\nmedians in us; ratios of the medians\n");
  std::printf("%-17s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", "picture", "kit_file", "kit_mem",
              "sdl_file", "sdl_mem", "raw_file", "raw_mem", "memcpy", "kit/raw", "kit/sdlf",
              "kit/sdlm");
  for (const Picture& p : fixture().pictures) {
    auto get = [&](const char* kind) { return r.get(kind + ("/" + p.name)); };
    const double kf = get("kit_file"), km = get("kit_mem"), sf = get("sdl_file");
    const double sm = get("sdl_mem"), raw = get("raw_file");
    std::printf("%-17s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n",
                p.name.c_str(), kf, km, sf, sm, raw, get("raw_mem"), get("memcpy"), ratio(kf, raw),
                ratio(kf, sf), ratio(km, sm));
  }
  const Picture& first = fixture().pictures[0];
  const double big = r.get("kit_file/last_of_10000_" + first.name);
  std::printf("%-17s %8.2f  (x %.2f the same picture in the small library, x %.2f raw_file)\n",
              "last of 10 000", big, ratio(big, r.get("kit_file/" + first.name)),
              ratio(big, r.get("raw_file/" + first.name)));
}

}  // namespace

int main(int argc, char** argv) {
  // Repetitions in random interleaved order unless the command line says otherwise (flags
  // given come after these, so they win).
  std::string defaults[] = {"--benchmark_repetitions=30",
                            "--benchmark_enable_random_interleaving=true",
                            "--benchmark_min_time=0.01", "--benchmark_report_aggregates_only=true"};
  std::vector<char*> args = {argv[0]};
  for (std::string& d : defaults) args.push_back(d.data());
  args.insert(args.end(), argv + 1, argv + argc);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  Fixture& f = fixture();
  for (const Picture& p : f.pictures) {
    auto add = [&](const std::string& kind, auto&& fn) {
      benchmark::RegisterBenchmark((kind + "/" + p.name).c_str(), fn)
          ->Unit(benchmark::kMicrosecond);
    };
    add("kit_file", [&p](benchmark::State& s) { kitFile(s, "Bench.pcl", p); });
    add("raw_file", [&p](benchmark::State& s) { rawFile(s, p); });
#ifdef DV_HAVE_SDL2_IMAGE
    add("sdl_file", [&p](benchmark::State& s) { sdlLoad(s, p, true); });
    add("sdl_mem", [&p](benchmark::State& s) { sdlLoad(s, p, false); });
#endif
    add("kit_mem", [&p](benchmark::State& s) { kitMemory(s, p); });
    add("raw_mem", [&p](benchmark::State& s) { rawMemory(s, p); });
    add("memcpy", [&p](benchmark::State& s) { planeCopy(s, p); });
  }
  const Picture& first = f.pictures[0];
  benchmark::RegisterBenchmark(("kit_file/last_of_10000_" + first.name).c_str(),
                               [&first](benchmark::State& s) { kitFile(s, "Big.pcl", first); })
      ->Unit(benchmark::kMicrosecond);

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
