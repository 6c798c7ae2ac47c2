#include "cli/filter.h"

#include <cstdio>
#include <string_view>

#include "cli/standard_streams.h"
#include "files/settings.h"
#include "files/stop_signals.h"
#include "optimizer/optimizer.h"

namespace vokra {

namespace {

constexpr int kFiltered = 0;
constexpr int kFilterError = 2;

// Standard output carries the page alone, so errors go to standard error,
// in the program's error line form.
int failWith(std::string_view error) {
  std::fputs("ERROR: ", stderr);
  std::fwrite(error.data(), 1, error.size(), stderr);
  std::fputs("\n\n", stderr);
  return kFilterError;
}

}  // namespace

bool asksForFilter(int argc, const char* const* argv) {
  return argc >= 2 && std::string_view(argv[1]) == "-";
}

int runFilter(int argc, const char* const* argv) {
  // Nothing but one options group may follow: the filter has no command.
  Options options;
  if (argc > 3) return failWith("Bad command :(");
  if (argc == 3) {
    const std::string_view group = argv[2];
    if (!group.starts_with("--")) return failWith("Bad command :(");
    if (!takeOptionLetters(group.substr(2), options)) return failWith("Bad option :(");
  }

  useBinaryStandardStreams();
  WriteOutcome written = WriteOutcome::Written;
  Optimizer optimizer;
  const PassResult result = optimizer.run(
      readStandardInput,
      [&written](std::string_view chunk) {
        written = writeStandardOutput(chunk);
        return written == WriteOutcome::Written;
      },
      options);
  switch (result) {
    case PassResult::Ok:
      return kFiltered;
    case PassResult::ReadError:
      // Stopped by a signal: main ends the process by it.
      if (stopSignal() != 0) return kFilterError;
      return failWith("Cannot read standard input.");
    case PassResult::WriteError:
      if (written == WriteOutcome::ClosedPipe || stopSignal() != 0) return kFilterError;
      return failWith("Cannot write standard output.");
  }
  return kFilterError;
}

}  // namespace vokra
