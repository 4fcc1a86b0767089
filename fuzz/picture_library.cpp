// A picture library of any bytes through the picture kit, as the show uses it for the display
// codes 0, 5 and 7: FindLibraryEntry, ReadLibraryPalette, ApplyPalette and ShowLibraryPicture
// at any position. Every operation answers with one of the kit's statuses, agrees with the
// lookup, leaves the palette buffer alone when it fails, leaves no file open but the library
// the kit indexed last, and that one closed when the kit goes (the process's descriptors are
// counted), and never writes outside video memory (the sanitizers watch the
// adapter's memory).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "kit/operations.h"
#include "state/state.h"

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
  const std::int16_t shown = kit::ShowLibraryPicture(s.kit, "DemoLib.pcl", name, x, y, 0);
  dvfuzz::Check(knownStatus(shown), "ShowLibraryPicture gave an unknown status");
  if (found != kit::kDone) dvfuzz::Check(shown == found, "the picture and the lookup disagree");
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
