// Files of any bytes through dvscript's library, as `decode`, `check` and `encode` read them:
// a stored script is split into the show's lines, decoded or refused with the line and column
// of the first undecodable character, and walked in the show's reading order; a plain script
// is read as UTF-8 and, when it can be stored, stored and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dvscript/check.h"
#include "dvscript/codec.h"
#include "fuzz_support.h"

namespace {

void checkStored(std::string_view bytes) {
  const std::vector<std::string> lines = dvscript::splitStoredLines(bytes);
  int firstBad = 0, firstBadColumn = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    dvfuzz::Check(lines[i].find_first_of(std::string("\r\x1a", 2)) == std::string::npos,
                  "a stored line holds a line or file end");
    const int column = dvscript::undecodableColumn(lines[i]);
    if (column != 0 && firstBad == 0) {
      firstBad = int(i + 1);
      firstBadColumn = column;
    }
  }
  try {
    const std::vector<std::string> plain = dvscript::decodeScript(bytes);
    dvfuzz::Check(firstBad == 0, "an undecodable script was decoded");
    dvfuzz::Check(plain.size() == lines.size(), "decoding changed the number of lines");
  } catch (const dvscript::ScriptError& e) {
    dvfuzz::Check(e.line() == firstBad && e.column() == firstBadColumn,
                  "decoding refused the wrong line or column");
  }

  const dvscript::CheckResult result = dvscript::checkScript(bytes);
  dvfuzz::Check(result.lineCount == int(lines.size()), "check counted other lines");
  dvfuzz::Check(result.endLine >= 0 && result.endLine <= result.lineCount + 1,
                "check ends the show on a line the file does not have");
  dvfuzz::Check(result.turns >= 0, "a negative number of turns");
  // A finding may point just past the last line (a code 26 after the last line end).
  for (const dvscript::Finding& f : result.findings)
    dvfuzz::Check(f.line >= 0 && f.line <= result.lineCount + 1, "a finding on no line");
  if (result.ending == dvscript::Ending::Stop)
    dvfuzz::Check(!result.endError.empty(), "a stop without its error");
  (void)dvscript::formatReport(result, "DVScr.dat");
}

void checkPlain(std::string_view bytes) {
  std::vector<std::string> plain;
  try {
    plain = dvscript::plainLinesFromText(bytes);
  } catch (const dvscript::ScriptError&) {
    return;
  }
  std::string stored;
  try {
    stored = dvscript::encodeScript(plain);
  } catch (const dvscript::ScriptError& e) {
    dvfuzz::Check(e.line() >= 1 && std::size_t(e.line()) <= plain.size(),
                  "encoding refused a line the script does not have");
    return;
  }
  const std::vector<std::string> back = dvscript::decodeScript(stored);
  dvfuzz::Check(back == plain, "a stored script did not read back as it was written");
  const dvscript::CheckResult result = dvscript::checkScript(stored);
  dvfuzz::Check(result.lineCount == int(plain.size()), "check counted other lines");
  (void)dvscript::plainLinesToText(plain);
  for (std::size_t i = 2; i < plain.size(); ++i)
    (void)dvscript::replyOverflowWord(plain[0], plain[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkStored(bytes);
  checkPlain(bytes);
  return 0;
}
