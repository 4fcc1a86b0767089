// The picture kit beside SDL2_image, PIL and the plain limits, on the same bytes.
//
// Pictures: flat ones (large single-colour areas, few long runs, as the sample show's are) and
// dithered ones (a noisy photograph brought down to 16 colours), each at the sample's sizes
// 208x160, 254x367, 363x254 (widths that end inside a byte) and 640x480. Every case turns
// through 16 different pictures of its kind and size, one a turn, so the bytes read are not the
// ones the caches hold from the turn before (a show draws each picture once in a while, not the
// same one again and again). For every kind and size:
//   kit_file  ShowLibraryPicture from a library file: lookup, open, read, decode into planes
//   kit_mem   DrawPcxPicture from the picture's bytes in memory: decode into planes
//   sdl_file  IMG_Load_RW from SDL_RWFromFile on the picture as a file of its own
//   sdl_mem   IMG_Load_RW from SDL_RWFromConstMem on the same bytes
//   pil_file  PIL (Pillow) in a python3 process: Image.open(file).load(), timed by itself
//   pil_mem   the same from the bytes in memory (io.BytesIO)
//   rle_file  the limit of the file case: open, one read, close, and rle_mem's decode
//   rle_mem   the limit of the decode: the run-length codes of each plane line decoded into
//             the planes eight literal bytes at a time, no header checks
//   memcpy    the limit of the output: the decoded plane lines copied into the planes
// and, for a library of 10 000 entries, kit_file of its last entry (one flat 208x160 picture).
// PIL's figures need a python3 with PIL (Debian's python3-pil); without one they are left out.
//
// Cases are registered picture by picture, so kinds alternate, and by default run as 30 short
// repetitions in random interleaved order (flags given on the command line override these):
// a machine's speed can drift within seconds, and short turns taken in a mixed order put each
// drift on every case alike, so the ratios of the medians hold still where the times do not.
// After the runs a table gives each picture's medians and the ratios kit_mem / rle_mem,
// kit_mem / memcpy, kit_file / sdl_file and kit_file / pil_file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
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
// `variant` moves the sun, the house and the hill, so each variant's runs differ.
pcllib::IndexedImage flatPicture(int w, int h, int variant) {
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
      const int shift = variant * w / 40;
      const int hill = h * 2 / 3 - (x * (w - x)) / (4 * w) + variant * h / 80;
      const int sx = w * 3 / 4 - shift - x, sy = h / 5 - y, r = std::min(w, h) / 8;
      const int house = w / 5 + shift;
      if (sx * sx + sy * sy < r * r) c = 14;                                     // the sun
      if (y > hill) c = 6;                                                       // the hill
      if (x > house && x < house + w / 6 && y > h / 2 && y < h * 4 / 5) c = 12;  // the house
      if (y > h * 9 / 10) c = 9;                                                 // the water
      img.pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = c;
    }
  return img;
}

// A photograph-like picture: smooth colour fields with noise, reduced to 16 colours with
// dithering, as pcllib convert makes them from a PNG.
// `variant` seeds the noise and turns the colour fields.
pcllib::IndexedImage ditheredPicture(int w, int h, int variant) {
  imaging::Image img;
  img.width = w;
  img.height = h;
  std::mt19937 random(std::uint32_t(7 + variant));
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto c = [&](int v) { return std::uint8_t(std::clamp(v + noise(random), 0, 255)); };
      img.pixels.push_back({c((x * 255 / w + variant * 16) % 256), c(y * 255 / h),
                            c(128 + (x - y) / 8 + variant * 5)});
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

// The limit of decoding: each plane line's run-length codes written straight into its plane at
// rows of 80 bytes, the line's padding byte included; nothing is checked but the end of the
// data. Eight codes are read at once: the literal bytes up to the first run among them are
// stored in one move of eight, a run's byte in moves of eight however short the run (a long
// run's sixteen at a time). Those moves may write up to fifteen bytes past the line, into the row
// after it (written again when its turn comes) or past the picture's right edge: the limit leaves
// the screen beside the picture as it likes, where the kit may not. Good for the pictures pcllib
// writes, whose runs end with their lines. The timed cases decode into the kit's own planes, the
// same memory the kit draws into.
void rleDecode(const std::uint8_t* pcx, std::size_t size, const PlaneStarts& planes) {
  constexpr std::uint64_t kHigh = 0x8080808080808080u, kOnes = 0x0101010101010101u;
  const int lineBytes = pcx[66] | pcx[67] << 8;
  const int height = (pcx[10] | pcx[11] << 8) - (pcx[6] | pcx[7] << 8) + 1;
  const std::uint8_t* in = pcx + kit::kPcxHeaderSize;
  // The last codes are read one by one, so no read of eight reaches past the data.
  const std::uint8_t* const end = pcx + size;
  for (int row = 0; row < height; ++row)
    for (int p = 0; p < 4; ++p) {
      std::uint8_t* out = planes[std::size_t(p)] + std::size_t(row) * kBytesPerRow;
      std::uint8_t* const lineEnd = out + lineBytes;
      while (out < lineEnd && end - in >= 8) {
        std::uint64_t w;
        std::memcpy(&w, in, 8);
        // A code of 0xC0 or more (a run) has both top bits set.
        const std::uint64_t runs = w & (w << 1) & kHigh;
        const auto literals =
            std::min<std::ptrdiff_t>(runs ? std::countr_zero(runs) / 8 : 8, lineEnd - out);
        if (literals > 0) {
          std::memcpy(out, &w, 8);
          in += literals;
          out += literals;
          continue;
        }
        const int n = int(w & 0x3F);
        const std::uint64_t bytes = (w >> 8 & 0xFF) * kOnes;
        in += 2;
        std::memcpy(out, &bytes, 8);
        for (int i = 8; i < n; i += 16) {
          std::memcpy(out + i, &bytes, 8);
          std::memcpy(out + i + 8, &bytes, 8);
        }
        out += n;
      }
      while (out < lineEnd && in < end) {
        const std::uint8_t code = *in++;
        if (code >= 0xC0) {
          const int n = code & 0x3F;
          if (in == end) return;
          std::memset(out, *in++, std::size_t(n));
          out += n;
        } else {
          *out++ = code;
        }
      }
    }
}

// One of a case's pictures.
struct Variant {
  std::string key;  // its file and library name
  Bytes pcx;
  fs::path file;
  Planes decoded;  // its plane lines, the copy's source
};

// A kind and size: the pictures a case turns through.
struct Picture {
  std::string name;  // kind and size, as the cases are named
  int width = 0, height = 0;
  std::vector<Variant> variants;
};

constexpr int kVariants = 16;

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
        p.width = w;
        p.height = h;
        p.variants.resize(kVariants);
        for (int n = 0; n < kVariants; ++n) {
          Variant& v = p.variants[std::size_t(n)];
          char key[16];
          std::snprintf(key, sizeof key, "%c%dV%02d.PCX", flat ? 'F' : 'D', w, n);
          v.key = key;
          v.pcx = pcllib::EncodePcx(flat ? flatPicture(w, h, n) : ditheredPicture(w, h, n));
          v.file = dir / v.key;
          std::ofstream(v.file, std::ios::binary)
              .write(reinterpret_cast<const char*>(v.pcx.data()), std::streamsize(v.pcx.size()));
          rleDecode(v.pcx.data(), v.pcx.size(), v.decoded.starts());
          entries.push_back({pcllib::KeyForFileName(v.key), v.pcx});
        }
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
    const Variant& lastOne = pictures[0].variants[0];
    const kit::EntryRecordBytes last =
        kit::EntryRecord(pcllib::KeyForFileName(lastOne.key), std::uint32_t(lastOne.pcx.size()));
    big.insert(big.end(), last.begin(), last.end());
    big.insert(big.end(), lastOne.pcx.begin(), lastOne.pcx.end());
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

  // The limit decodes each picture to the planes the kit draws, or the figures would compare
  // different work.
  void checkSamePlanes() {
    pc::VideoAdapter& video = rt->machine().video;
    for (const Picture& p : pictures) {
      for (const Variant& v : p.variants) {
        for (const char* library : {"Bench.pcl", "Big.pcl"}) {
          if (std::string(library) == "Big.pcl" && &v != &pictures[0].variants[0]) continue;
          kit::SetDisplayMode(*kit, 1);
          if (kit::ShowLibraryPicture(*kit, library, v.key, 0, 0, 0) != kit::kDone) {
            std::fprintf(stderr, "bench_kit: the kit cannot draw %s from %s\n", v.key.c_str(),
                         library);
            std::exit(1);
          }
          const int used = (p.width + 7) / 8;
          for (int y = 0; y < p.height; ++y)
            for (int plane = 0; plane < 4; ++plane)
              for (int b = 0; b < used; ++b) {
                const std::size_t at = std::size_t(y) * kBytesPerRow + std::size_t(b);
                if (video.planeByte(plane, at) != v.decoded.plane[std::size_t(plane)][at]) {
                  std::fprintf(stderr,
                               "bench_kit: the limit's decode of %s differs from the kit's\n",
                               v.key.c_str());
                  std::exit(1);
                }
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

// The next of a case's pictures, turn by turn.
class Turns {
 public:
  explicit Turns(const Picture& p) : p_(p) {}
  const Variant& next() { return p_.variants[std::size_t(n_++ % p_.variants.size())]; }

 private:
  const Picture& p_;
  std::size_t n_ = 0;
};

void kitFile(benchmark::State& state, const char* library, const Picture& p, bool turn = true) {
  Fixture& f = fixture();
  // The kit keeps the index of the library it looked in last: the cases before this one may
  // have used the other library, and a show that keeps to one library finds its index there.
  // The first lookup, untimed, reads it again (9 ms for the 10 000 entries, which a short
  // repetition would otherwise spread over its few turns).
  kit::ShowLibraryPicture(*f.kit, library, p.variants[0].key, 0, 0, 0);
  Turns turns(p);
  for (auto _ : state) {
    const Variant& v = turn ? turns.next() : p.variants[0];
    const std::int16_t status = kit::ShowLibraryPicture(*f.kit, library, v.key, 0, 0, 0);
    if (status != kit::kDone) state.SkipWithError("the kit failed");
    benchmark::DoNotOptimize(status);
  }
}

void kitMemory(benchmark::State& state, const Picture& p) {
  Fixture& f = fixture();
  Turns turns(p);
  for (auto _ : state) {
    const std::int16_t status = kit::DrawPcxPicture(*f.kit, turns.next().pcx, 0, 0, 0);
    if (status != kit::kDone) state.SkipWithError("the kit failed");
    benchmark::DoNotOptimize(status);
  }
}

void rleFile(benchmark::State& state, const Picture& p) {
  const PlaneStarts planes = kitPlanes();
  static Bytes buffer(1 << 20);
  Turns turns(p);
  for (auto _ : state) {
    const int fd = ::open(turns.next().file.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd < 0 ? -1 : ::read(fd, buffer.data(), buffer.size());
    if (fd >= 0) ::close(fd);
    if (got < ssize_t(kit::kPcxHeaderSize)) {
      state.SkipWithError("cannot read the picture");
      break;
    }
    rleDecode(buffer.data(), std::size_t(got), planes);
    benchmark::DoNotOptimize(planes[0]);
    benchmark::ClobberMemory();
  }
}

void rleMemory(benchmark::State& state, const Picture& p) {
  const PlaneStarts planes = kitPlanes();
  Turns turns(p);
  for (auto _ : state) {
    const Variant& v = turns.next();
    rleDecode(v.pcx.data(), v.pcx.size(), planes);
    benchmark::DoNotOptimize(planes[0]);
    benchmark::ClobberMemory();
  }
}

void planeCopy(benchmark::State& state, const Picture& p) {
  const PlaneStarts to = kitPlanes();
  const std::size_t used = std::size_t(p.width + 7) / 8;
  Turns turns(p);
  for (auto _ : state) {
    const Planes& from = turns.next().decoded;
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
  Turns turns(p);
  for (auto _ : state) {
    const Variant& v = turns.next();
    SDL_RWops* rw = fromFile ? SDL_RWFromFile(v.file.c_str(), "rb")
                             : SDL_RWFromConstMem(v.pcx.data(), int(v.pcx.size()));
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

// PIL's decode of each case's pictures, timed inside a python3 process by itself: for each case
// (a line of its name and its files) 30 repetitions of enough turns through its pictures to
// last some milliseconds, from the file and from the bytes in memory; it prints the case's
// median microseconds for each. The figures go to `micros` as pil_file/NAME and pil_mem/NAME.
constexpr char kPilScript[] = R"(import io, statistics, sys, time
from PIL import Image
for line in sys.stdin:
    name, *files = line.split()
    data = [open(f, 'rb').read() for f in files]
    def turns(load):
        n, spent = 0, 0
        while spent < 0.005:
            start = time.perf_counter()
            for _ in range(len(files)):
                load(n % len(files))
                n += 1
            spent += time.perf_counter() - start
        return spent / n * 1e6
    def from_file(i):
        with Image.open(files[i]) as im:
            im.load()
    def from_memory(i):
        with Image.open(io.BytesIO(data[i])) as im:
            im.load()
    f = statistics.median(turns(from_file) for _ in range(30))
    m = statistics.median(turns(from_memory) for _ in range(30))
    print(name, f, m, flush=True)
)";

// A python3 that has PIL: the one on the PATH, else the system's; empty when neither has it.
std::string pythonWithPil() {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    const std::string probe = std::string(python) + " -c 'import PIL' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return {};
}

void pilFigures(std::map<std::string, double>& micros) {
  const std::string python = pythonWithPil();
  if (python.empty()) {
    std::printf("\nno python3 with PIL (python3-pil): pil_file and pil_mem are left out\n");
    return;
  }
  Fixture& f = fixture();
  const fs::path script = f.dir / "pil_bench.py", cases = f.dir / "pil_cases.txt",
                 out = f.dir / "pil_figures.txt";
  std::ofstream(script) << kPilScript;
  {
    std::ofstream list(cases);
    for (const Picture& p : f.pictures) {
      list << p.name;
      for (const Variant& v : p.variants) list << ' ' << v.file.string();
      list << '\n';
    }
  }
  const std::string command =
      python + " " + script.string() + " <" + cases.string() + " >" + out.string();
  if (std::system(command.c_str()) != 0) {
    std::printf("\nPIL's run failed (%s): pil_file and pil_mem are left out\n", command.c_str());
    return;
  }
  std::ifstream figures(out);
  std::string name;
  double file = 0, memory = 0;
  while (figures >> name >> file >> memory) {
    micros["pil_file/" + name] = file;
    micros["pil_mem/" + name] = memory;
  }
}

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

void printRatios(const RatioReporter& r, const std::map<std::string, double>& pil) {
  auto ratio = [](double a, double b) { return b > 0 && a > 0 ? a / b : 0.0; };
  auto pilGet = [&](const std::string& name) {
    const auto at = pil.find(name);
    return at == pil.end() ? 0.0 : at->second;
  };
  std::printf("\nmedians in us, each case turning through %d pictures; ratios of the medians\n",
              kVariants);
  std::printf("%-17s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", "picture", "kit_file",
              "kit_mem", "sdl_file", "sdl_mem", "pil_file", "pil_mem", "rle_file", "rle_mem",
              "memcpy", "kit/rle", "kit/cpy", "kit/sdl", "kit/pil");
  for (const Picture& p : fixture().pictures) {
    auto get = [&](const char* kind) { return r.get(kind + ("/" + p.name)); };
    const double kf = get("kit_file"), km = get("kit_mem"), sf = get("sdl_file");
    const double pf = pilGet("pil_file/" + p.name), rm = get("rle_mem"), cp = get("memcpy");
    std::printf(
        "%-17s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.3f\n",
        p.name.c_str(), kf, km, sf, get("sdl_mem"), pf, pilGet("pil_mem/" + p.name),
        get("rle_file"), rm, cp, ratio(km, rm), ratio(km, cp), ratio(kf, sf), ratio(kf, pf));
  }
  const Picture& first = fixture().pictures[0];
  const double big = r.get("kit_file/last_of_10000_" + first.name);
  std::printf("%-17s %8.2f  (one picture, x %.2f kit_file of the small library's %s)\n",
              "last of 10 000", big, ratio(big, r.get("kit_file/" + first.name)),
              first.name.c_str());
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
    add("rle_file", [&p](benchmark::State& s) { rleFile(s, p); });
#ifdef DV_HAVE_SDL2_IMAGE
    add("sdl_file", [&p](benchmark::State& s) { sdlLoad(s, p, true); });
    add("sdl_mem", [&p](benchmark::State& s) { sdlLoad(s, p, false); });
#endif
    add("kit_mem", [&p](benchmark::State& s) { kitMemory(s, p); });
    add("rle_mem", [&p](benchmark::State& s) { rleMemory(s, p); });
    add("memcpy", [&p](benchmark::State& s) { planeCopy(s, p); });
  }
  const Picture& first = f.pictures[0];
  benchmark::RegisterBenchmark(
      ("kit_file/last_of_10000_" + first.name).c_str(),
      [&first](benchmark::State& s) { kitFile(s, "Big.pcl", first, false); })
      ->Unit(benchmark::kMicrosecond);

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::map<std::string, double> pil;
  pilFigures(pil);
  printRatios(reporter, pil);
  benchmark::Shutdown();
  return 0;
}
