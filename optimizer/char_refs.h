// Character references: reading one as a browser's tokenizer does, deciding
// whether it may be written as its character where it stands, and telling
// whether a page is known to be UTF-8. Nothing here allocates or keeps more
// than a fixed number of bytes; the pass hands in the bytes it has in view.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vokra {

/// Bytes from a '&' on that always settle it: the '&', the longest name (32
/// bytes, its ';' included) and the byte after a name written without ';'.
/// With this many in view, or the input ended, no answer here is NeedMore.
inline constexpr std::size_t kCharRefSpan = 34;

/// How a '&' and what follows it read.
enum class RefStatus : std::uint8_t {
  NotReference,  ///< The '&' is a character of its own.
  NeedMore,      ///< More bytes are needed to tell.
  Reference,     ///< A reference of `length` bytes.
  TooLong,       ///< A numeric reference longer than kCharRefSpan: keep it as written.
};

/// A reference as the tokenizer reads it.
struct CharRef {
  RefStatus status = RefStatus::NotReference;  ///< What the bytes are.
  std::uint8_t length = 0;                     ///< Bytes of the reference, its '&' included.
  bool semicolon = false;                      ///< It ends with ';'.
  char32_t first = 0;                          ///< Its character.
  char32_t second = 0;                         ///< A second character (some names have two), or 0.
};

/// Reads the reference that starts at `bytes[0]`, a '&', with `available`
/// bytes in view (the '&' included) and `inputEnded` when no more follow.
/// `inAttribute` applies the rule for attribute values: a name without its
/// ';' followed by '=' or a letter or digit is no reference there.
CharRef readCharRef(const char* bytes, std::size_t available, bool inputEnded, bool inAttribute);

/// Where a reference stands.
enum class RefPlace : std::uint8_t {
  Text,          ///< Text content.
  DoubleQuoted,  ///< A value in double quotes.
  SingleQuoted,  ///< A value in single quotes.
  Unquoted,      ///< A value without quotes (or one whose quotes are to go).
};

/// What the output of the current text or value ends with, as far as the
/// next decision needs it. The pass pushes every byte it writes there, also
/// those of references it keeps, and starts afresh after every tag that is
/// written and at every value: text on both sides of a comment or tag that
/// is left out is one text.
struct OutputTail {
  int last = 0;  ///< The last byte written, 0 at the start.
  /// A '&' was written, and since then only letters and digits (and a '#'
  /// right after it): more of those would make it a reference.
  bool ampersandRun = false;
  /// A "<!" was written in text and no '>' since: a declaration or a bogus
  /// comment, in which references are not read.
  bool markup = false;
  /// Bytes still to be written before a reference that must stay as it is,
  /// or -1. A reference kept for what the one after it stands for holds
  /// that one too: written as its character, it would let a second pass
  /// write the first one differently.
  int hold = -1;

  /// Takes note of one written byte.
  constexpr void push(unsigned char c) {
    const bool alnum = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    ampersandRun = c == '&' || (ampersandRun && (alnum || (c == '#' && last == '&')));
    if (c == '!' && last == '<') markup = true;
    if (c == '>') markup = false;
    last = c;
    // At the held place a byte is written that is no reference.
    hold = hold > 0 ? hold - 1 : -1;
  }

  /// Takes note of `count` written bytes; a run with no '&' and no '<' in
  /// it, after nothing that waits, costs two scans.
  void push(const char* bytes, std::size_t count) {
    if (count == 0) return;
    if (!ampersandRun && !markup && hold < 0 && last != '<' &&
        std::memchr(bytes, '&', count) == nullptr && std::memchr(bytes, '<', count) == nullptr) {
      last = static_cast<unsigned char>(bytes[count - 1]);
      return;
    }
    for (std::size_t i = 0; i < count; ++i) push(static_cast<unsigned char>(bytes[i]));
  }
};

/// The bytes after a reference: `bytes[0]` is the first byte after it.
struct RefFollow {
  const char* bytes = nullptr;  ///< The bytes in view after the reference.
  std::size_t available = 0;    ///< How many there are.
  bool inputEnded = false;      ///< Nothing follows them.
};

/// Whether a reference may be written as its characters.
enum class RefChoice : std::uint8_t {
  Keep,      ///< Write the reference as it stands.
  Write,     ///< Write its characters (writeCharRef).
  NeedMore,  ///< More bytes after it are needed to tell.
};

/// Decides whether `ref` (a Reference) may be written as its characters at
/// `place`, after the output `tail` and before `follow`, so that the page
/// reads the same and a second pass finds nothing to change. Characters
/// beyond ASCII are written only where `utf8` says the page is UTF-8. May
/// set `tail.hold`; the caller then pushes the bytes it writes, as always.
RefChoice chooseCharRef(const CharRef& ref, RefPlace place, OutputTail& tail,
                        const RefFollow& follow, bool utf8);

/// Writes `c` as UTF-8 into `out`; returns the number of bytes (1 to 4).
std::size_t encodeUtf8(char32_t c, char* out);

/// Writes the characters of `ref` as UTF-8 into `out` (room for 8 bytes);
/// returns the number of bytes.
std::size_t writeCharRef(const CharRef& ref, char* out);

/// What is known of a page's encoding.
enum class PageEncoding : std::uint8_t {
  Unknown,  ///< Not yet told: feed more bytes or finish.
  Utf8,     ///< A byte-order mark, or a META naming UTF-8 within the first 1,024 bytes.
  Other,    ///< Anything else, nothing found included.
};

/// Tells from a page's first bytes whether it is known to be UTF-8, as the
/// HTML standard's prescan of the first 1,024 bytes finds it. Fed the page
/// in pieces as they come; holds at most those 1,024 bytes.
class EncodingSniffer {
 public:
  /// Bytes the prescan looks at.
  static constexpr std::size_t kPrescanBytes = 1024;

  /// Forgets everything, for the next page.
  void reset();
  /// Takes the next `count` bytes of the page; returns the verdict so far.
  PageEncoding feed(const char* bytes, std::size_t count);
  /// The page ended; returns the final verdict (never Unknown).
  PageEncoding finish();
  /// The verdict so far.
  PageEncoding verdict() const { return verdict_; }

 private:
  void prescan(bool final);

  std::array<char, kPrescanBytes> head_{};
  std::size_t size_ = 0;
  PageEncoding verdict_ = PageEncoding::Unknown;
};

/// True when `label` (as written in a META, any case, blanks around it
/// allowed) is one of the labels of UTF-8.
bool isUtf8Label(std::string_view label);

}  // namespace vokra
