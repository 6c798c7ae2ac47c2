/*
 * Reads and writes the standard descriptors with the plain system calls. A call interrupted by a
 * signal is repeated unless a stop signal has come.
 */
#include <errno.h>
#include <unistd.h>

#include "cli/standard_streams.h"
#include "files/stop_signals.h"

namespace vokra {

void useBinaryStandardStreams() {}

std::ptrdiff_t readStandardInput(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, capacity);
    if (got >= 0) return got;
    // Stop signals interrupt the read (they are caught without SA_RESTART).
    if (errno != EINTR || stopSignal() != 0) return -1;
  }
}

WriteOutcome writeStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0) {
      // EPIPE is seen here when SIGPIPE does not end the process first.
      if (errno == EPIPE) return WriteOutcome::ClosedPipe;
      if (errno == EINTR && stopSignal() == 0) continue;
      return WriteOutcome::Failed;
    }
    // A write may take part of the bytes; the loop sends the rest.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return WriteOutcome::Written;
}

}  // namespace vokra
