// The filter: "vokra -" reads one page from standard input and writes the
// optimized page to standard output, and nothing else there.
#pragma once

namespace vokra {

/// True when the arguments ask for the filter: a target of exactly "-".
bool asksForFilter(int argc, const char* const* argv);

/// Runs the filter on its arguments (`argv[1]` is "-", then at most an
/// options group) and gives the exit status: 0 on success, 2 after an error,
/// which is told on standard error as "ERROR: ...". A reader that goes away
/// ends the filter without a word.
int runFilter(int argc, const char* const* argv);

}  // namespace vokra
