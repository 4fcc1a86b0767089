/*
 * Starts the program: app::Main gets the command line and show::RunShow.
 */
#include "app/app.h"
#include "show/show.h"

int main(int argc, char** argv) {
  return app::Main(argc, argv, show::RunShow);
}
