#pragma once
// pcllib's command line run in-process, with what it printed.
#include <sstream>
#include <string>
#include <vector>

#include "pcllib/cli.h"

struct CliRun {
  int status;
  std::string out, err;
};
inline CliRun Pcllib(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = pcllib::RunCommandLine(args, out, err);
  return {status, out.str(), err.str()};
}
