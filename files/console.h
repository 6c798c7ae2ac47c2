// The console printers shared by the command line and the file commands.
// Everything the program says goes to standard output; nothing goes to
// standard error. A library caller may take the text instead.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vokra {

/// Prints `text` as it is, never as a format; into the capture of this
/// thread while there is one.
void say(std::string_view text);

/// While it lives, what this thread says goes into `into` instead of
/// standard output, so the messages of pages done at the same time can be
/// printed one page after the other.
class CapturedOutput {
 public:
  explicit CapturedOutput(std::string& into);
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

 private:
  std::string* previous_;
};

/// Takes console text in place of standard output, piece by piece.
using MessageFunction = void (*)(void* user, const char* text, std::size_t size);

/// The steps of a run, counted from what the file commands say.
struct StepCounts {
  std::atomic<std::uint64_t> pages{0};    ///< First steps of a page.
  std::atomic<std::uint64_t> done{0};     ///< Steps that said "Done.".
  std::atomic<std::uint64_t> failed{0};   ///< Steps that said "Failed.".
  std::atomic<std::uint64_t> skipped{0};  ///< "Skipped..." and "Skipping...".
};

/// While it lives, what would go to standard output goes to `message`
/// (never from two threads at once; NULL drops it), and the steps said on
/// any thread, captured or not, are counted into `counts`. One at a time:
/// its caller keeps others from making one meanwhile.
class RoutedConsole {
 public:
  RoutedConsole(MessageFunction message, void* user, StepCounts& counts);
  ~RoutedConsole();
  RoutedConsole(const RoutedConsole&) = delete;
  RoutedConsole& operator=(const RoutedConsole&) = delete;
};

/// True while this thread is in the message function of a RoutedConsole.
bool inMessageFunction();

/// Prints `text` and flushes standard output, so that a log cut short ends
/// at a page's end.
void printNow(std::string_view text);

/// Prints "ERROR: <text>\n\n".
void printError(std::string_view text);

/// Prints the usage text.
void printUsage();

}  // namespace vokra
