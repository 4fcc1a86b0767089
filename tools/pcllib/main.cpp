// pcllib: makes and inspects the picture libraries the show reads its pictures from.
#include <iostream>

#include "pcllib/cli.h"

int main(int argc, char** argv) {
  return pcllib::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                std::cerr);
}
