// The command line's own printers. The error line and the usage text are
// shared with the file commands (files/console.h).
#pragma once

#include "files/console.h"

namespace vokra {

/// Prints the banner: the product and its version, then an empty line.
void printBanner();

/// Prints the one line that names the program's licence.
void printLicence();

}  // namespace vokra
