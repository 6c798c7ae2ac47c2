// The console printers shared by the command line and the file commands.
// Everything the program says goes to standard output; nothing goes to
// standard error.
#pragma once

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

/// Prints `text` and flushes standard output, so that a log cut short ends
/// at a page's end.
void printNow(std::string_view text);

/// Prints "ERROR: <text>\n\n".
void printError(std::string_view text);

/// Prints the usage text.
void printUsage();

}  // namespace vokra
