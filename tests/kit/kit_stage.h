#pragma once
// The picture kit on an emulated PC of its own: run-time services with blank fonts on the
// virtual clock, a fresh folder for the library, and every event kept. Libraries are built
// byte by byte here so that damaged ones can be made as easily as sound ones.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/library_format.h"
#include "kit/operations.h"
#include "pcllib/pcx.h"
#include "runtime/runtime.h"
#include "support/fonts.h"
#include "support/recording_host.h"
#include "support/support.h"

namespace kittest {

using Bytes = std::vector<std::uint8_t>;

using dvtest::RecordingHost;

inline runtime::Options stageOptions(pc::AdapterKind adapter, const std::filesystem::path& dir) {
  runtime::Options o;
  o.adapter = adapter;
  o.clock = runtime::ClockMode::Virtual;
  o.currentDirectory = dir;
  o.fonts = dvtest::BlankFonts();
  return o;
}

// A library header (another magic byte makes a damaged one) and its entries, each a record
// and its data; the record may claim another size or carry another marker.
inline Bytes LibraryHeader(std::uint8_t magic = kit::kLibraryMagic) {
  const kit::LibraryHeaderBytes header = kit::LibraryHeader(magic);
  return Bytes(header.begin(), header.end());
}
inline Bytes Entry(const std::string& key, const Bytes& data,
                   std::uint8_t marker = kit::kEntryMarker, std::int64_t claimedSize = -1) {
  const auto size = std::uint32_t(claimedSize < 0 ? std::int64_t(data.size()) : claimedSize);
  const kit::EntryRecordBytes record = kit::EntryRecord(key, size, marker);
  Bytes b(record.begin(), record.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}
inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A 16-colour picture of the given indices and palette, as pcllib writes it.
inline Bytes Pcx(int width, int height, const std::vector<std::uint8_t>& pixels,
                 const std::array<pc::Rgb, 16>& palette = {}) {
  pcllib::IndexedImage image;
  image.width = width;
  image.height = height;
  image.pixels = pixels;
  image.palette = palette;
  return pcllib::EncodePcx(image);
}

// A PCX header with chosen fields, for pictures pcllib would never write.
struct HeaderFields {
  int bitsPerPixel = 1;
  int xMin = 0, yMin = 0, xMax = 7, yMax = 0;
  int planes = 4;
  int bytesPerLine = 2;
};
inline Bytes PcxHeader(const HeaderFields& f) {
  Bytes h(128, 0);
  auto word = [&](std::size_t at, int v) {
    h[at] = std::uint8_t(v & 0xFF);
    h[at + 1] = std::uint8_t((v >> 8) & 0xFF);
  };
  h[0] = 0x0A;
  h[1] = 5;
  h[2] = 1;
  h[3] = std::uint8_t(f.bitsPerPixel);
  word(4, f.xMin);
  word(6, f.yMin);
  word(8, f.xMax);
  word(10, f.yMax);
  h[65] = std::uint8_t(f.planes);
  word(66, f.bytesPerLine);
  return h;
}

// Colour indices that vary from pixel to pixel in a fixed way.
inline std::vector<std::uint8_t> Pattern(int width, int height, unsigned seed = 1) {
  std::vector<std::uint8_t> px(std::size_t(width) * std::size_t(height));
  std::uint32_t x = seed * 2654435761u + 12345;
  for (auto& p : px) {
    x = x * 1103515245u + 12345u;
    p = std::uint8_t((x >> 16) & 15);
  }
  return px;
}

struct KitStage {
  explicit KitStage(pc::AdapterKind adapter = pc::AdapterKind::Vga)
      : rt(stageOptions(adapter, dir.path()), host), kit(rt) {}

  std::filesystem::path library(const Bytes& bytes, const std::string& name = "Test.pcl") {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return dir / name;
  }
  pc::VideoAdapter& video() { return rt.machine().video; }
  // Selects a display and switches its mode on.
  void display(int code) {
    kit::SetDisplay(kit, std::int16_t(code));
    kit::SetDisplayMode(kit, 1);
  }
  // Paints the whole 16-colour screen in one colour.
  void paint(int colour) {
    for (int y = 0; y < video().pixelHeight(); ++y)
      for (int x = 0; x < video().pixelWidth(); ++x) video().setPixel(x, y, colour);
  }
  std::vector<runtime::Event> eventsNamed(const std::string& ev) const {
    return host.eventsNamed(ev);
  }

  dvtest::TempDir dir;
  RecordingHost host;
  runtime::Runtime rt;
  kit::Kit kit;
};

}  // namespace kittest
