// A plain tag: the shape most tags have, which the one-scan tag step takes
// whole (runs.cpp) and start_tags.cpp looks at to tell whether x may
// shorten it.
#pragma once

#include <cstddef>

namespace vokra {

/// An attribute of a plain tag, as its scan found it. Its name begins
/// after the space that follows the name of the tag or the previous
/// attribute (its value, where it has one).
struct PlainAttribute {
  const unsigned char* nameEnd;   ///< Past its name: where '=', ' ' or '>' stands.
  const unsigned char* valueEnd;  ///< Past its value (its closing quote), or null.
  bool plain;                     ///< A quoted value holds nothing that needs the quotes.
};

/// A plain tag, as its one scan found it on the page: its name, the
/// closing '>', and the attributes in their order. It holds no tab, line
/// feed, form feed, carriage return or NUL outside quoted values, and one
/// space before each attribute.
struct PlainTag {
  static constexpr std::size_t kMaxAttributes = 16;
  const unsigned char* name = nullptr;     ///< The byte after the '<'.
  const unsigned char* nameEnd = nullptr;  ///< Past the name.
  const unsigned char* close = nullptr;    ///< The '>'.
  std::size_t attributes = 0;
  PlainAttribute attribute[kMaxAttributes];
};

}  // namespace vokra
