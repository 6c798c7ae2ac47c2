// The command line: arguments in, one run, exit status out.
#pragma once

namespace vokra {

/// Runs the program on its arguments (`argv[0]` is the program name) and
/// gives the exit status: 1 after every run that reached its target, -1
/// after a command-line error.
int run(int argc, const char* const* argv);

}  // namespace vokra
