/*
 * Passes the banner and the licence line to say, so they follow whatever capture or routing is in
 * force there.
 */
#include "cli/printers.h"

namespace vokra {

void printBanner() {
  say("Vokra " VOKRA_VERSION
      " - HTML optimizer\n"
      "Makes HTML pages smaller in place.\n"
      "\n");
}

void printLicence() {
  say("Vokra is free software under the MIT License; see the LICENSE file.\n");
}

}  // namespace vokra
