// A script file of any bytes through the whole show, headless on the virtual clock, in each
// of the three layouts, with a small valid picture library beside it and a key script that
// types a name, answers the concealment screen and leaves the closing pages. Whatever the
// script holds, the show ends: normally (status 0) or with the run-time error report of one of
// the errors a script can cause; the events come in time
// order, the cursor stays on the grid and no file is left open.
//
// Scripts up to the size dvscript stores (16 MiB) are taken. The events are checked as they
// come, not kept, so a long show needs no more memory than a short one; fuzz/run gives inputs
// of at most 64 KiB unless told otherwise (--max-len), as a script of megabytes plays for
// minutes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "pcllib/library.h"
#include "pcllib/pcx.h"
#include "show/show.h"

namespace {

// The user of a fuzzed show: types a name (or an answer) whenever the show waits for a typed
// line, and presses Enter whenever the show has written nothing for two seconds (ending a
// pause early, or leaving a closing page). It checks each event as it comes and stops a show
// that runs for more than four hours of machine time, or asks for more than a thousand typed
// lines, for each 8 KiB of its script: no script can fill that (a turn takes a few seconds
// and at least ten bytes).
class User : public runtime::Host {
 public:
  explicit User(std::size_t scriptSize) : scale_(std::max<double>(1, double(scriptSize) / 8192)) {}
  void pump(runtime::Runtime& rt) override {
    if (rt.now() > 4 * 3600.0 * scale_) throw dvfuzz::TimeLimitReached{};
    if (rt.now() - lastEvent_ > 2 && rt.machine().keyboard.empty()) {
      rt.machine().keyboard.press({13, 0x1C});
      lastEvent_ = rt.now();
    }
  }
  void awaitTyping(runtime::Runtime& rt) override {
    for (char c : std::string(typed_++ == 0 ? "Ann" : "1"))
      rt.machine().keyboard.press({std::uint8_t(c), 0});
    rt.machine().keyboard.press({13, 0x1C});
    if (typed_ > 1000 * scale_) throw dvfuzz::TimeLimitReached{};
  }
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override {
    (void)rt;
    dvfuzz::Check(e.t >= lastEvent_, "events out of time order");
    if (e.kind == runtime::EventKind::Text) {
      dvfuzz::Check(e.integer("row") >= 1 && e.integer("row") <= 30, "text written off the grid");
      dvfuzz::Check(e.integer("col") >= 1 && e.integer("col") <= 80, "text written off the grid");
    }
    if (e.kind == runtime::EventKind::Error) reportedErrors.insert(e.integer("number"));
    lastEvent_ = e.t;
  }
  std::set<std::int64_t> reportedErrors;

 private:
  double scale_;
  double lastEvent_ = 0;
  double typed_ = 0;
};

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

}  // namespace

// Input: a byte choosing the adapter and the hour, then the script file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16 * 1024 * 1024 + 1) return 0;
  dvfuzz::Input in(data, size);
  const std::uint8_t control = in.byte();
  const pc::AdapterKind adapter = control % 3 == 0   ? pc::AdapterKind::Vga
                                  : control % 3 == 1 ? pc::AdapterKind::Ega
                                                     : pc::AdapterKind::Cga;
  const double start = double((control / 3) % 24) * 3600 + 1800;
  const std::filesystem::path& dir = showDir();
  dvfuzz::WriteBytes(dir / "DVScr.dat", in.rest());

  User user(size);
  runtime::Runtime rt(dvfuzz::MachineOptions(adapter, dir, start), user);
  int status = 0;
  try {
    status = runtime::RunProgram(rt, show::RunShow);
  } catch (const runtime::ProgramEnd& end) {
    status = end.status;
  } catch (const dvfuzz::TimeLimitReached&) {
    dvfuzz::Fail(
        "the show ran for more than four machine hours, or a thousand typed lines, for each 8 KiB");
  }

  dvfuzz::Check(status == 0 || status == runtime::kIllegalFunctionCall ||
                    status == runtime::kInputPastEndOfFile || status == runtime::kFileNotFound,
                "the show ended with a status no script can cause");
  if (status != 0) {
    dvfuzz::Check(user.reportedErrors.count(status) != 0,
                  "the show stopped without reporting its error");
  }
  if (rt.cursorRow() < 1 || rt.cursorRow() > rt.gridRows() || rt.cursorColumn() < 1 ||
      rt.cursorColumn() > 81) {
    dvfuzz::Fail("the cursor left the grid: row " + std::to_string(rt.cursorRow()) + " of " +
                 std::to_string(rt.gridRows()) + ", column " + std::to_string(rt.cursorColumn()) +
                 " (status " + std::to_string(status) + ")");
  }
  dvfuzz::Check(rt.openFileCount() == 0, "the show left a file open");
  return 0;
}
