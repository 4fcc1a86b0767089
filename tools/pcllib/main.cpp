// pcllib: makes and inspects the picture libraries the show reads its pictures from.
#include <iostream>

#include "files/files.h"
#include "pcllib/cli.h"

int main(int argc, char** argv) {
  // Ended by a signal, it leaves no unfinished library or picture behind.
  files::CleanUpOnEndingSignals();
  return pcllib::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                std::cerr);
}
