// Tags: each tag is gathered apart from the line with its key, then settled
// at its '>' in one fixed order and appended to the line.
#include <string_view>

#include "optimizer/byte_class.h"
#include "optimizer/stages.h"
#include "optimizer/tag_tables.h"

namespace vokra {
namespace {

/// True when `text` begins with `prefix`, letters compared without case.
/// `prefix` is upper case.
bool startsWithUpper(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (toUpper(static_cast<unsigned char>(text[i])) !=
        static_cast<unsigned char>(prefix[i])) {
      return false;
    }
  }
  return true;
}

/// Counts PRE, XMP and TEXTAREA elements in and out, and starts a script body
/// after a SCRIPT start tag.
void countTag(OptimizerState& s, std::uint16_t traits) {
  constexpr std::uint16_t kCounted = kOpensPre | kOpensXmp | kOpensTextarea | kStartsScript |
                                     kClosesPre | kClosesXmp | kClosesTextarea;
  if ((traits & kCounted) == 0) return;
  // A closing tag with nothing open is not counted: a negative depth would
  // make a later real PRE block lose its whitespace.
  auto close = [](int& depth) {
    if (depth > 0) --depth;
  };
  if (traits & kOpensPre) {
    ++s.preDepth;
  } else if (traits & kOpensXmp) {
    ++s.xmpDepth;
  } else if (traits & kOpensTextarea) {
    ++s.textareaDepth;
  } else if (traits & kStartsScript) {
    startScript(s);
  } else if (traits & kClosesPre) {
    close(s.preDepth);
  } else if (traits & kClosesXmp) {
    close(s.xmpDepth);
  } else if (traits & kClosesTextarea) {
    close(s.textareaDepth);
  }
  s.preformatted = s.preDepth != 0 || s.xmpDepth != 0 || s.textareaDepth != 0;
}

}  // namespace

bool ltOpensTag(const OptimizerState& s, std::size_t i) {
  const int after = charAt(s, i + 1);
  if (s.rawText.empty()) {
    return opensTagBefore(after);
  }
  return after == '/' && endTagNameAt(s, i + 2, s.rawText);
}

bool endTagNameAt(const OptimizerState& s, std::size_t i, std::string_view name) {
  for (char letter : name) {
    if (toUpper(charAt(s, i++)) != letter) return false;
  }
  const int after = charAt(s, i);
  return after == '\t' || after == '\n' || after == '\f' || after == '\r' || after == ' ' ||
         after == '/' || after == '>';
}

void tryTagStart(OptimizerState& s) {
  if (s.cur != '<' || s.attrQuote != 0 || !ltOpensTag(s, 0)) return;
  // Only the end tag opens in text content, and it ends that content.
  s.rawText = {};
  s.inTag = 1;
  s.capturingName = 1;
  onMarkupStart(s);
  s.tagText.clear();
  s.tagKey.clear();
}

void routeTagCharacter(OptimizerState& s) {
  const int upper = toUpper(s.cur);
  if (s.capturingName && s.tagKey.size() < kMaxTagKey) s.tagKey.push_back(static_cast<char>(upper));
  const bool capitalize = s.options.capitalizeTags && !s.ssiTag;
  s.tagText.push_back(static_cast<char>(capitalize ? upper : s.cur));
  s.lastOut = s.cur;
}

void endTagName(OptimizerState& s) {
  if (s.capturingName && hasClass(s.next, kNameEnd)) {
    s.capturingName = 0;
    s.tagKey.push_back('>');
  }
}

void endTag(OptimizerState& s) {
  if (s.cur != '>' || !s.inTag || s.attrQuote != 0 || s.inScript) return;
  settleTag(s, tagTraits(s.tagKey));
}

namespace {

/// The tag end's rules, in their order, on the tag's text: `text` from
/// `start` on. `lineEmpty` tells that nothing of the line was kept before
/// the tag.
[[gnu::always_inline]] inline void settle(OptimizerState& s, std::uint16_t traits,
                                          ByteBuffer& text, std::size_t start, bool lineEmpty) {
  s.inTag = 0;
  if ((traits & ~kInlineTag) == 0 && !s.ssiTag) {
    // Most tags: no rule acts on them but the line classification.
    onTagEnd(s, traits != 0, lineEmpty);
    return;
  }
  auto replace = [&text, start](std::string_view with) {
    text.resize(start);
    text += with;
  };
  // Every rule below compares the whole key; the traits say which matched.
  if (s.options.replaceStrongEm) {
    if (traits & kStrongTag) {
      replace("<B>");
    } else if (traits & kStrongEnd) {
      replace("</B>");
    } else if (traits & kEmTag) {
      replace("<I>");
    } else if (traits & kEmEnd) {
      replace("</I>");
    }
  }
  countTag(s, traits);
  if (traits & kStartsRawText) s.rawText = rawTextName(s.tagKey);
  // A dropped tag is still counted and classified: it steers the joint.
  onTagEnd(s, (traits & kInlineTag) != 0, lineEmpty);
  if (s.ssiTag && s.options.smartComments && !isSsiDirective(s.tagKey)) text.resize(start);
  if (s.options.dropMetaContentType && (traits & kMetaTag) &&
      startsWithUpper(std::string_view(text).substr(start), "<META HTTP-EQUIV=CONTENT-TYPE")) {
    text.resize(start);
  }
  if (s.options.dropClosingPLi && (traits & kClosesPOrLi)) text.resize(start);
  s.ssiTag = 0;
}

}  // namespace

void settleTag(OptimizerState& s, std::uint16_t traits) {
  settle(s, traits, s.tagText, 0, s.lineBuf.empty());
  s.lineBuf.take(s.tagText);
}

void settleTagInLine(OptimizerState& s, std::uint16_t traits, std::size_t start) {
  settle(s, traits, s.lineBuf, start, start == 0);
}

}  // namespace vokra
