// The option bits of the C interface and the engine's Options, both ways:
// one table for every binding built on the C interface.
#pragma once

#include "optimizer/optimizer.h"
#include "vokra/vokra.h"

namespace vokra {

/// Sets `options` from `bits`; false for a bit that names no option.
inline bool optionsFromBits(unsigned bits, Options& options) {
  // Tested before any field is written, so a refused call leaves `options` as it was; the C entry
  // points that take bits turn this false into VOKRA_ERROR_BAD_OPTION.
  if ((bits & ~VOKRA_OPTION_ALL) != 0) return false;
  // Plain assignment, not a merge: a clear bit switches its option off even if `options` came in
  // with it on, so bits of 0 clear all twelve fields.
  options.replaceStrongEm = (bits & VOKRA_OPTION_REPLACE_STRONG_EM) != 0;
  options.dropClosingPLi = (bits & VOKRA_OPTION_DROP_CLOSING_P_LI) != 0;
  options.smartComments = (bits & VOKRA_OPTION_SMART_COMMENTS) != 0;
  options.capitalizeTags = (bits & VOKRA_OPTION_CAPITALIZE_TAGS) != 0;
  options.dropMetaContentType = (bits & VOKRA_OPTION_DROP_META_CONTENT_TYPE) != 0;
  options.squeezeAltSpaces = (bits & VOKRA_OPTION_SQUEEZE_ALT_SPACES) != 0;
  options.dropAlt = (bits & VOKRA_OPTION_DROP_ALT) != 0;
  options.dropDefaultAttributes = (bits & VOKRA_OPTION_DROP_DEFAULT_ATTRIBUTES) != 0;
  options.dropVoidSlash = (bits & VOKRA_OPTION_DROP_VOID_SLASH) != 0;
  options.compactCss = (bits & VOKRA_OPTION_COMPACT_CSS) != 0;
  options.dropOptionalTags = (bits & VOKRA_OPTION_DROP_OPTIONAL_TAGS) != 0;
  options.decodeCharRefs = (bits & VOKRA_OPTION_DECODE_CHAR_REFS) != 0;
  return true;
}

// The inverse of optionsFromBits, by which vokra_parse_options hands parsed letters back as a
// mask. It cannot fail, so an option added to one function but not the other would be lost here
// without any error.
inline unsigned bitsFromOptions(const Options& options) {
  unsigned bits = 0;
  // Each set field ORs in its own bit: dropAlt and compactCss alone give VOKRA_OPTION_DROP_ALT |
  // VOKRA_OPTION_COMPACT_CSS, and no field set gives 0.
  if (options.replaceStrongEm) bits |= VOKRA_OPTION_REPLACE_STRONG_EM;
  if (options.dropClosingPLi) bits |= VOKRA_OPTION_DROP_CLOSING_P_LI;
  if (options.smartComments) bits |= VOKRA_OPTION_SMART_COMMENTS;
  if (options.capitalizeTags) bits |= VOKRA_OPTION_CAPITALIZE_TAGS;
  if (options.dropMetaContentType) bits |= VOKRA_OPTION_DROP_META_CONTENT_TYPE;
  if (options.squeezeAltSpaces) bits |= VOKRA_OPTION_SQUEEZE_ALT_SPACES;
  if (options.dropAlt) bits |= VOKRA_OPTION_DROP_ALT;
  if (options.dropDefaultAttributes) bits |= VOKRA_OPTION_DROP_DEFAULT_ATTRIBUTES;
  if (options.dropVoidSlash) bits |= VOKRA_OPTION_DROP_VOID_SLASH;
  if (options.compactCss) bits |= VOKRA_OPTION_COMPACT_CSS;
  if (options.dropOptionalTags) bits |= VOKRA_OPTION_DROP_OPTIONAL_TAGS;
  if (options.decodeCharRefs) bits |= VOKRA_OPTION_DECODE_CHAR_REFS;
  return bits;
}

}  // namespace vokra
