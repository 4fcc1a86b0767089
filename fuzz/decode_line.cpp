// One stored script line of any bytes through DecodeLine: either every character comes back
// shifted down by its position, or the line is refused with "Illegal function call" exactly
// when some code is smaller than its position.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "script/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string stored(reinterpret_cast<const char*>(data), size);
  bool decodable = true;
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] < i + 1) decodable = false;

  try {
    const std::string plain = script::DecodeLine(stored);
    dvfuzz::Check(decodable, "an undecodable line was decoded");
    dvfuzz::Check(plain.size() == stored.size(), "the decoded line has another length");
    for (std::size_t i = 0; i < size; ++i) {
      const int code = static_cast<unsigned char>(plain[i]);
      dvfuzz::Check(code == data[i] - int(i + 1), "a character decoded to the wrong code");
      dvfuzz::Check(code <= 254, "a decoded code above 254");
    }
  } catch (const runtime::RuntimeError& e) {
    dvfuzz::Check(!decodable, "a decodable line was refused");
    dvfuzz::Check(e.number() == runtime::kIllegalFunctionCall, "the wrong error for a line");
  }
  return 0;
}
