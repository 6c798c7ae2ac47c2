// Stopping a run cleanly when the user interrupts it or its reader goes
// away: the signal only asks the run to stop; the run then removes the
// files it was writing, says what it did so far, and ends by that signal.
#pragma once

namespace vokra {

/// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE (where the system has them)
/// ask the run to stop instead of ending the process at once.
void catchStopSignals();

/// The signal that asked the run to stop, or 0.
int stopSignal();

/// True when the page being optimized is to be given up at once (every
/// stop signal but SIGPIPE); after SIGPIPE the current page is finished.
bool abandonPage();

/// Ends the process by the signal that stopped the run, as that signal
/// would have ended it, once everything is cleaned up; returns when no
/// signal asked the run to stop.
void endByStopSignal();

}  // namespace vokra
