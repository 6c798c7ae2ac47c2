// Stop signals on Windows: the C runtime's SIGINT (Ctrl+C) and SIGTERM.
#include <csignal>
#include <atomic>
#include <cstdio>

#include "files/stop_signals.h"

namespace vokra {

namespace {

// Read by every worker thread, so an atomic (lock-free, hence safe in a
// signal handler) rather than a volatile flag, which is only for the thread
// the signal lands on.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void askToStop(int signal) {
  int none = 0;
  requested.compare_exchange_strong(none, signal);
}

}  // namespace

void catchStopSignals() {
  std::signal(SIGINT, askToStop);
  std::signal(SIGTERM, askToStop);
}

int stopSignal() { return requested.load(); }

bool abandonPage() { return requested.load() != 0; }

void endByStopSignal() {
  int signal = requested.load();
  if (signal == 0) return;
  std::fflush(stdout);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace vokra
