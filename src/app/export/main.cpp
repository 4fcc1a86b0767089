/*
 * Passes the command line and show::RunShow to ExportMain, whose result becomes the exit status.
 */
#include "app/frontends/export.h"
#include "show/show.h"

int main(int argc, char** argv) {
  return app::ExportMain(argc, argv, show::RunShow);
}
