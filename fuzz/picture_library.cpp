// A picture library of any bytes through the picture kit, as the show uses it for the display
// codes 0, 5 and 7: FindLibraryEntry, ReadLibraryPalette, ApplyPalette and ShowLibraryPicture
// at any position. Every operation answers with one of the kit's statuses, agrees with the
// lookup, leaves the palette buffer alone when it fails, leaves no file open but the library
// the kit indexed last, and that one closed when the kit goes (the process's descriptors are
// counted), and never writes outside video memory (the sanitizers watch the
// adapter's memory). A picture found is drawn as the tests' plain drawer of PCX pictures draws
// it, over a screen that is not blank: the same status, and every byte of video memory alike.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kit/operations.h"
#include "pc/video.h"
#include "state/state.h"
#include "support/pcx_oracle.h"

namespace {

bool knownStatus(std::int16_t status) {
  switch (status) {
    case kit::kDone:
    case kit::kCannotOpen:
    case kit::kReadFailed:
    case kit::kNotPcx:
    case kit::kNoDisplay:
    case kit::kWrongMode:
    case kit::kNotLibrary:
    case kit::kBadMarker:
    case kit::kNotFound:
      return true;
    default:
      return false;
  }
}

// Fills the display's memory with bytes that are not all alike, so that a byte written where
// it should not be, or bits kept that should not be, show.
void paintPattern(pc::VideoAdapter& video, const kit::DisplayType& display) {
  if (display.memory == kit::Memory::Cga) {
    for (std::size_t at = 0; at < pc::VideoAdapter::kCgaSize; ++at)
      video.writeCga(at, std::uint8_t(at * 37 + 11));
    return;
  }
  std::vector<std::uint8_t> bytes(pc::VideoAdapter::kPlaneSize);
  for (int plane = 0; plane < 4; ++plane) {
    for (std::size_t at = 0; at < bytes.size(); ++at)
      bytes[at] = std::uint8_t(at * 29 + std::size_t(plane) * 71 + (at >> 8));
    video.writePlaneSpan(plane, 0, bytes.data(), bytes.size());
  }
}

// The data of the library entry of `name` (the lookup found it): what its record claims, or
// what the file holds when it ends early.
std::vector<std::uint8_t> pictureData(const std::filesystem::path& library,
                                      const std::string& name) {
  std::FILE* file = std::fopen(library.c_str(), "rb");
  dvfuzz::Check(file != nullptr, "cannot open the scratch library");
  std::uint32_t size = 0;
  dvfuzz::Check(kit::FindLibraryEntry(file, name, &size) == kit::kDone,
                "the lookup found the picture once only");
  const auto left = std::filesystem::file_size(library) - std::uint64_t(std::ftell(file));
  std::vector<std::uint8_t> data(std::size_t(std::min<std::uint64_t>(size, left)));
  data.resize(std::fread(data.data(), 1, data.size(), file));
  std::fclose(file);
  return data;
}

const char* const kNames[] = {"HEARTFC1.pcx", "heartfc2.PCX", "face.pcx", "FACEU.pcx"};

}  // namespace

// Input: a byte choosing the display and the picture name, x and y (16 bits each), a byte
// giving the length of a name of the input's own (0: one of the usual names), that name, then
// the library's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 200000) return 0;
  dvfuzz::Input in(data, size);
  const std::uint8_t control = in.byte();
  const std::int16_t code = std::int16_t(control % 3 == 0 ? 7 : control % 3 == 1 ? 5 : 0);
  const std::int16_t x = std::int16_t(in.word());
  const std::int16_t y = std::int16_t(in.word());
  const std::size_t ownNameLength = in.byte() % 17;
  std::string name =
      ownNameLength ? std::string(in.take(ownNameLength)) : std::string(kNames[(control / 3) % 4]);
  const std::filesystem::path dir = dvfuzz::ScratchDir();
  dvfuzz::WriteBytes(dir / "DemoLib.pcl", in.rest());

  // The lookup on its own.
  std::int16_t found = 0;
  {
    std::FILE* file = std::fopen((dir / "DemoLib.pcl").c_str(), "rb");
    dvfuzz::Check(file != nullptr, "cannot open the scratch library");
    std::uint32_t entrySize = 0;
    found = kit::FindLibraryEntry(file, name, &entrySize);
    std::fclose(file);
    dvfuzz::Check(found == kit::kDone || found == kit::kReadFailed || found == kit::kNotLibrary ||
                      found == kit::kBadMarker || found == kit::kNotFound,
                  "FindLibraryEntry gave a status it cannot give");
  }

  dvfuzz::LimitedHost host(60);
  runtime::Runtime rt(dvfuzz::MachineOptions(pc::AdapterKind::Vga, dir), host);
  if (code == 7) rt.SetScreenMode(12);
  if (code == 5) rt.SetScreenMode(9);
  const int descriptors = dvfuzz::OpenDescriptors();
  std::optional<show::Show> show(std::in_place, rt);
  show::Show& s = *show;
  const int withShow = dvfuzz::OpenDescriptors();

  dvfuzz::Check(kit::SetDisplay(s.kit, code) == kit::kDone, "SetDisplay refused a display code");
  dvfuzz::Check(kit::SetDisplayMode(s.kit, 1) == kit::kDone, "SetDisplayMode(1) failed");
  const int mode = rt.machine().video.mode();

  kit::PaletteWords palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = std::int16_t(0x5A5A + i);
  const kit::PaletteWords before = palette;
  const std::int16_t read = kit::ReadLibraryPalette(s.kit, code, "DemoLib.pcl", name, palette);
  dvfuzz::Check(knownStatus(read), "ReadLibraryPalette gave an unknown status");
  if (read != kit::kDone)
    dvfuzz::Check(palette == before, "a failed palette read changed the buffer");
  if (found != kit::kDone) dvfuzz::Check(read == found, "the palette read and the lookup disagree");
  dvfuzz::Check(dvfuzz::OpenDescriptors() <= withShow + 1,
                "a file but the library indexed last was left open");

  dvfuzz::Check(kit::ApplyPalette(s.kit, palette) == kit::kDone, "ApplyPalette failed");
  const kit::DisplayType& display = *kit::FindDisplay(code);
  pc::VideoAdapter& video = rt.machine().video;
  paintPattern(video, display);
  dvtest::VideoMemory expected, drawn;
  dvtest::ReadVideoMemory(video, display, expected);
  const std::int16_t shown = kit::ShowLibraryPicture(s.kit, "DemoLib.pcl", name, x, y, 0);
  dvfuzz::Check(knownStatus(shown), "ShowLibraryPicture gave an unknown status");
  if (found != kit::kDone) dvfuzz::Check(shown == found, "the picture and the lookup disagree");
  if (found == kit::kDone) {
    const std::vector<std::uint8_t> picture = pictureData(dir / "DemoLib.pcl", name);
    dvfuzz::Check(dvtest::DrawPcxPlainly(display, picture, x, y, 0, expected) == shown,
                  "the kit's status differs from the plain drawer's");
  }
  dvtest::ReadVideoMemory(video, display, drawn);
  dvfuzz::Check(drawn.planes == expected.planes && drawn.cga == expected.cga,
                "the kit drew otherwise than the plain drawer (or drew a picture not found)");
  dvfuzz::Check(rt.machine().video.mode() == mode, "showing a picture changed the video mode");
  dvfuzz::Check(dvfuzz::OpenDescriptors() <= withShow + 1,
                "a file but the library indexed last was left open");

  // A library that is not there.
  dvfuzz::Check(kit::ShowLibraryPicture(s.kit, "NoSuch.pcl", name, x, y, 0) == kit::kCannotOpen,
                "a missing library did not give -1");
  show.reset();
  dvfuzz::Check(dvfuzz::OpenDescriptors() == descriptors, "the kit left its library open");
  return 0;
}
