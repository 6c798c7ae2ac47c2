// The filter's raw access to standard input and output, unbuffered and in
// binary mode, so bytes pass unchanged and as soon as they come.
#pragma once

#include <cstddef>
#include <string_view>

namespace vokra {

/// How a write to standard output ended.
enum class WriteOutcome {
  Written,     ///< Every byte was written.
  ClosedPipe,  ///< The reader went away: the filter ends quietly.
  Failed,      ///< Any other error.
};

/// Puts standard input and output in binary mode where the system has text
/// modes; elsewhere nothing.
void useBinaryStandardStreams();

/// Reads what standard input has, up to `capacity` bytes, waiting for at
/// least one: the count, 0 at its end, or -1 after an error or once a stop
/// signal has come.
std::ptrdiff_t readStandardInput(char* buffer, std::size_t capacity);

/// Writes all of `bytes` to standard output.
WriteOutcome writeStandardOutput(std::string_view bytes);

}  // namespace vokra
