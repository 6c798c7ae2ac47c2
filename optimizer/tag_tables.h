// The fixed tables of tag keys: which keys are inline, and which keys the
// tag end acts on.
#pragma once

#include <cstdint>
#include <string_view>

namespace vokra {

/// What the tag end needs to know of a key, as bits.
enum TagTrait : std::uint32_t {
  kInlineTag = 1 << 0,     ///< In the inline list: a line break beside it reads as a space.
  kOpensPre = 1 << 1,      ///< "<PRE>"
  kClosesPre = 1 << 2,     ///< "</PRE>"
  kOpensXmp = 1 << 3,      ///< "<XMP>"
  kClosesXmp = 1 << 4,     ///< "</XMP>"
  kOpensTextarea = 1 << 5, ///< "<TEXTAREA>"
  kClosesTextarea = 1 << 6,///< "</TEXTAREA>"
  kStartsScript = 1 << 7,  ///< "<SCRIPT>"
  kStrongTag = 1 << 8,     ///< "<STRONG>", replaced by "<B>"
  kStrongEnd = 1 << 9,     ///< "</STRONG>", replaced by "</B>"
  kEmTag = 1 << 10,        ///< "<EM>", replaced by "<I>"
  kEmEnd = 1 << 11,        ///< "</EM>", replaced by "</I>"
  kMetaTag = 1 << 12,      ///< "<META>"
  kClosesP = 1 << 13,      ///< "</P>"
  /// "<STYLE>", "<TITLE>", "<TEXTAREA>", "<XMP>", "<IFRAME>", "<NOEMBED>",
  /// "<NOFRAMES>": what follows up to the end tag is text, holding no tags.
  kStartsRawText = 1 << 14,
  kClosesLi = 1 << 15,     ///< "</LI>"
  /// An image or a form control, or the end of an element shown as one box
  /// (</SELECT>, </VIDEO> ...): a word for the spaces around it.
  kBox = 1 << 16,
  /// A tag before which a browser closes an open paragraph: block start
  /// tags (<DIV>, <UL>, <P> ...) and block end tags (</DIV>, </TD> ...).
  kEndsParagraph = 1 << 17,
  kOpensParagraph = 1 << 18,  ///< "<P>"
  /// "<TABLE>": the paragraph it stands in is closed only in quirks mode,
  /// so a closing P after it may be needed.
  kTableTag = 1 << 19,
  /// A tag before which a browser closes an open list item: <LI>, </UL>,
  /// </OL>, </MENU>, </DIR>.
  kEndsListItem = 1 << 20,
  kOpensListItem = 1 << 21,  ///< "<LI>"
  /// A start tag that x reads again whatever its attributes (FORM, LINK,
  /// MATH, NOSCRIPT, PLAINTEXT, SCRIPT, STYLE, SVG): reduceStartTag follows
  /// where some begin, and the others' attributes may have default values.
  kReadAgain = 1 << 22,
};

/// The traits whose tags the tag end acts on only under option d.
inline constexpr std::uint32_t kParagraphTraits = kEndsParagraph | kTableTag | kEndsListItem;

/// A tag key of up to 16 bytes as two words: byte i of the key is byte
/// i % 8 of the word, counted from its low byte; zero past the key's end.
struct KeyWords {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
};

/// What the tables know of a tag key: its traits, and the element its name
/// stands for among the open elements that x follows.
struct TagInfo {
  std::uint32_t traits = 0;  ///< Its TagTrait bits.
  /// elementCode of its name; 0 for a key the tables do not hold, whose
  /// element the caller finds from the name.
  std::uint16_t code = 0;
};

/// What the tables know of a whole tag key such as "<B>" or "</SPAN>".
TagInfo tagInfo(std::string_view key);
/// The same for a key held as words.
TagInfo tagInfo(KeyWords key);

/// The traits of a whole tag key such as "<B>" or "</SPAN>"; 0 for a key in
/// no table.
inline std::uint32_t tagTraits(std::string_view key) { return tagInfo(key).traits; }
/// The same for a key held as words.
inline std::uint32_t tagTraits(KeyWords key) { return tagInfo(key).traits; }

/// True when the tag key names an inline element.
inline bool isInlineTag(std::string_view key) { return (tagTraits(key) & kInlineTag) != 0; }

/// The upper-case name of the element that a start tag with the key `key`
/// and the trait kStartsRawText opens, such as "STYLE" for "<STYLE>".
std::string_view rawTextName(std::string_view key);

/// True when the key (such as "<!--#INCLUDE>") is a known server-side include.
bool isSsiDirective(std::string_view key);

}  // namespace vokra
