// Faults the fuzz targets found, each kept with the input that showed it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/png.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "show/show.h"
#include "support/support.h"

namespace {

// A PNG whose header claims a picture of width x height, with hardly any pixel data: a
// hundred-odd bytes (the same files are in the fuzz corpus of the PNG reader).
std::string pngClaiming(std::uint32_t width, std::uint32_t height) {
  auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto crc = [](const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFF;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
    }
    return ~c;
  };
  auto chunk = [&](const std::string& kind, const std::string& body) {
    return be32(std::uint32_t(body.size())) + kind + body + be32(crc(kind + body));
  };
  // A zlib stream of one stored block of 100 zero bytes.
  std::string idat = std::string("\x78\x01\x01\x64\x00\x9b\xff", 7) + std::string(100, '\0') +
                     std::string("\x00\x64\x00\x01", 4);
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
         chunk("IDAT", idat) + chunk("IEND", "");
}

// A tiny file claiming a huge picture made the PNG reader take gigabytes of memory (2 GB for
// a million pixels a side, the size wrapping at 32 bits) and clear them before libpng refused
// the data. Now the size is refused from the header alone.
TEST(Findings, APngClaimingAHugePictureIsRefusedBeforeMemoryIsTaken) {
  dvtest::TempDir dir;
  for (std::uint32_t side : {1000000u, 60000u, 8193u}) {
    const auto file = dir / ("claim" + std::to_string(side) + ".png");
    dvtest::WriteFile(file, pngClaiming(side, side));
    try {
      imaging::ReadPng(file);
      ADD_FAILURE() << side << ": read";
    } catch (const imaging::PngError& e) {
      EXPECT_NE(std::string(e.what()).find(std::to_string(side) + " x " + std::to_string(side)),
                std::string::npos)
          << e.what();
    }
  }
  // The largest allowed size is still read (and then fails on its missing pixel data).
  const auto fits = dir / "fits.png";
  dvtest::WriteFile(fits, pngClaiming(8192, 1));
  EXPECT_THROW(imaging::ReadPng(fits), imaging::PngError);
}

// After the run-time error report in the 640 x 480 layout (30 rows) the program returns to
// the 25-row text screen; the cursor stood on row 27 of a screen of 25 rows.
TEST(Findings, TheCursorStaysOnTheTextScreenAfterAnErrorReportInThe30RowLayout) {
  dvtest::TempDir dir;
  // The script ends after the first reply: "Input past end of file" at the next picture line,
  // reported below the dialogue rows.
  dvtest::WriteScript(dir.path(), {"Darlivette", "Demo", "N", "Welcome", "face", "room",
                                   "First caption", "Hello %1"});
  int row = 0, column = 0, rows = 0;
  auto program = [&](runtime::Runtime& rt) {
    try {
      try {
        show::RunShow(rt);
      } catch (const runtime::RuntimeError& e) {
        rt.ReportError(e);
      }
    } catch (const runtime::ProgramEnd&) {
      row = rt.cursorRow();
      column = rt.cursorColumn();
      rows = rt.gridRows();
      throw;
    }
  };
  const dvtest::RunResult r =
      dvtest::RunProgramIn(dir.path(), program, {.keys = "input Ann\\r\ninput x\n"});
  ASSERT_EQ(r.status, runtime::kInputPastEndOfFile) << r.messages;
  EXPECT_EQ(rows, 25);
  EXPECT_GE(row, 1);
  EXPECT_LE(row, rows);
  EXPECT_GE(column, 1);
  EXPECT_LE(column, 81);
}

}  // namespace
