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
void countTag(OptimizerState& s, std::uint32_t traits) {
  constexpr std::uint32_t kCounted = kOpensPre | kOpensXmp | kOpensTextarea | kStartsScript |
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
  settleTag(s, tagInfo(s.tagKey));
}

namespace {

/// Pushes onto `stack` whether an element's start tag was replaced.
void pushReplaced(OptimizerState::ReplacedStack& stack, bool replaced) {
  const int depth = stack.depth++;
  if (depth >= OptimizerState::ReplacedStack::kDepth) return;
  std::uint64_t& word = stack.bits[depth / 64];
  const std::uint64_t bit = std::uint64_t{1} << (depth % 64);
  word = replaced ? word | bit : word & ~bit;
}

/// Pops the innermost element of `stack`: true when its start tag was
/// replaced, false when it was not or none is open.
bool popReplaced(OptimizerState::ReplacedStack& stack) {
  if (stack.depth == 0) return false;
  const int depth = --stack.depth;
  if (depth >= OptimizerState::ReplacedStack::kDepth) return false;
  return (stack.bits[depth / 64] >> (depth % 64)) & 1u;
}

/// True when nothing but a blank stands between the tag's name, of
/// `nameLength` bytes, and its '>': "<strong>" or "<strong >".
bool hasNoAttributes(std::string_view tag, std::size_t nameLength) {
  return tag.size() == nameLength + 2 || (tag.size() == nameLength + 3 && tag[nameLength + 1] == ' ');
}

/// r: a STRONG or EM start tag without attributes becomes B or I, and so
/// does the end tag of an element whose start tag was replaced; others stay,
/// so that their attributes and the style rules for them are not lost.
void replaceStrongEm(OptimizerState& s, std::uint32_t traits, ByteBuffer& text, std::size_t start) {
  const bool strong = (traits & (kStrongTag | kStrongEnd)) != 0;
  OptimizerState::ReplacedStack& stack = strong ? s.strongStack : s.emStack;
  std::string_view with;
  if (traits & (kStrongTag | kEmTag)) {
    const bool plain = hasNoAttributes(std::string_view(text).substr(start), strong ? 6 : 2);
    pushReplaced(stack, plain);
    if (!plain) return;
    with = strong ? "<B>" : "<I>";
  } else {
    if (!popReplaced(stack)) return;
    with = strong ? "</B>" : "</I>";
  }
  text.resize(start);
  text += with;
}

/// True for the blanks of an attribute or a content value.
constexpr bool isBlank(int c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

/// Finds the attribute `upperName` (upper case) in the tag text `tag`, as
/// the pass wrote it; `value` gets its value without quotes. False when the
/// tag has no such attribute.
bool findAttribute(std::string_view tag, std::string_view upperName, std::string_view& value) {
  std::size_t i = 1;
  while (i < tag.size() && !isBlank(tag[i]) && tag[i] != '>') ++i;  // the tag name
  while (i < tag.size()) {
    while (i < tag.size() && (isBlank(tag[i]) || tag[i] == '/')) ++i;
    if (i >= tag.size() || tag[i] == '>') return false;
    const std::size_t nameStart = i;
    while (i < tag.size() && !isBlank(tag[i]) && tag[i] != '=' && tag[i] != '>') ++i;
    const std::string_view name = tag.substr(nameStart, i - nameStart);
    value = {};
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      const char quote = i < tag.size() ? tag[i] : 0;
      std::size_t valueStart = i;
      if (quote == '"' || quote == '\'') {
        valueStart = ++i;
        while (i < tag.size() && tag[i] != quote) ++i;
        value = tag.substr(valueStart, i - valueStart);
        if (i < tag.size()) ++i;
      } else {
        while (i < tag.size() && !isBlank(tag[i]) && tag[i] != '>') ++i;
        value = tag.substr(valueStart, i - valueStart);
      }
    }
    if (name.size() == upperName.size() && startsWithUpper(name, upperName)) return true;
  }
  return false;
}

/// The encoding label a content value names, as a browser reads it from a
/// META tag: after "charset", blanks, '=' and blanks, a quoted label up to
/// its quote, else up to a blank or ';'. Empty when it names none.
std::string_view charsetLabel(std::string_view content) {
  std::size_t from = 0;
  for (;;) {
    std::size_t at = std::string_view::npos;
    for (std::size_t i = from; i + 7 <= content.size(); ++i) {
      if (startsWithUpper(content.substr(i), "CHARSET")) {
        at = i;
        break;
      }
    }
    if (at == std::string_view::npos) return {};
    std::size_t i = at + 7;
    while (i < content.size() && isBlank(content[i])) ++i;
    if (i >= content.size() || content[i] != '=') {
      from = at + 7;
      continue;
    }
    ++i;
    while (i < content.size() && isBlank(content[i])) ++i;
    if (i >= content.size()) return {};
    const char quote = content[i];
    if (quote == '"' || quote == '\'') {
      const std::size_t close = content.find(quote, i + 1);
      if (close == std::string_view::npos) return {};
      return content.substr(i + 1, close - i - 1);
    }
    std::size_t end = i;
    while (end < content.size() && !isBlank(content[end]) && content[end] != ';') ++end;
    return content.substr(i, end - i);
  }
}

/// True when `label` is made only of the bytes an encoding's name has.
bool isPlainLabel(std::string_view label) {
  for (char c : label) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == ':' || c == '-';
    if (!ok) return false;
  }
  return !label.empty();
}

/// m: a META Content-Type tag goes where it declares nothing a browser
/// needs; where it names the page's encoding it is written in the short
/// form "<meta charset=LABEL>", the only declaration some pages have.
void shortenMeta(OptimizerState& s, ByteBuffer& text, std::size_t start) {
  const std::string_view tag = std::string_view(text).substr(start);
  std::string_view value;
  if (findAttribute(tag, "CHARSET", value)) {
    s.charsetDeclared = 1;
    return;
  }
  if (!startsWithUpper(tag, "<META HTTP-EQUIV=CONTENT-TYPE")) return;
  std::string_view label;
  if (!s.charsetDeclared && findAttribute(tag, "CONTENT", value)) label = charsetLabel(value);
  if (label.empty()) {
    text.resize(start);
    return;
  }
  if (!isPlainLabel(label)) return;  // a label a browser may still read: keep all
  s.charsetDeclared = 1;
  ByteBuffer& shorter = s.scratch;
  shorter = tag.substr(0, 5);  // '<' and the name as written
  shorter += s.options.capitalizeTags ? " CHARSET=" : " charset=";
  shorter += label;
  shorter.push_back('>');
  text.resize(start);
  text += shorter;
}

/// The traits noteLineTag reads.
constexpr std::uint32_t kLineTags = kOpensParagraph | kOpensListItem | kClosesP | kClosesLi;

/// What line joining needs to know of a tag written in lineBuf from `at`
/// on: whether a "<p>" or "<li>" opens the line, or a "</p>" or "</li>"
/// ends it.
[[gnu::always_inline]] inline void noteLineTag(OptimizerState& s, std::uint32_t traits,
                                               std::size_t at) {
  if (s.lineBuf.size() == at) return;  // nothing of the tag was written
  if (at == 0 && (traits & (kOpensParagraph | kOpensListItem))) {
    s.lineOpensTag = (traits & kOpensParagraph) ? kOpensParagraph : kOpensListItem;
  }
  if (traits & (kClosesP | kClosesLi)) {
    s.lineEndTag = (traits & kClosesP) ? kOpensParagraph : kOpensListItem;
    s.lineEndTagAt = s.lineBuf.size();
  }
}

/// Under x, a tag that some rule acts on, or that ends a closing P or LI
/// waiting before it, where it commonly stands: it opens in the body or
/// closes the innermost element as the one step of trackPlainTag follows
/// it ("<li>" right in a UL, "<p>" where no P is open, "</li>", "</div>").
/// All that the full steps of afterTag would do with it is done here in
/// one go: drop the waiting closing tag it ends, let a closing P or LI wait
/// by d's rules, and take that step. False, with nothing done, for any
/// other tag or place, which take the full steps.
bool settleTreeTag(OptimizerState& s, TagInfo info, std::size_t at) {
  const std::uint32_t traits = info.traits;
  const std::uint16_t code = info.code;
  if (code == 0 || s.waitingClose < 0 || !followsElementsPlainly(s)) return false;
  const bool end = s.tagKey[1] == '/';
  // A waiting closing tag that this one does not end is kept or paired
  // with it, and one before a closing FORM stays (see endsWaitingPLi): the
  // full steps.
  const bool drops = s.waitingClose != 0;
  if (drops && (!(traits & (s.waitingClose == kClosesP ? kEndsParagraph : kEndsListItem)) ||
                (end && code == static_cast<std::uint16_t>(Element::Form)))) {
    return false;
  }
  const unsigned step = treeStepOf(code);
  if (!treeStepFits(s, code, step, end)) return false;
  if (drops) {
    if (!s.waitingInOut) at -= s.waitingLength;
    if (s.pairedLength != 0 && !s.pairedInOut) at -= s.pairedLength;
    dropWaitingClose(s);
  }
  const bool paragraphWasOpen = s.paragraphOpen;
  if (traits & (kEndsParagraph | kTableTag | kClosesP)) s.paragraphOpen = 0;
  if (traits & kOpensParagraph) s.paragraphOpen = 1;
  if ((traits & kClosesLi) || ((traits & kClosesP) && paragraphWasOpen)) {
    s.waitingClose = (traits & kClosesP) ? kClosesP : kClosesLi;
    s.waitingInOut = 0;
    s.waitingAt = at;
    s.waitingLength = s.lineBuf.size() - at;
    // Under x alone a formatting element that a browser may open again
    // keeps it (see closingPLiMayGo).
    if (s.mendClosingPLi && s.formattingLeft) keepWaitingClose(s);
  }
  takeTreeStep(s, code, step, end);
  noteLineTag(s, traits, at);
  return true;
}

/// settleWaitingTreeTag's decision of the tag that x may leave out waiting
/// before the tag of code `code`, whose text lineBuf holds from `at` on;
/// `at` moves back when the waiting tag goes. True when it stays.
[[gnu::noinline]] bool keepsWaiting(OptimizerState& s, std::uint16_t code, std::size_t& at) {
  const std::size_t pending = s.lineBuf.size() + s.outBuf.size();
  decideOptionalByTag(s, settledTag(s, code), at);
  return s.lineBuf.size() + s.outBuf.size() == pending;
}

/// Under x, for a tag that settleTreeTag leaves because the tag waiting
/// before it is one x may leave out, or the tag itself an end tag x may
/// leave out: the same one go, with that waiting tag decided by this one,
/// and for such an end tag that closes the innermost element (a cell's, a
/// row's, a DT's, a DD's ...) its wait. At the start of the full steps, so
/// that the tags settleTreeTag takes pay nothing for it. False, with
/// nothing done, where the full steps are needed.
[[gnu::always_inline]] inline bool settleWaitingTreeTag(OptimizerState& s, TagInfo info,
                                                        std::size_t at) {
  const std::uint32_t traits = info.traits;
  const std::uint16_t code = info.code;
  if (code == 0 || !followsElementsPlainly(s)) return false;
  const bool end = s.tagKey[1] == '/';
  const unsigned step = treeStepOf(code);
  // An end tag that may wait closes the innermost element as a plain one
  // does.
  const bool endWaits = end && (step & kStepEndWaits) && s.openDepth != 0 &&
                        s.openElements[s.openDepth - 1] == code;
  if (!endWaits && !treeStepFits(s, code, step, end)) return false;
  // Whether the tag waiting before this one stayed for it.
  bool keptBefore = false;
  if (s.waitingClose > 0) {
    // A closing P or LI that this tag does not end is kept or paired with
    // it, and one before a closing FORM stays (see endsWaitingPLi): the
    // full steps.
    if (!(traits & (s.waitingClose == kClosesP ? kEndsParagraph : kEndsListItem)) ||
        (end && code == static_cast<std::uint16_t>(Element::Form))) {
      return false;
    }
    if (!s.waitingInOut) at -= s.waitingLength;
    if (s.pairedLength != 0 && !s.pairedInOut) at -= s.pairedLength;
    dropWaitingClose(s);
  } else if (s.waitingClose < 0) {
    // The tag that x may leave out is decided by this one, which changes
    // nothing among the open elements before its own step.
    keptBefore = keepsWaiting(s, code, at);
  }
  const bool paragraphWasOpen = s.paragraphOpen;
  if (traits & (kEndsParagraph | kTableTag | kClosesP)) s.paragraphOpen = 0;
  if (traits & kOpensParagraph) s.paragraphOpen = 1;
  // A tag that the tag waiting before it stayed for stays too: the next
  // pass sees the two side by side again.
  if (!keptBefore && ((traits & kClosesLi) || ((traits & kClosesP) && paragraphWasOpen))) {
    s.waitingClose = (traits & kClosesP) ? kClosesP : kClosesLi;
    s.waitingInOut = 0;
    s.waitingAt = at;
    s.waitingLength = s.lineBuf.size() - at;
    // Under x alone a formatting element that a browser may open again
    // keeps it (see closingPLiMayGo).
    if (s.mendClosingPLi && s.formattingLeft) keepWaitingClose(s);
  }
  if (!endWaits) {
    takeTreeStep(s, code, step, end);
    noteLineTag(s, traits, at);
    return true;
  }
  --s.openDepth;
  --s.openCounts[code];
  s.bodyEnded = 0;
  s.omittedBefore = Element::Other;
  // Only an end tag written as its key may go, and only where nothing is
  // pre-formatted.
  if (!keptBefore && s.waitingClose == 0 && s.lineBuf.size() - at == s.tagKey.size() &&
      !s.preformatted && s.templateDepth == 0) {
    const std::uint16_t parent = s.openDepth != 0 ? s.openElements[s.openDepth - 1] : 0;
    s.waitingClose = kWaitsOptional;
    s.waitingInOut = 0;
    s.waitingAt = at;
    s.waitingLength = s.lineBuf.size() - at;
    s.waitingElement = static_cast<Element>(code);
    s.waitingParent = parent < 128 ? static_cast<Element>(parent) : Element::Other;
    s.waitingStart = 0;
  }
  noteLineTag(s, traits, at);
  return true;
}

/// The steps after a tag's text is in lineBuf, from `at` on, that only
/// some tags need: what becomes of a waiting closing tag, whether this tag
/// waits, and what line joining needs to know of where it stands.
/// `decides` is false for a tag that was removed as a comment is.
/// `kOptional` is s.optionalTags, made a constant so that the pages without
/// x pay nothing for its steps. Apart from afterTag, so that the tags
/// settleTreeTag takes do not pay for the registers these steps need.
/// `kOneGo` false takes the full steps for every tag (to hold the one-go
/// paths to them).
template <bool kOptional, bool kOneGo = true>
[[gnu::noinline]] void afterTagSteps(OptimizerState& s, TagInfo info, std::size_t at,
                                     bool decides) {
  if (kOptional && kOneGo && decides && settleWaitingTreeTag(s, info, at)) return;
  const std::uint32_t traits = info.traits;
  SettledTag tag;
  if (kOptional) tag = settledTag(s, info.code);
  if (kOptional && decides && dropsRepeatedStart(s, tag, at)) decides = false;
  // Whether a tag waiting before this one stays for it: nothing went.
  const bool waited = s.waitingClose != 0 && decides;
  bool paired = false;  // this "</li>" decides for the one waiting before it
  const std::size_t pending = s.lineBuf.size() + s.outBuf.size();
  if (s.waitingClose == kWaitsOptional && decides) {
    decideOptionalByTag(s, tag, at);
  } else if (s.waitingClose != 0 && decides) {
    const std::uint32_t ends = s.waitingClose == kClosesP ? kEndsParagraph : kEndsListItem;
    // Under x alone the tag must end the element where its closing tag did
    // (see endsWaitingPLi).
    if ((traits & ends) && !(s.mendClosingPLi && !endsWaitingPLi(s, tag))) {
      if (!s.waitingInOut) at -= s.waitingLength;
      if (s.pairedLength != 0 && !s.pairedInOut) at -= s.pairedLength;
      dropWaitingClose(s);
    } else if ((traits & s.waitingClose & kClosesLi) &&
               (s.pairedLength == 0 || (s.pairedInOut == s.waitingInOut &&
                                        s.pairedAt + s.pairedLength == s.waitingAt))) {
      // "</li></li>": the second decides for both, as it will in the next
      // pass, which sees no blank between them; a third joins the first two.
      if (s.pairedLength == 0) {
        s.pairedAt = s.waitingAt;
        s.pairedInOut = s.waitingInOut;
      }
      s.pairedLength += s.waitingLength;
      s.waitingClose = 0;  // this tag waits in its place, below
      paired = true;
    } else {
      keepWaitingClose(s);
    }
  }
  const bool keptBefore = waited && !paired && s.lineBuf.size() + s.outBuf.size() == pending;
  if (s.options.dropClosingPLi) {
    const bool paragraphWasOpen = s.paragraphOpen;
    if (traits & (kEndsParagraph | kTableTag | kClosesP)) s.paragraphOpen = 0;
    if (traits & kOpensParagraph) s.paragraphOpen = 1;
    // Under x a tag that the tag waiting before it stayed for stays too
    // (see trackOptionalTag).
    const bool mayWait = !(kOptional && keptBefore);
    if (mayWait && ((traits & kClosesLi) || ((traits & kClosesP) && paragraphWasOpen))) {
      s.waitingClose = (traits & kClosesP) ? kClosesP : kClosesLi;
      s.waitingInOut = 0;
      s.waitingAt = at;
      s.waitingLength = s.lineBuf.size() - at;
    }
  }
  if (kOptional && decides) trackOptionalTag(s, tag, at, keptBefore);
  noteLineTag(s, traits, at);
}

/// afterTagSteps, but where settleTreeTag takes the tag whole under x.
template <bool kOptional>
void afterTag(OptimizerState& s, TagInfo info, std::size_t at, bool decides) {
  if (kOptional && decides && settleTreeTag(s, info, at)) return;
  afterTagSteps<kOptional>(s, info, at, decides);
}

/// Under x, for a tag no rule acts on but d's paragraph traits (which
/// actingTraitsFor leaves out under x): with nothing waiting, the open
/// elements' plain step and the paragraph's end are all that afterTag
/// would do. False when the tag needs the full steps.
[[gnu::always_inline]] inline bool settlePlainTag(OptimizerState& s, std::uint32_t traits,
                                                  std::uint16_t code, bool end) {
  if (!trackPlainTag(s, code, end)) return false;
  if (traits & (kEndsParagraph | kTableTag)) s.paragraphOpen = 0;
  return true;
}

/// The tag end's rules, in their order, on the tag's text: `text` from
/// `start` on. `lineEmpty` tells that nothing of the line was kept before
/// the tag. Returns false when the tag needs none of the steps of afterTag.
[[gnu::always_inline]] inline bool settle(OptimizerState& s, TagInfo& info, ByteBuffer& text,
                                          std::size_t start, bool lineEmpty, bool mayReduce,
                                          bool& decides) {
  std::uint32_t traits = info.traits;
  s.inTag = 0;
  // Under x an end tag matters only to end an SVG, a MATH or a NOSCRIPT.
  const int reduce = mayReduce && s.reduceTags &&
                     (text[start + 1] != '/' || (s.svgDepth | s.mathDepth | s.inNoscript) != 0);
  // Most tags: no rule acts on them but the line classification, and under
  // x, the open elements' plain step (with d's paragraph traits, which act
  // under x).
  if (((traits & s.actingTraits) | static_cast<std::uint32_t>(s.ssiTag | s.waitingClose | reduce)) ==
          0 &&
      (!s.optionalTags || settlePlainTag(s, traits, info.code, text[start + 1] == '/'))) {
    onTagEnd(s, (traits & kInlineTag) != 0, lineEmpty);
    return false;
  }
  // Every rule below compares the whole key; the traits say which matched.
  if (reduce && reduceStartTag(s, text, start)) {
    // "<br/>" became "<br>": key it as "<BR>", as the next pass will.
    const std::string_view tag = std::string_view(text).substr(start);
    s.tagKey.clear();
    s.tagKey.push_back('<');
    for (std::size_t i = 1; i + 1 < tag.size() && s.tagKey.size() < kMaxTagKey; ++i) {
      s.tagKey.push_back(static_cast<char>(toUpper(static_cast<unsigned char>(tag[i]))));
    }
    s.tagKey.push_back('>');
    info = tagInfo(s.tagKey);
    traits = info.traits;
  }
  if (s.options.replaceStrongEm && (traits & (kStrongTag | kStrongEnd | kEmTag | kEmEnd))) {
    replaceStrongEm(s, traits, text, start);
  }
  countTag(s, traits);
  if (traits & kStartsRawText) {
    s.rawText = rawTextName(s.tagKey);
    if (s.options.compactCss) startStyleSheet(s, std::string_view(text).substr(start));
  }
  // A dropped tag is still counted and classified: it steers the joint.
  onTagEnd(s, (traits & kInlineTag) != 0, lineEmpty);
  if (traits & kBox) {
    // An image or a control is a box on the line, as a word is: a space
    // beside it shows, and a space owed before it is due.
    s.lastText = s.lineText = kBoxText;
    s.inlineRun = 1;
    if (s.inlineLead) {
      s.leadSpace = 1;
      s.inlineLead = 0;
    }
  }
  decides = true;
  if (s.ssiTag && s.options.smartComments && !isSsiDirective(s.tagKey)) {
    text.resize(start);
    decides = false;  // removed as a comment is
    s.lastText = s.lastTextBeforeMarkup;
  }
  if (s.options.dropMetaContentType && (traits & kMetaTag)) shortenMeta(s, text, start);
  s.ssiTag = 0;
  return true;
}

}  // namespace

std::uint32_t actingTraitsFor(const Options& options) {
  // kReadAgain steers only the one-scan step (plainStartTagMayChange).
  std::uint32_t traits = ~std::uint32_t{kInlineTag | kReadAgain};
  // Under x they act in settlePlainTag, or in the full steps where that
  // refuses a tag, as any other tag's traits do.
  if (!options.dropClosingPLi || options.dropOptionalTags) traits &= ~kParagraphTraits;
  if (!options.replaceStrongEm) traits &= ~std::uint32_t{kStrongTag | kStrongEnd | kEmTag | kEmEnd};
  if (!options.dropMetaContentType) traits &= ~std::uint32_t{kMetaTag};
  // Without d (which x takes on) a P or LI tag only marks where its line
  // opens or ends: the short way notes that (settleTag, settleTagInLine).
  if (!options.dropClosingPLi && !options.dropOptionalTags) traits &= ~kLineTags;
  return traits;
}

void keepWaitingClose(OptimizerState& s) {
  s.waitingClose = 0;
  s.pairedLength = 0;
}

namespace {

/// Takes a waiting closing tag, `length` bytes at `at` of outBuf or lineBuf,
/// out of the output.
void dropClose(OptimizerState& s, std::size_t at, std::size_t length, bool inOut) {
  if (inOut) {
    s.outBuf.erase(at, length);
    if (s.provisionalSpace > at) s.provisionalSpace -= length;
    if (s.prevLineEndWaits) s.prevLineEndDropped = 1;
    return;
  }
  s.lineBuf.erase(at, length);
  if (s.lineEndTag != 0 && s.lineEndTagAt >= at) {
    // The line no longer ends with it.
    if (s.lineEndTagAt == at + length) {
      s.lineEndTag = 0;
    } else {
      s.lineEndTagAt -= length;
    }
  }
}

}  // namespace

void dropWaitingClose(OptimizerState& s) {
  // The later of a pair first: the earlier one's place stays as it was.
  dropClose(s, s.waitingAt, s.waitingLength, s.waitingInOut);
  if (s.pairedLength != 0) dropClose(s, s.pairedAt, s.pairedLength, s.pairedInOut);
  s.pairedLength = 0;
  s.waitingClose = 0;
}

void followTreeAfterTag(OptimizerState& s, TagInfo info, std::size_t at, bool oneGo) {
  oneGo ? afterTag<true>(s, info, at, true) : afterTagSteps<true, false>(s, info, at, true);
}

void settleTag(OptimizerState& s, TagInfo info) {
  bool decides = false;
  const std::size_t at = s.lineBuf.size();
  const bool more = settle(s, info, s.tagText, 0, at == 0, true, decides);
  s.lineBuf.take(s.tagText);
  if (s.options.decodeCharRefs && s.lineBuf.size() != at) {
    noteTagWritten(s, std::string_view(s.lineBuf).substr(at));
  }
  if (more) {
    s.optionalTags ? afterTag<true>(s, info, at, decides) : afterTag<false>(s, info, at, decides);
  } else if (info.traits & kLineTags) {
    noteLineTag(s, info.traits, at);
  }
}

bool settleTagInLine(OptimizerState& s, TagInfo info, std::size_t start, bool mayReduce) {
  bool decides = false;
  const bool more = settle(s, info, s.lineBuf, start, start == 0, mayReduce, decides);
  if (s.options.decodeCharRefs && s.lineBuf.size() != start) {
    noteTagWritten(s, std::string_view(s.lineBuf).substr(start));
  }
  if (more) {
    s.optionalTags ? afterTag<true>(s, info, start, decides)
                   : afterTag<false>(s, info, start, decides);
  } else if (info.traits & kLineTags) {
    noteLineTag(s, info.traits, start);
  }
  return more;
}

}  // namespace vokra
