// Stop signals on POSIX systems. The handler only records the signal. It is
// installed without SA_RESTART, so that a run blocked writing to a pipe
// nobody reads (a paused pager, say) wakes up and can stop; the file
// commands retry their own interrupted reads and writes.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <initializer_list>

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

// A signal that the parent told us to ignore (as a shell does for SIGINT
// in a background job) stays ignored.
void catchSignal(int signal) {
  struct sigaction previous;
  if (sigaction(signal, nullptr, &previous) != 0 ||
      previous.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action = {};
  action.sa_handler = askToStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void catchStopSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) catchSignal(signal);
}

int stopSignal() { return requested.load(); }

bool abandonPage() {
  int signal = requested.load();
  return signal != 0 && signal != SIGPIPE;
}

void endByStopSignal() {
  int signal = requested.load();
  if (signal == 0) return;
  std::fflush(stdout);
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

}  // namespace vokra
