/*
 * Holds the run's command and page options, and turns option letters into flags in whichever
 * Options object the caller passes, which need not be pageOptions.
 */
#include "files/settings.h"

namespace vokra {

Command selectedCommand = Command::Optimize;
Options pageOptions;

// Nothing is reset first, so groups add up: "r" and then "d" leaves both on. Empty letters change
// nothing and return true.
bool takeOptionLetters(std::string_view letters, Options& options) {
  for (char letter : letters) {
    switch (letter) {
      case 'r':
      case 'R':
        options.replaceStrongEm = true;
        break;
      case 'd':
      case 'D':
        options.dropClosingPLi = true;
        break;
      case 'c':
      case 'C':
        options.smartComments = true;
        break;
      case 't':
      case 'T':
        options.capitalizeTags = true;
        break;
      case 'm':
      case 'M':
        options.dropMetaContentType = true;
        break;
      case 's':
        options.squeezeAltSpaces = true;
        break;
      case 'a':
        // So "--sa" keeps only the drop, while "--as" keeps both.
        options.dropAlt = true;
        options.squeezeAltSpaces = false;
        break;
      case 'x':
        setXOptions(options);
        break;
      default:
        // For "rq", r is already applied when q fails; a caller needing all or nothing must pass a
        // copy.
        return false;
    }
  }
  return true;
}

}  // namespace vokra
