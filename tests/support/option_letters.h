// The engine's options from the command line's option letters, or from the
// low eight bits of a number: for the tests, the fuzzer and the checks that
// drive the engine directly.
#pragma once

#include <cstddef>
#include <string_view>

#include "optimizer/optimizer.h"

namespace vokra::tests {

/// Sets in `options` the option that `letter` names (r d c t m s a x); false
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
    case 'x': setXOptions(options); return true;
    default: return false;
  }
}

/// The letters of optionsFromBits, bit 0 first.
inline constexpr std::string_view kBitLetters = "rdctmsax";

/// The options whose bits are set in `bits`, bit 0 to bit 7 for the letters
/// r d c t m s a x, so that 0 to 255 reach every combination.
inline Options optionsFromBits(unsigned bits) {
  Options options;
  constexpr std::string_view kLetters = kBitLetters;
  for (std::size_t bit = 0; bit < kLetters.size(); ++bit) {
    if ((bits >> bit) & 1u) setOptionLetter(options, kLetters[bit]);
  }
  return options;
}

}  // namespace vokra::tests
