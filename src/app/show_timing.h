#pragma once
// How long a show runs: the show played headless on the virtual clock in this process, as
// dvdemo --frontend headless plays it, with the keys a preview types for a show nobody watches
// (StandInKeys), and each narration's voice file taking as long as it sounds (as in an export).
// The run also says whether the show meets a run-time error, and where.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/run.h"

namespace app {

struct ShowTiming {
  int status = 0;  // the run's exit status
  // The run-time error that stopped the show ("Input past end of file"), when one did, and
  // the time and turn (0: before the first) it was met in.
  std::optional<std::string> error;
  double errorAt = 0;
  int errorTurn = 0;
  // When each conversation turn began (turn 1 first), when the closing screens began (none
  // when the show never reached them), and when the run ended, in seconds on the show's clock.
  std::vector<double> turnStarts;
  std::optional<double> closingStart;
  double end = 0;

  // How long turn `n` (from 1) runs: to the next turn's start, the last to the closing
  // screens (or the run's end).
  double turnLength(int n) const;
  // Whether the show ran to its end by itself, without a run-time error or a wait for keys.
  bool endedWell() const { return status == 0 && !error; }
};

// Plays the show in `folder` (program: the show's driver) and times it.
ShowTiming TimeShow(const std::filesystem::path& folder, const Program& program);

// A length as minutes and seconds, "m:ss" (rounded to the nearest second).
std::string MinutesSeconds(double seconds);

// The lengths as lines of a report: the whole show, then the title and gallery, each turn and
// the closing screens, each line starting with `indent`; or why the show could not be timed.
std::string LengthReport(const ShowTiming& timing, const std::string& indent = "  ");

}  // namespace app
