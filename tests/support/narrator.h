#pragma once
// A stand-in for the show's Narrator program: a small shell script written into a show folder,
// doing as much or as little as a test asks of it.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace dvtest {

struct FakeNarrator {
  // What it prints: a printf format applied to each of its arguments ("narrating %s\n");
  // empty, nothing.
  std::string says = {};
  // When set, only a run asked for this voice file takes its time, talks at length or
  // crashes; every run prints what `says` asks.
  std::string only = {};
  // How long it takes, in seconds, before it prints.
  double seconds = 0;
  // Lines of a long talk it prints after that ("line N of a long talk").
  int talkLines = 0;
  // Whether it then kills itself with a segmentation fault.
  bool crashes = false;
  // Whether it appends a line per run to dir/narrator.log (see NarratorCalls).
  bool logsCalls = false;
};

// Writes `narrator` as dir/Narrator, executable. A FakeNarrator{} says nothing and exits 0.
void WriteNarrator(const std::filesystem::path& dir, const FakeNarrator& narrator = {});
// The programs of a run (runtime::Options::programs) whose narrator is dir/Narrator.
std::map<std::string, std::filesystem::path> NarratorIn(const std::filesystem::path& dir);

// The runs of a narrator that logs its calls, in order: per run its argument count, then each
// argument after a "|" ("1|Sound1.vox"; "0" for a run without arguments).
std::vector<std::string> NarratorCalls(const std::filesystem::path& dir);

}  // namespace dvtest
