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
void countTag(OptimizerState& s) {
  const std::string_view key = s.tagKey;
  // A closing tag with nothing open is not counted: a negative depth would
  // make a later real PRE block lose its whitespace.
  auto close = [](int& depth) {
    if (depth > 0) --depth;
  };
  if (key == "<PRE>") {
    ++s.preDepth;
  } else if (key == "<XMP>") {
    ++s.xmpDepth;
  } else if (key == "<TEXTAREA>") {
    ++s.textareaDepth;
  } else if (key == "<SCRIPT>") {
    startScript(s);
  } else if (key == "</PRE>") {
    close(s.preDepth);
  } else if (key == "</XMP>") {
    close(s.xmpDepth);
  } else if (key == "</TEXTAREA>") {
    close(s.textareaDepth);
  }
  s.preformatted = s.preDepth != 0 || s.xmpDepth != 0 || s.textareaDepth != 0;
}

}  // namespace

void tryTagStart(OptimizerState& s) {
  if (s.cur != '<' || s.attrQuote != 0 || s.next == '!' || s.next == '-') {
    return;
  }
  s.inTag = 1;
  s.capturingName = 1;
  onMarkupStart(s);
  s.tagText.clear();
  s.tagKey.clear();
}

void routeTagCharacter(OptimizerState& s) {
  const int upper = toUpper(s.cur);
  if (s.capturingName) s.tagKey.push_back(static_cast<char>(upper));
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
  s.inTag = 0;
  const std::string_view key = s.tagKey;
  if (s.options.replaceStrongEm) {
    if (key == "<STRONG>") {
      s.tagText = "<B>";
    } else if (key == "</STRONG>") {
      s.tagText = "</B>";
    } else if (key == "<EM>") {
      s.tagText = "<I>";
    } else if (key == "</EM>") {
      s.tagText = "</I>";
    }
  }
  countTag(s);
  // A dropped tag is still counted and classified: it steers the joint.
  onTagEnd(s, isInlineTag(key));
  if (s.ssiTag && s.options.smartComments && !isSsiDirective(key)) {
    s.tagText.clear();
  }
  if (s.options.dropMetaContentType && key == "<META>" &&
      startsWithUpper(s.tagText, "<META HTTP-EQUIV=CONTENT-TYPE")) {
    s.tagText.clear();
  }
  if (s.options.dropClosingPLi && (key == "</P>" || key == "</LI>")) {
    s.tagText.clear();
  }
  s.lineBuf += s.tagText;
  s.ssiTag = 0;
}

}  // namespace vokra
