/*
 * Runs the command line between catching the stop signals and ending by one that came, so the
 * status is returned otherwise.
 */
#include "cli/run.h"
#include "files/stop_signals.h"

int main(int argc, char** argv) {
  vokra::catchStopSignals();
  int status = vokra::run(argc, argv);
  vokra::endByStopSignal();
  return status;
}
