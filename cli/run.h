// The command line: arguments in, one run, exit status out.
#pragma once

#include <string>

namespace vokra {

/// Runs the program on its arguments (`argv[0]` is the program name) and
/// gives the exit status: 1 after every run that reached its target, -1
/// after a command-line error; for the filter ("-" as the target), 0 or 2.
int run(int argc, const char* const* argv);

/// Runs the selected command on the page or directory tree `target` with
/// the passes on `workers` threads, printing what the command line prints
/// once it has taken its arguments; false when `target` names nothing.
bool runTarget(const std::string& target, unsigned workers);

}  // namespace vokra
