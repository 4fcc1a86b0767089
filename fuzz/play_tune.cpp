// Tune texts of any bytes through PlayTune, several in a row on one machine (the tune state
// carries over, as it does in the show): each either plays or is refused with "Illegal
// function call"; the note queue never holds more than it can; a tune played in the
// foreground has finished when PlayTune returns; nothing waits for ever.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"

// Input: tunes separated by a byte 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 512) return 0;
  dvfuzz::LimitedHost host(4 * 3600.0);
  runtime::Runtime rt(dvfuzz::MachineOptions(pc::AdapterKind::Vga, dvfuzz::ScratchDir()), host);
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  bool foregroundKnown = true;
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string_view::npos) end = all.size();
    const std::string tune(all.substr(start, end - start));
    start = end + 1;
    try {
      rt.PlayTune(tune);
      // A tune that switches modes leaves the mode uncertain for this check from then on.
      if (tune.find_first_of("Mm") != std::string::npos) foregroundKnown = false;
      if (foregroundKnown) {
        rt.syncSound();
        dvfuzz::Check(rt.machine().speaker.idle(), "a foreground tune was still playing");
      }
    } catch (const runtime::RuntimeError& e) {
      dvfuzz::Check(e.number() == runtime::kIllegalFunctionCall, "a tune raised the wrong error");
      // The mode may have changed before the refused command.
      if (tune.find_first_of("Mm") != std::string::npos) foregroundKnown = false;
    } catch (const dvfuzz::TimeLimitReached&) {
      dvfuzz::Fail("PlayTune did not return within four hours of machine time");
    }
    dvfuzz::Check(rt.machine().speaker.waiting() <= pc::Speaker::kQueueCapacity,
                  "the note queue holds more than 38 entries");
  }
  return 0;
}
