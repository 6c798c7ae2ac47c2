// The engine's options from the command line's option letters, or from the
// low seven bits of a number: for the tests, the fuzzer and the checks that
// drive the engine directly.
#pragma once

#include <cstddef>
#include <string_view>

#include "optimizer/optimizer.h"

namespace vokra::tests {

/// Sets in `options` the option that `letter` names (r d c t m s a); false
/// for a letter that names none.
inline bool setOptionLetter(Options& options, char letter) {
  switch (letter) {
    case 'r': options.replaceStrongEm = true; return true;
    case 'd': options.dropClosingPLi = true; return true;
    case 'c': options.smartComments = true; return true;
    case 't': options.capitalizeTags = true; return true;
    case 'm': options.dropMetaContentType = true; return true;
    case 's': options.squeezeAltSpaces = true; return true;
    case 'a': options.dropAlt = true; return true;
    default: return false;
  }
}

/// The options whose bits are set in `bits`, bit 0 to bit 6 for the letters
/// r d c t m s a, so that 0 to 127 reach every combination.
inline Options optionsFromBits(unsigned bits) {
  Options options;
  constexpr std::string_view kLetters = "rdctmsa";
  for (std::size_t bit = 0; bit < kLetters.size(); ++bit) {
    if ((bits >> bit) & 1u) setOptionLetter(options, kLetters[bit]);
  }
  return options;
}

}  // namespace vokra::tests
