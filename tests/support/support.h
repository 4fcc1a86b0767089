#pragma once
// Scripts encoded on the fly and small picture libraries, for tests of the show's parts; with
// the temporary folders and files, and the whole headless runs, that most such tests also use.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/video.h"
#include "support/files.h"
#include "support/run.h"

namespace dvtest {

// Stores plain script lines as the show reads them: each line shifted by its positions and
// ended by CR LF (through dvscript's encoder). Throws on a line that cannot be stored.
std::string EncodeScript(const std::vector<std::string>& plainLines);
// Writes EncodeScript(lines) to dir/DVScr.dat.
void WriteScript(const std::filesystem::path& dir, const std::vector<std::string>& plainLines);

// A small 16-colour picture for test libraries: `pixels` are colour indices 0-15, row by row,
// shown with `palette` (16 RGB triples).
struct TestPicture {
  std::string name;  // as the key stores it, 12 characters, e.g. "HEARTFC1.PCX", "FACE    .PCX"
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<pc::Rgb> palette;  // 16 entries
};
// A picture of one colour index, with the 16 standard colours of the PC as its palette.
TestPicture SolidPicture(const std::string& name, int width, int height, std::uint8_t colour);
// The picture as a complete PCX file (through pcllib's encoder).
std::string EncodePcx(const TestPicture& picture);
// A picture library holding the pictures in order: the library header, then per picture its
// entry record and its PCX file. Unlike pcllib's writer it lets a name come twice, so tests
// can show which entry a lookup finds. Throws std::invalid_argument for a name that is not 12
// characters long.
std::string EncodeLibrary(const std::vector<TestPicture>& pictures);
// Writes EncodeLibrary(pictures) to `file`.
void WriteLibrary(const std::filesystem::path& file, const std::vector<TestPicture>& pictures);

}  // namespace dvtest
