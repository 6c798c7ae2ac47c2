// Stop signals on POSIX systems. The handler only records the signal. It is
// installed without SA_RESTART, so that a run blocked writing to a pipe
// nobody reads (a paused pager, say) wakes up and can stop; the file
// commands retry their own interrupted reads and writes.
#include <signal.h>

#include <cstdio>
#include <initializer_list>

#include "files/stop_signals.h"

namespace vokra {

namespace {

volatile sig_atomic_t requested = 0;

extern "C" void askToStop(int signal) {
  if (requested == 0) requested = signal;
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

int stopSignal() { return requested; }

bool abandonPage() { return requested != 0 && requested != SIGPIPE; }

void endByStopSignal() {
  int signal = requested;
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
