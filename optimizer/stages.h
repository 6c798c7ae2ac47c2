// The steps of one iteration of the pass, by the concern that owns them. Each
// works on the state record alone; pass.cpp calls them in their fixed order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "optimizer/byte_class.h"
#include "optimizer/plain_tag.h"
#include "optimizer/state.h"
#include "optimizer/tag_tables.h"

namespace vokra {

/// Removes up to `count` characters from the end of `buffer`, never more
/// than it holds.
inline void dropTail(ByteBuffer& buffer, std::size_t count) {
  buffer.resize(buffer.size() > count ? buffer.size() - count : 0);
}

/// Tag keys are kept up to this length: every key a rule compares with is
/// shorter, so a longer name can match nothing whatever follows.
inline constexpr std::size_t kMaxTagKey = 32;

/// How many input bytes after `next` the pass keeps in view until the input
/// ends: enough for "</", the longest name an end tag is looked for by, and
/// the byte after that name.
inline constexpr std::size_t kLookAhead = 16;
/// The same where character references are written as their characters:
/// a reference and what follows it, as far as the choice looks.
inline constexpr std::size_t kRefLookAhead = 2 * kCharRefSpan;

/// The character `i` places after `cur` (0 is `cur`, 1 `next`), up to
/// kLookAhead + 1 places; 0 past the end of the input. A NUL byte reads as
/// 0 here as in the window.
inline int charAt(const OptimizerState& s, std::size_t i) {
  if (i == 0) return s.cur;
  if (i == 1) return s.next;
  const unsigned char* p = s.lookAhead + (i - 2);
  return p < s.lookEnd ? *p : 0;
}

/// The text byte an image or a control counts as: no space.
inline constexpr int kBoxText = '>';

/// The last character of `buffer`, 0 when it is empty.
inline int lastChar(const ByteBuffer& buffer) {
  return buffer.empty() ? 0 : static_cast<unsigned char>(buffer.back());
}

// whitespace.cpp: normalising and dropping whitespace, and the text routes.

/// Turns tabs and line feeds into spaces where they only separate words.
void normaliseWhitespace(OptimizerState& s);
/// Rewrites or drops `cur` by the drop rules; true when it was dropped.
bool dropWhitespace(OptimizerState& s);
/// A line feed outside pre-formatted text ends the line.
void endPlainLine(OptimizerState& s);
/// Appends a text character to the line.
void routeText(OptimizerState& s);

// lines.cpp: line classification and the line end.

/// A text run begins.
void onTextRunStart(OptimizerState& s);
/// A tag, comment or include begins.
void onMarkupStart(OptimizerState& s);
/// A tag ended; `isInline` tells whether it is in the inline list, and
/// `lineEmpty` that nothing of the line was kept before it.
void onTagEnd(OptimizerState& s, bool isInline, bool lineEmpty);
/// A comment ended.
void onCommentEnd(OptimizerState& s);
/// Joins the line into the output and writes what may be written.
/// `endOfInput` is set in the very last iteration.
void endLine(OptimizerState& s, bool endOfInput);

// tags.cpp: tags and their keys.

/// True when a '<' before `c` opens a tag outside text content: before a
/// letter, '/' or '?'; any other '<' is text ("a < b", "<3", "<%").
constexpr bool opensTagBefore(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '?';
}
/// True when a tag opens at the '<' `i` places after `cur`: outside the
/// elements whose content is text, when a letter, '/' or '?' follows it;
/// inside one, only at that element's end tag.
bool ltOpensTag(const OptimizerState& s, std::size_t i);
/// True when the characters from `i` places after `cur` on are `name`
/// (upper case) in any letter case, followed by a byte that ends an end
/// tag's name: tab, line feed, form feed, carriage return, space, '/', '>'.
bool endTagNameAt(const OptimizerState& s, std::size_t i, std::string_view name);
/// Opens a tag at a '<' that starts one.
void tryTagStart(OptimizerState& s);
/// Appends a character of a tag outside attribute values.
void routeTagCharacter(OptimizerState& s);
/// Closes the key when the tag name ends.
void endTagName(OptimizerState& s);
/// Settles a tag at its closing '>'.
void endTag(OptimizerState& s);
/// The traits of the tags that need more than their classification at
/// their end, under `options`.
std::uint32_t actingTraitsFor(const Options& options);
/// Settles the tag whose '>' is `cur`, given what the tag tables know of
/// its key.
void settleTag(OptimizerState& s, TagInfo info);
/// The same for a tag built in place at the end of its line: lineBuf holds
/// the tag from `start` on. `mayReduce` false: under x, its parts were
/// found to hold nothing to leave out (plainStartTagMayChange). False
/// when no rule acted on the tag but its classification (and under x the
/// open elements' one step): then it opened no script, style sheet, text
/// content or pre-formatted text, and left no tag waiting.
bool settleTagInLine(OptimizerState& s, TagInfo info, std::size_t start, bool mayReduce);
/// The waiting closing tag stays: what followed it needs it.
void keepWaitingClose(OptimizerState& s);
/// Under x, what settleTag does after a tag whose text lineBuf holds from
/// `at` on (its key in tagKey): by the one-go paths where they take it
/// (`oneGo`), else, and always without `oneGo`, by the full steps.
void followTreeAfterTag(OptimizerState& s, TagInfo info, std::size_t at, bool oneGo);
/// The waiting closing tag goes, with nothing left in its place.
void dropWaitingClose(OptimizerState& s);
/// True when the text byte `cur` decides nothing about a waiting closing
/// tag: a blank, or the "<", "!" and first "-" of what may open a comment.
inline bool decidesNothing(const OptimizerState& s) {
  const int c = s.cur;
  return isWhitespace(c) || (c == '<' && s.next == '!') ||
         (c == '!' && s.prev1 == '<' && s.next == '-') ||
         (c == '-' && s.prev1 == '!' && s.prev2 == '<' && s.next == '-');
}

// start_tags.cpp: what a start tag may leave out under x.

/// Shortens the tag that `text` holds from `start` on, through its '>', as
/// the options of x allow, and follows where SVG, MathML and NOSCRIPT begin
/// and end. Returns true when the '/' that went stood right after the name
/// ("<br/>"), which the tag's key then still holds: the caller keys the tag
/// anew, as the next pass will.
bool reduceStartTag(OptimizerState& s, ByteBuffer& text, std::size_t start);
/// For a plain start tag that the one-scan tag step takes, whose key the
/// tag tables know as `info`: false when reduceStartTag surely leaves it as
/// it is and changes nothing of the state, told from its parts on the page
/// (most tags).
bool plainStartTagMayChange(const Options& options, const PlainTag& tag, TagInfo info);

// style_sheets.cpp: the CSS of STYLE elements (option x).

/// After the STYLE start tag `tag`: its content is read as CSS and
/// compacted up to the end tag, where it is CSS and x may touch it.
void startStyleSheet(OptimizerState& s, std::string_view tag);
/// Ends the style sheet: what the compactor holds goes to the line.
void endStyleSheet(OptimizerState& s);
/// Takes `cur` as a byte of the style sheet; at the '<' of the end tag it
/// ends the sheet and returns false, and the steps take that '<'.
bool takeStyleCharacter(OptimizerState& s);
/// Takes the bytes of the style sheet from `cur` on, as takeRun takes a
/// run; 0 at the '<' of the end tag.
std::size_t takeStyleSheet(OptimizerState& s, const unsigned char* ahead, const unsigned char* end);

// attributes.cpp: attribute values.

/// Opens an attribute value at an '='.
void startAttributeValue(OptimizerState& s);
/// Appends a character of an attribute value.
void routeAttributeCharacter(OptimizerState& s);
/// Closes a value and appends it to the tag, shortened where allowed.
void endAttributeValue(OptimizerState& s);
/// Closes the value `value` (from its '=' through its last byte, or its
/// closing quote, at `cur`) as endAttributeValue closes a gathered one,
/// without it having been gathered in attrValue; `tag` holds the tag's text
/// so far at its end (tagText, or the line a tag is built in). `value`
/// lies in the read block, which can be read sixteen bytes past it.
void endValueAt(OptimizerState& s, std::string_view value, ByteBuffer& tag);

// comments.cpp: comments and server-side includes.

/// Ends a comment one character after its "-->".
void testCommentEnd(OptimizerState& s);
/// Opens a comment or an include at the second '-' of "<!--".
void openCommentOrInclude(OptimizerState& s);
/// Keeps or drops a character of a comment.
void routeCommentCharacter(OptimizerState& s);

// script.cpp: script bodies.

/// Enters script mode after a SCRIPT start tag.
void startScript(OptimizerState& s);
/// Leaves script mode at "</sc".
void tryScriptEnd(OptimizerState& s);
/// Follows strings, literals and comments of the script.
void trackScript(OptimizerState& s);
/// Drops a character of a script comment.
void routeScriptComment(OptimizerState& s);
/// Compacts a character of script code.
void routeScriptCharacter(OptimizerState& s);

// optional_tags.cpp: the start and end tags x leaves out.

/// waitingClose of a start or end tag that x may leave out.
inline constexpr int kWaitsOptional = -1;
/// The tag being settled, as its key tells.
struct SettledTag {
  bool named = false;  ///< A start or end tag with a name; else markup read as a comment.
  bool end = false;    ///< An end tag.
  Element element = Element::Other;  ///< Its element; Other for a name the tables do not know.
  std::uint16_t code = 0;            ///< Its openElements entry (elementCode of its name).
  std::size_t nameLength = 0;        ///< How long its name is.
};
/// The tag whose key tagKey holds; `code` is TagInfo::code of that key,
/// found by the tag's lookup in the tag tables (0: found from the name here).
SettledTag settledTag(const OptimizerState& s, std::uint16_t code);
/// The tag just settled, `tag`, whose text lineBuf holds from `at` on,
/// decides the optional tag that waits; `at` moves back when that tag goes.
void decideOptionalByTag(OptimizerState& s, const SettledTag& tag, std::size_t& at);
/// Follows the tag just settled among the open elements, and lets it wait
/// when x may leave it out; `keptBefore` tells that the tag waiting before
/// it stayed for it.
void trackOptionalTag(OptimizerState& s, const SettledTag& tag, std::size_t at, bool keptBefore);
/// The text byte `cur`, about to be kept, decides the optional tag that waits.
void decideOptionalByText(OptimizerState& s);
/// True when the tag being settled, which ends a waiting closing P or LI by
/// d's rules, ends that element in its place in the browser's tree: an end
/// tag's own element is open around it, a start tag is not one dropped.
bool endsWaitingPLi(const OptimizerState& s, const SettledTag& tag);
/// Drops the tag that lineBuf holds from `at` on when it is an HTML, HEAD
/// or BODY start tag without attributes where that element has begun
/// already: a browser does nothing with it. True when it went.
bool dropsRepeatedStart(OptimizerState& s, const SettledTag& tag, std::size_t at);
/// True where the open elements are followed and nothing is opaque (so
/// trackOptionalTag would leave opaqueDepth at 0): where one step may
/// follow a tag as the full steps would.
inline bool followsElementsPlainly(const OptimizerState& s) {
  return (s.openLost | s.opaqueDepth | s.svgDepth | s.mathDepth | s.inNoscript | s.afterPlaintext) ==
         0;
}
/// What the one-step follow of a tag (trackPlainTag) may do with the tags
/// of an element, as bits of kTreeSteps.
enum TreeStep : std::uint16_t {
  kStepStart = 1 << 0,     ///< Its start tag, in the body, may take the one step.
  kStepPush = 1 << 1,      ///< That start tag opens the element (it is not void).
  kStepClosesP = 1 << 2,   ///< It would close an open P: only where none is open.
  kStepHeading = 1 << 3,   ///< It would close a heading innermost: only where none is.
  /// An LI, DD or DT: only right inside a UL or OL, or a DL, where it closes
  /// no item before it.
  kStepInList = 1 << 4,
  kStepEnd = 1 << 5,       ///< Its end tag, closing the innermost element, does only that.
  /// Its end tag, closing the innermost element, does only that, and x may
  /// leave it out (a cell's, a row's, a DT's ...): it waits where it may.
  kStepEndWaits = 1 << 6,
  /// A TD, TH or TR: only right in a TR, or a table's section, where it
  /// opens the cell or the row and nothing more.
  kStepInTable = 1 << 7,
  /// Head content (LINK, META, BASE, SCRIPT, STYLE, TITLE): its start tag
  /// takes the one step right in the head too.
  kStepInHead = 1 << 8,
};
/// The TreeStep bits of each Element's tags; the elements that some rule of
/// x's tree building names have few or none, the others (plain) all theirs.
extern const std::array<std::uint16_t, 128> kTreeSteps;
/// The TreeStep bits of the tags of code `code` (TagInfo::code, not 0):
/// the names the tables do not know are plain.
inline unsigned treeStepOf(std::uint16_t code) {
  return code < 128 ? kTreeSteps[code] : unsigned{kStepStart | kStepPush | kStepEnd};
}
/// For a TD, TH or TR start tag of code `code` in the body, with `top`
/// innermost: a cell right in a row, a row right in a table's section,
/// where the table they belong to stands right below. (Apart: it runs for
/// few tags.)
[[gnu::noinline]] inline bool fitsInTable(std::uint16_t code, std::uint16_t top) {
  return code == static_cast<std::uint16_t>(Element::Tr)
             ? top == static_cast<std::uint16_t>(Element::Tbody) ||
                   top == static_cast<std::uint16_t>(Element::Thead) ||
                   top == static_cast<std::uint16_t>(Element::Tfoot)
             : top == static_cast<std::uint16_t>(Element::Tr);
}
/// True when the start or (`end`) end tag of code `code`, whose TreeStep
/// bits are `step`, stands where the one step follows it as the full steps
/// would: it opens in the body, or closes the innermost element.
inline bool treeStepFits(const OptimizerState& s, std::uint16_t code, unsigned step, bool end) {
  if (end) {
    return (step & kStepEnd) && s.openDepth != 0 && s.openElements[s.openDepth - 1] == code;
  }
  // Outside a SELECT, with room for one more element.
  if (!(step & kStepStart) || s.openDepth == 0 || s.openDepth == OptimizerState::kOpenElements ||
      s.openCounts[static_cast<std::size_t>(Element::Select)] != 0) {
    return false;
  }
  const std::uint16_t top = s.openElements[s.openDepth - 1];
  // In the body, so that nothing is implied before it; head content right
  // in the head too.
  if (!s.bodySeen || top == static_cast<std::uint16_t>(Element::Head)) {
    return (step & kStepInHead) && !s.bodySeen && top == static_cast<std::uint16_t>(Element::Head);
  }
  if (step & (kStepClosesP | kStepHeading | kStepInList | kStepInTable)) {
    if (step & kStepInTable) return fitsInTable(code, top);
    if (s.openCounts[static_cast<std::size_t>(Element::P)] != 0) return false;
    if ((step & kStepHeading) && top >= static_cast<std::uint16_t>(Element::H1) &&
        top <= static_cast<std::uint16_t>(Element::H6)) {
      return false;
    }
    if (step & kStepInList) {
      const bool inList = code == static_cast<std::uint16_t>(Element::Li)
                              ? top == static_cast<std::uint16_t>(Element::Ul) ||
                                    top == static_cast<std::uint16_t>(Element::Ol)
                              : top == static_cast<std::uint16_t>(Element::Dl);
      if (!inList) return false;
    }
  }
  return true;
}
/// Takes the step that treeStepFits allows.
inline void takeTreeStep(OptimizerState& s, std::uint16_t code, unsigned step, bool end) {
  if (end) {
    --s.openDepth;
    if (code < 128) --s.openCounts[code];
  } else if (step & kStepPush) {
    s.openElements[s.openDepth++] = code;
    if (code < 128) ++s.openCounts[code];
  }
  s.bodyEnded = 0;
  s.omittedBefore = Element::Other;
}
/// Follows the tag just settled among the open elements in one step where
/// that is all the steps of x would do with it: the start or (`end`) end
/// tag, of code `code` (TagInfo::code), where nothing waits, the elements
/// are followed and treeStepFits. False, with nothing done, for any other
/// tag, which needs the full steps. (Inline: it runs for most tags under x.)
inline bool trackPlainTag(OptimizerState& s, std::uint16_t code, bool end) {
  if (code == 0 || s.waitingClose != 0 || !followsElementsPlainly(s)) return false;
  const unsigned step = treeStepOf(code);
  if (!treeStepFits(s, code, step, end)) return false;
  takeTreeStep(s, code, step, end);
  return true;
}
/// The input has ended: the optional tag that waits goes where it may.
void decideOptionalAtEnd(OptimizerState& s);

// references.cpp: character references written as their characters (x).

/// Reads the reference at the '&' that is `cur`, from `at` (where that '&'
/// stands) to `end`, the bytes in view; `inputEnded` when none follow them.
/// When it may be written as its characters where it stands, puts them in
/// `out` (room for 8 bytes), its length in `length`, and returns how many
/// there are; else 0, and the '&' goes on as itself.
std::size_t takeCharRef(OptimizerState& s, const unsigned char* at, const unsigned char* end,
                        bool inputEnded, char* out, std::size_t& length);
/// Notes the `count` text bytes from `bytes` on, about to be appended to
/// lineBuf, for the choice of the references after them.
void noteText(OptimizerState& s, const char* bytes, std::size_t count);
/// A comment or an include opened where "<!-" was noted as text.
void noteCommentOpen(OptimizerState& s);
/// The tag `tag` was written: the text after it starts afresh.
void noteTagWritten(OptimizerState& s, std::string_view tag);
/// Hands the page's next `count` bytes (none, `ended`, at its end) to the
/// encoding sniffer while it has not told.
void sniffPage(OptimizerState& s, const char* bytes, std::size_t count, bool ended);

// runs.cpp: stretches taken in one step.

/// Takes, from `cur` on, the runs of bytes on which the steps would decide
/// nothing and the single bytes between them whose steps are known, given
/// the input bytes from `ahead` (the position of `next`) to `end`, where a
/// NUL byte must stand, and with `cur` at ahead[-1]. Returns
/// how many bytes of `ahead` it consumed, the last of which is the new `cur`;
/// 0 when `cur` needs the full steps.
std::size_t takeRun(OptimizerState& s, const unsigned char* ahead, const unsigned char* end);

}  // namespace vokra
