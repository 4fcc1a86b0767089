#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace pcllib {

// The pcllib command line: `args` without the program's name. Returns the exit status:
// 0 done, 1 a failure (said on `err`), 2 a wrong command line.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pcllib
