#include "cli/filter.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/standard_streams.h"
#include "files/settings.h"
#include "files/stop_signals.h"
#include "optimizer/optimizer.h"

namespace vokra {

namespace {

constexpr int kFiltered = 0;
constexpr int kFilterError = 2;
constexpr std::size_t kOutputBlock = 64 * 1024;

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
  // The engine may hand over many small chunks; they are gathered and
  // written in few calls, but always before the filter waits for input, so
  // what is done goes out as soon as it is done.
  std::string pending;
  pending.reserve(kOutputBlock);
  WriteOutcome written = WriteOutcome::Written;
  auto writePending = [&pending, &written] {
    if (written == WriteOutcome::Written && !pending.empty()) {
      written = writeStandardOutput(pending);
    }
    pending.clear();
    return written == WriteOutcome::Written;
  };
  Optimizer optimizer;
  PassResult result = optimizer.run(
      [&writePending](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
        if (!writePending()) return -1;
        return readStandardInput(buffer, capacity);
      },
      [&pending, &writePending](std::string_view chunk) {
        pending.append(chunk);
        return pending.size() < kOutputBlock || writePending();
      },
      options);
  if (result == PassResult::Ok && !writePending()) result = PassResult::WriteError;
  // A write that failed when input was asked for stopped the pass as a
  // read error would; it is a write error.
  if (written != WriteOutcome::Written) result = PassResult::WriteError;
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
