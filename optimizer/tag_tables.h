// The fixed tables of tag keys.
#pragma once

#include <string_view>

namespace vokra {

/// True when the tag key (such as "<B>" or "</SPAN>") names an inline element,
/// one beside which a line break reads as a space.
bool isInlineTag(std::string_view key);

/// True when the key (such as "<!--#INCLUDE>") is a known server-side include.
bool isSsiDirective(std::string_view key);

}  // namespace vokra
