// The console printers shared by the command line and the file commands.
// Everything the program says goes to standard output; nothing goes to
// standard error.
#pragma once

#include <string_view>

namespace vokra {

/// Prints `text` as it is, never as a format.
void say(std::string_view text);

/// Prints "ERROR: <text>\n\n".
void printError(std::string_view text);

/// Prints the usage text.
void printUsage();

}  // namespace vokra
