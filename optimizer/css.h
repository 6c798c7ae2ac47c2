// CSS compaction: comments go, runs of blanks become one and go where no
// token boundary needs them, and the ';' before a '}' goes. Strings, url()
// and custom properties stay byte for byte; numbers, units and colours are
// never rewritten. Fed in pieces as they come, with a fixed amount of state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "optimizer/buffer.h"

namespace vokra {

/// Compacts one style sheet (STYLE content) or one declaration list (a
/// `style` attribute's value), fed in any pieces.
class CssCompactor {
 public:
  /// Starts afresh: a style sheet, or with `declarations` a declaration list.
  /// The bytes are read as CSS: character references must have been read
  /// already (see compactStyleAttribute).
  void reset(bool declarations);
  /// Compacts the next `count` bytes, appending to `out` what is settled.
  void feed(const char* bytes, std::size_t count, ByteBuffer& out);
  /// The input ended: appends to `out` whatever is still held.
  void finish(ByteBuffer& out);

 private:
  /// Where the bytes being read stand.
  enum class Mode : std::uint8_t {
    Normal,   ///< Between tokens, or in one that may be compacted.
    Comment,  ///< In a comment, which goes.
    KeptComment,  ///< In a "/*!" comment (a licence, by custom), kept as it stands.
    String,   ///< In a string, copied as it stands.
    Url,      ///< In url( ... ) or expression( ... ), copied as it stands up to its ')'.
    Custom,   ///< In a custom property's value, copied up to its end.
  };

  /// Deepest nesting of blocks whose kind is kept; deeper blocks count as
  /// holding rules, which keeps more blanks.
  static constexpr int kKindBits = 64;
  /// Longest at-rule name kept to tell its block's kind.
  static constexpr int kAtNameSize = 24;
  /// Bytes kept of the name written last: enough for "expression".
  static constexpr int kTailSize = 10;

  void step(unsigned char c, ByteBuffer& out);
  /// Writes a run of bytes that decide nothing (names, numbers, '.', '#' ...).
  void putRun(const unsigned char* from, const unsigned char* to, ByteBuffer& out);
  void normal(unsigned char c, ByteBuffer& out);
  void copied(unsigned char c, ByteBuffer& out);
  /// Writes a byte that is a token's own, settling the blank, the comment
  /// and the ';' held before it.
  void put(unsigned char c, ByteBuffer& out);
  /// Writes a byte as it stands, after what is held.
  void raw(unsigned char c, ByteBuffer& out);
  /// Writes what is held before `next`.
  void settle(unsigned char next, ByteBuffer& out);
  bool blankNeeded(unsigned char next) const;
  bool gapNeeded(unsigned char next) const;
  /// True where a '+' is a combinator: in a selector, outside brackets.
  bool inSelector() const;
  /// Notes that the last bytes written were an escape: part of a name.
  void escaped();
  /// True when the name written last is exactly `word` (lower case).
  bool nameIs(std::string_view word) const;
  bool inDeclarations() const;
  void openBlock();
  void startStatement();

  bool declarations_ = false;  ///< A declaration list, not a style sheet.
  Mode mode_ = Mode::Normal;
  unsigned char quote_ = 0;      ///< The quote of the open string (in url() and custom values too).
  bool escape_ = false;          ///< The byte before was a '\' that escapes this one.
  bool escapeCr_ = false;        ///< An escape ended at a CR: a line feed next belongs to it.
  int hexDigits_ = 0;            ///< Hex digits of the escape being read, 0 outside one.
  bool star_ = false;            ///< In a comment, the byte before was '*'.
  bool slash_ = false;           ///< A '/' is held: it may open a comment.
  bool blank_ = false;           ///< A blank stood since the last byte written.
  bool gap_ = false;             ///< A comment went with no blank beside it.
  bool semicolon_ = false;       ///< A ';' is held: it goes before a '}'.
  bool colonBlankGoes_ = false;  ///< The last byte written is a ':' after which a blank goes.
  bool plusBlankGoes_ = false;   ///< The last byte written is a '+' combinator.
  unsigned char last_ = 0;       ///< The last byte written, 0 at the start.
  int identLength_ = 0;          ///< Length of the name that the bytes written end with.
  char identTail_[kTailSize] = {};  ///< Its last bytes, lower case, the last one at the end.
  int urlNest_ = 0;              ///< Open '(' inside url( ... ) or expression( ... ).
  bool commentStart_ = false;    ///< In a comment, no byte of it read yet.
  int parens_ = 0;               ///< Open '(' of the statement.
  int depth_ = 0;                ///< Open blocks.
  std::uint64_t kinds_ = 0;      ///< Bit i: block i + 1 holds declarations.
  bool statementStart_ = true;   ///< Nothing written yet in this rule or declaration.
  bool dash_ = false;            ///< A declaration began with one '-': a second makes it custom.
  int customNest_ = 0;           ///< Open brackets of a custom property's value.
  unsigned char customPrev_ = 0; ///< The byte before, in a custom property's value.
  bool customComment_ = false;   ///< In a comment in a custom property's value.
  bool atRule_ = false;          ///< The statement is an at-rule.
  bool atNameDone_ = false;      ///< Its name has ended.
  int atNameLength_ = 0;
  char atName_[kAtNameSize] = {};  ///< The at-rule's name, lower case.
};

/// Compacts the value of a `style` attribute as it stands in the page
/// (without its quotes) into `out`, and returns true; returns false and
/// leaves `out` alone when the value holds a '&': a character reference
/// may stand for a quote, a ';' or the end of a comment.
bool compactStyleAttribute(std::string_view value, ByteBuffer& out);

}  // namespace vokra
