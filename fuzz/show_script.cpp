// A script file of any bytes through the whole show, headless on the virtual clock, in each
// of the three layouts, with a small valid picture library beside it and a key script that
// types a name, answers the concealment screen and leaves the closing pages. Whatever the
// script holds, the show ends: normally (status 0), with the run-time error report of one of
// the errors a script can cause, or because the key script ran out; the events come in time
// order, the cursor stays on the grid and no file is left open.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/headless/headless_host.h"
#include "pcllib/library.h"
#include "pcllib/pcx.h"
#include "show/show.h"

namespace {

constexpr const char* kKeys =
    "input Ann\\r\n"
    "input 1\\r\n"
    "input 2\\r\n"
    "input 3\\r\n"
    "on \"Press ENTER to continue\" +0.5 \\r\n"
    "on \"Press ENTER to continue\" +0.5 \\r\n"
    "on \"Press ENTER to continue\" +0.5 \\r\n"
    "on \"Press ENTER to continue\" +0.5 \\r\n";

pcllib::LibraryPicture picture(const std::string& key, int width, int height, std::uint8_t colour) {
  pcllib::IndexedImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(std::size_t(width) * std::size_t(height), colour);
  for (int i = 0; i < 16; ++i)
    image.palette[std::size_t(i)] = {std::uint8_t(i * 17), std::uint8_t(255 - i * 17), 0x55};
  return {key, pcllib::EncodePcx(image)};
}

// The library every run finds: the gallery's three pictures and a few for the turns.
const std::filesystem::path& showDir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = dvfuzz::ScratchDir() / "show";
    std::filesystem::create_directories(d);
    pcllib::WriteLibrary(d / "DemoLib.pcl",
                         {picture("HEARTFC1.PCX", 24, 12, 1), picture("HEARTFC2.PCX", 24, 12, 2),
                          picture("HEARTFC3.PCX", 24, 12, 3), picture("FACE    .PCX", 37, 20, 4),
                          picture("FACEU   .PCX", 16, 30, 5), picture("ROOM    .PCX", 44, 10, 6),
                          picture("SCENE123.PCX", 8, 8, 7)});
    return d;
  }();
  return dir;
}

const headless::KeyScript& keys() {
  static const headless::KeyScript script = headless::ParseKeyScript(kKeys);
  return script;
}

}  // namespace

// Input: a byte choosing the adapter and the hour, then the script file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  dvfuzz::Input in(data, size);
  const std::uint8_t control = in.byte();
  const pc::AdapterKind adapter = control % 3 == 0   ? pc::AdapterKind::Vga
                                  : control % 3 == 1 ? pc::AdapterKind::Ega
                                                     : pc::AdapterKind::Cga;
  const double start = double((control / 3) % 24) * 3600 + 1800;
  const std::filesystem::path& dir = showDir();
  dvfuzz::WriteBytes(dir / "DVScr.dat", in.rest());

  headless::HeadlessOptions options;
  options.keys = keys();
  options.idleLimitSeconds = 60;
  headless::HeadlessHost host(options);
  runtime::Runtime rt(dvfuzz::MachineOptions(adapter, dir, start), host);
  int status = 0;
  try {
    status = runtime::RunProgram(rt, show::RunShow);
  } catch (const runtime::ProgramEnd& end) {
    status = end.status;
  }
  host.finish(rt);
  const headless::Results& results = host.results();

  dvfuzz::Check(status == 0 || status == headless::kKeysRanOut ||
                    status == runtime::kIllegalFunctionCall ||
                    status == runtime::kInputPastEndOfFile || status == runtime::kFileNotFound,
                "the show ended with a status no script can cause");
  if (status != 0 && status != headless::kKeysRanOut) {
    bool reported = false;
    for (const runtime::Event& e : results.events)
      if (e.ev == "error" && e.integer("number") == status) reported = true;
    dvfuzz::Check(reported, "the show stopped without reporting its error");
  }
  for (std::size_t i = 1; i < results.events.size(); ++i)
    dvfuzz::Check(results.events[i - 1].t <= results.events[i].t, "events out of time order");
  for (const runtime::Event& e : results.events) {
    if (e.ev != "text") continue;
    dvfuzz::Check(e.integer("row") >= 1 && e.integer("row") <= 30, "text written off the grid");
    dvfuzz::Check(e.integer("col") >= 1 && e.integer("col") <= 80, "text written off the grid");
  }
  dvfuzz::Check(rt.cursorRow() >= 1 && rt.cursorRow() <= rt.gridRows(), "the cursor left the grid");
  dvfuzz::Check(rt.cursorColumn() >= 1 && rt.cursorColumn() <= 81, "the cursor left the grid");
  dvfuzz::Check(rt.openFileCount() == 0, "the show left a file open");
  return 0;
}
