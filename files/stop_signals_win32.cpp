// Stop signals on Windows: the C runtime's SIGINT (Ctrl+C) and SIGTERM.
#include <csignal>
#include <cstdio>

#include "files/stop_signals.h"

namespace vokra {

namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void askToStop(int signal) {
  if (requested == 0) requested = signal;
}

}  // namespace

void catchStopSignals() {
  std::signal(SIGINT, askToStop);
  std::signal(SIGTERM, askToStop);
}

int stopSignal() { return requested; }

bool abandonPage() { return requested != 0; }

void endByStopSignal() {
  int signal = requested;
  if (signal == 0) return;
  std::fflush(stdout);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace vokra
