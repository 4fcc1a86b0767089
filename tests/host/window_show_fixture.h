#pragma once
// A short show for the window and terminal front-end tests: the title, the gallery, three
// turns with pictures of many colours, a farewell, and the closing pages.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/narrator.h"
#include "support/support.h"

namespace fetest {

// A picture of colour bands, so any misplaced or miscoloured pixel shows.
inline dvtest::TestPicture BandedPicture(const std::string& name, int width, int height,
                                         int shift) {
  dvtest::TestPicture p = dvtest::SolidPicture(name, width, height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.pixels[std::size_t(y * width + x)] = std::uint8_t((x / 6 + y / 9 + shift) % 16);
  return p;
}

// Writes DVScr.dat and DemoLib.pcl into `dir`. A voiced show gets a Narrator that speaks for a
// third of a second, so the title and the turns do not wait for the pauses of a show without
// voice.
inline void WriteShow(const std::filesystem::path& dir, bool voiced) {
  const std::string n1 = voiced ? "intro.vox" : "Welcome to the show of the front-ends.";
  const std::string n2 = voiced ? "turn1.vox" : "She asks for your name.";
  const std::string n3 = voiced ? "turn2.vox" : "You ask how she is.";
  const std::string n4 = voiced ? "turn3.vox" : "You say goodbye.";
  dvtest::WriteScript(
      dir, {"Darlivette", "Front-end Test", voiced ? "V" : "N", n1,
            // turn 1: the name
            "PIC0001U", "LAND0001", n2, "Nice to meet you, %1. Good %2!",
            // turn 2
            "LAND0001", "PIC0001U", n3, "How are you today?", "Very well, thank you for asking.",
            // turn 3: the farewell
            "PIC0001U", "PIC0001U", n4, "Bye"});
  dvtest::WriteLibrary(
      dir / "DemoLib.pcl",
      {BandedPicture("HEARTFC1.PCX", 96, 120, 1), BandedPicture("HEARTFC2.PCX", 96, 120, 5),
       BandedPicture("HEARTFC3.PCX", 96, 120, 9), BandedPicture("PIC0001U.PCX", 248, 360, 3),
       BandedPicture("LAND0001.PCX", 352, 248, 7)});
  if (voiced) {
    dvtest::WriteNarrator(dir, {.seconds = 0.3});
  }
}

// Keys that take the show to its end: the name, and ENTER on each closing page.
inline std::string ShowKeys() {
  std::string keys = "input Tester\\r\n";
  for (int i = 0; i < 6; ++i) keys += "on \"Press ENTER\" +0.5 \\r\n";
  return keys;
}

}  // namespace fetest
