// The state record of one optimizer pass. Every stage of the pass reads and
// writes this record and nothing else; see pass.cpp for the order of stages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "optimizer/buffer.h"
#include "optimizer/char_refs.h"
#include "optimizer/css.h"
#include "optimizer/optimizer.h"
#include "optimizer/x_tables.h"

namespace vokra {

/// Everything one pass keeps. Characters are bytes held as int: 1 to 255 for a
/// byte of the page, 0 for none (before the start, a NUL byte, the end).
struct OptimizerState {
  /// Puts every slot back to its value at the start of a page, keeping the
  /// capacity of the buffers.
  void reset(const Options& pageOptions, const WriteFunction* writer);

  // Buffers.
  ByteBuffer tagText;    ///< The open tag as it will be written.
  ByteBuffer tagKey;     ///< "<", the upper-cased tag name and ">".
  ByteBuffer attrValue;  ///< The attribute value being read, from its '='.
  ByteBuffer lineBuf;    ///< Kept output of the current line, not yet joined.
  /// Joined output not yet written, with lineBuf's bytes after it in its
  /// storage. Its first byte is a reserved slot for the space a chunk may
  /// owe at its front, so a flush never shifts the buffer.
  ChunkBuffer outBuf{lineBuf};
  /// The last character of the previous line, 0 when that line was empty: all
  /// the line joint needs to know of the previous line.
  int prevLineLast = 0;

  // The character window.
  int prev3 = 0;  ///< prev2 of the previous iteration.
  int prev2 = 0;  ///< prev1 of the previous iteration.
  int prev1 = 0;  ///< cur of the previous iteration, as rewritten.
  int cur = 0;    ///< The character this iteration works on.
  int next = 0;   ///< The look-ahead; 0 at the end or before a NUL byte.
  /// Index of `cur` in the input counted from 1 (0 is the empty first step).
  std::uint64_t position = 0;
  /// The input bytes after `next`, up to `lookEnd`: until the input ends the
  /// pass keeps at least kLookAhead of them in view (stages.h).
  const unsigned char* lookAhead = nullptr;
  const unsigned char* lookEnd = nullptr;

  // Tags and attribute values.
  int inTag = 0;           ///< Inside a tag, '<' to '>'.
  int capturingName = 0;   ///< The tag name still goes into tagKey.
  int ssiTag = 0;          ///< The open tag was opened by "<!--#".
  int attrQuote = 0;       ///< 0, the value's quote, or 1 for an unquoted one.
  int attrQuoted = 0;      ///< The open value is quoted.
  int attrPlain = 0;       ///< The open value's quotes may be dropped.
  int attrOtherQuote = 0;  ///< The quote that is not the open value's.
  int preDepth = 0;        ///< Open PRE elements.
  int xmpDepth = 0;        ///< Open XMP elements.
  int textareaDepth = 0;   ///< Open TEXTAREA elements.
  int preformatted = 0;    ///< Any of the three depths is non-zero.
  /// The name (such as "STYLE") of the element whose content is being read
  /// as text, up to its end tag; empty elsewhere.
  std::string_view rawText;
  /// Which STRONG and which EM elements had their start tags replaced, as
  /// one stack of bits each (option r).
  struct ReplacedStack {
    static constexpr int kDepth = 256;  ///< Deeper elements are left as written.
    std::uint64_t bits[kDepth / 64] = {};
    int depth = 0;
  };
  ReplacedStack strongStack;
  ReplacedStack emStack;
  /// The traits whose tags need more than their classification at their
  /// end, with this page's options.
  std::uint32_t actingTraits = 0;
  /// Neither t nor the ALT options is on: a plain tag goes to its line as
  /// it stands but for the quotes that go (x acts on it after that).
  int copiesTags = 0;
  int charsetDeclared = 0;  ///< A META tag with a charset attribute has ended.
  ByteBuffer scratch;       ///< Where a META tag or a start tag is rewritten.

  // Start tags shortened under x, and where they may be.
  int reduceTags = 0;      ///< Some option of x acts on start tags.
  int svgDepth = 0;        ///< Open SVG elements, counted only under x.
  int mathDepth = 0;       ///< Open MATH elements, counted only under x.
  int inNoscript = 0;      ///< Inside NOSCRIPT, whose content is text where scripts run.
  int afterPlaintext = 0;  ///< A PLAINTEXT start tag made the rest of the page text.
  ByteBuffer cssScratch;   ///< A style attribute's compacted value.
  /// The content of a STYLE element is read as CSS and compacted (option
  /// x), up to its end tag.
  int styleSheet = 0;
  CssCompactor styleCompactor;  ///< Where that content goes, settled bytes to lineBuf.

  // Character references written as their characters (under x): what the
  // text and the open value written so far end with, as far as the next
  // reference's choice needs it, and what the page's first bytes tell.
  OutputTail textTail;              ///< The text written, tags and comments left out.
  OutputTail textTailBeforeMarkup;  ///< textTail before the '<' of a "<!".
  OutputTail valueTail;             ///< The open attribute value's content.
  int lineJointNoted = 0;           ///< textTail holds the joint before the line's first text.
  /// The quote of a value that, for a browser, a tag written ended inside
  /// of, and the text since is still in; 0 for none.
  int refsPaused = 0;
  int spacedEquals = 0;  ///< A tag since the last one written had a blank after an '='.
  int pageUtf8 = 0;                 ///< The page is known to be UTF-8.
  int sniffing = 0;                 ///< The first bytes are still being read for that.
  EncodingSniffer sniffer;          ///< Reads them.

  // A closing P or LI tag waits, written, until what follows tells whether
  // a browser closes the element there anyway (option d).
  int waitingClose = 0;           ///< kClosesP or kClosesLi of the waiting tag, or 0.
  int waitingInOut = 0;           ///< It stands in outBuf; else in lineBuf.
  std::size_t waitingAt = 0;      ///< Where it begins there.
  std::size_t waitingLength = 0;  ///< How long it is.
  int paragraphOpen = 0;          ///< A P element is open.
  /// A closing LI tag that was waiting when a second one came with nothing
  /// between that needs it: the next pass reads the two side by side, so
  /// the first goes or stays with the second. pairedLength 0 for none.
  int pairedInOut = 0;
  std::size_t pairedAt = 0;
  std::size_t pairedLength = 0;

  // Optional tags (x): the elements open as a browser's tree building
  // would have them, and the start or end tag that waits in the slot above
  // (waitingClose is kWaitsOptional) until the next token tells whether a
  // browser builds the same document without it.
  static constexpr int kOpenElements = 128;  ///< Deeper nesting: nothing more is left out.
  /// The open elements, innermost last: an Element below 128, else a code
  /// for the name of an element these tables do not know.
  std::uint16_t openElements[kOpenElements] = {};
  int openDepth = 0;         ///< Entries of openElements in use.
  std::uint16_t openCounts[128] = {};  ///< How many of each Element are open.
  int optionalTags = 0;      ///< Optional tags are left out on this page.
  int mendClosingPLi = 0;    ///< A closing P or LI goes only where the tree stays the same.
  int openLost = 0;          ///< The elements could not be followed: nothing more goes.
  int opaqueDepth = 0;       ///< SVG, MathML, NOSCRIPT and PLAINTEXT depth after the last tag.
  int templateDepth = 0;     ///< Open TEMPLATE elements.
  int headSeen = 0;          ///< A HEAD element was opened, written or implied.
  int bodySeen = 0;          ///< A BODY element was opened, written or implied.
  int formattingLeft = 0;    ///< A formatting element may be opened again by the browser.
  int bodyEnded = 0;         ///< A closing BODY or HTML tag was read.
  /// The line began with a tag that text after it dropped: it joins as a
  /// line that begins with a tag, as it would with the tag.
  int lineOpensWithDropped = 0;
  Element waitingElement = Element::Other;  ///< The waiting tag's element.
  Element waitingParent = Element::Other;   ///< The element it stands in.
  int waitingStart = 0;                     ///< It is a start tag.
  /// The element whose end tag was left out right before the tag being
  /// settled, dropped here or missing from the page; Other for none.
  Element omittedBefore = Element::Other;

  // Comments.
  int inComment = 0;  ///< Inside an HTML comment.

  // Scripts.
  int inScript = 0;       ///< Inside the body of a SCRIPT element.
  int scriptQuote = 0;    ///< Quote of the script string being read, or 0.
  int scriptComment = 0;  ///< 1 in a line comment, 2 in a block comment.
  int scriptEscape = 0;   ///< An odd run of backslashes ends the string so far.
  int inRegex = 0;        ///< Inside a regular-expression literal.
  int regexClass = 0;     ///< Inside a [...] class of that literal.
  int regexEscape = 0;    ///< The literal's last character was an escape.
  /// The last character kept as code is the '/' that closed a literal.
  int literalClosed = 0;
  /// Inside a template literal, what stands open within it, innermost last:
  /// '$' for a "${" expression, '{' for a brace in one, or the quote of a
  /// string or template inside one. Deeper nesting than this is not followed.
  static constexpr int kTemplateNesting = 32;
  char templateNest[kTemplateNesting] = {};
  int templateLevel = 0;   ///< Entries of templateNest in use.
  int templateDollar = 0;  ///< The template text's last character was a '$'.
  /// `cur` is content of a string or literal: copied as it stands.
  int scriptLiteral = 0;
  /// A line feed after '}' ends lineBuf, to be kept or removed by the next
  /// character kept as code.
  int braceNewline = 0;
  /// A "//" before '-' stayed code (it may close a comment wrapper): nothing
  /// in the rest of its line starts a string, a literal or a comment, and
  /// the line feed that ends it stays.
  int keptComment = 0;
  /// The line feed at the end of lineBuf ended such a line, and no brace may
  /// join it: 1, or 2 where it follows '{', ';' or '>' (after which line
  /// feeds go), so that it goes if the script ends right after it.
  int keptCommentEnd = 0;
  /// Position of the last '/' that closed a block comment or a literal.
  std::uint64_t closingSlash = 0;
  /// Position of the '*' that opened the block comment being read: it
  /// cannot be the '*' of the comment's "*/".
  std::uint64_t openingStar = 0;

  // Whitespace and line joining.
  int lastOut = 0;    ///< The character most recently kept; '\n' at a line end.
  int lastText = 0;   ///< The character most recently kept as text.
  /// The last text byte of lineBuf, of outBuf (not counting a provisional
  /// space) and of all that was written; 0 for none. An image or a control
  /// counts as the text byte kBoxText.
  int lineText = 0;
  int outText = 0;
  int writtenText = 0;
  /// lineText as it stood before the '<' of a "<!", which a comment or an
  /// include may take back off the line.
  int lineTextBeforeMarkup = 0;
  /// lastText as it stood there: a comment or an include that goes takes
  /// its "<!-" off the line, and a space after it meets what came before.
  int lastTextBeforeMarkup = 0;
  /// lineBuf begins with a space of text that no line start dropped: it
  /// followed a comment or an include that went (or a NUL byte's line end).
  /// The joint decides whether the next pass would keep it.
  int lineOpensWithBlank = 0;
  int chunkWritten = 0;  ///< Some chunk of the page has been written.
  /// Where outBuf holds a line break's space that its chunk may not need:
  /// the chunk had no text when it was written; 0 for none.
  std::size_t provisionalSpace = 0;
  /// Which of "<P>", "<LI>" opens lineBuf, and which of "</P>", "</LI>"
  /// was the last of them appended, ending lineBuf at lineEndTagAt; both
  /// as the trait of the start tag (kOpensParagraph, kOpensListItem), so
  /// that a pair compares equal; 0 for none.
  int lineOpensTag = 0;
  int lineEndTag = 0;
  std::size_t lineEndTagAt = 0;
  /// The previous line ended with that closing tag, which was waiting at
  /// its end, and has been dropped since.
  int prevLineEndTag = 0;
  int prevLineEndWaits = 0;
  int prevLineEndDropped = 0;
  int lineEnded = 0;  ///< A plain newline ended the line in this iteration.
  /// The line begins with a '<' that opened nothing: it joins as text.
  int lineOpensWithText = 0;
  int textRun = 0;
  int firstTagPending = 1;
  int lineStartsInline = 0;
  int inlineRun = 0;
  int prevInlineRun = 0;
  int inlineLead = 0;
  int leadSpace = 0;
  int prevLeadSpace = 0;

  // The page's settings and the output.
  Options options;
  const WriteFunction* write = nullptr;
  bool writeFailed = false;
  std::vector<char> readBlock;  ///< Input block, reused across pages.
};

}  // namespace vokra
