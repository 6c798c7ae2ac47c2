/*
 * Reads and writes descriptors 0 and 1 through the C runtime's low-level calls, which count in
 * int, so larger requests are cut to INT_MAX and writes loop until nothing is left.
 */
#include <errno.h>
#include <fcntl.h>
#include <io.h>

#include <climits>

#include "cli/standard_streams.h"

namespace vokra {

void useBinaryStandardStreams() {
  // Text mode would translate line ends and take Ctrl-Z for the end of input.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
}

std::ptrdiff_t readStandardInput(char* buffer, std::size_t capacity) {
  const unsigned ask = capacity > INT_MAX ? INT_MAX : static_cast<unsigned>(capacity);
  const int got = _read(0, buffer, ask);
  return got < 0 ? -1 : got;
}

WriteOutcome writeStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const unsigned ask = bytes.size() > INT_MAX ? INT_MAX : static_cast<unsigned>(bytes.size());
    const int put = _write(1, bytes.data(), ask);
    if (put < 0) return errno == EPIPE ? WriteOutcome::ClosedPipe : WriteOutcome::Failed;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return WriteOutcome::Written;
}

}  // namespace vokra
