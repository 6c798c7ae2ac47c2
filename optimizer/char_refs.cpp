#include "optimizer/char_refs.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vokra {
namespace {

/// One named reference: its name after the '&' and its characters.
struct Entity {
  std::string_view name;
  char32_t first;
  char32_t second;
};

#include "optimizer/entities.inc"

static_assert(kCharRefSpan == 1 + kLongestEntityName + 1);

constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool isLetter(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool isAlnum(int c) { return isDigit(c) || isLetter(c); }
constexpr bool isHexDigit(int c) { return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
constexpr bool isBlank(int c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

/// The outcome of matching a name against the table.
struct NameMatch {
  std::size_t length = 0;     ///< Bytes of the longest name that matched, 0 for none.
  const Entity* entity = nullptr;  ///< That name's entry.
  bool needMore = false;      ///< The bytes ran out while longer names were still possible.
  bool stoppedAtAmpersand = false;  ///< A '&' ended the match while longer names were possible.
};

/// Matches the longest name of the table at `name` (the bytes after a '&'),
/// narrowing the sorted table to the names that share the bytes read so far.
NameMatch matchName(const char* name, std::size_t available, bool inputEnded) {
  NameMatch match;
  // The names that begin with each byte, one stretch of the sorted table,
  // so that the first byte costs one look instead of two searches of it.
  static constexpr auto kByFirstByte = [] {
    std::array<std::array<std::uint16_t, 2>, 256> stretches{};
    for (std::size_t i = kEntityCount; i-- > 0;) {
      std::array<std::uint16_t, 2>& stretch =
          stretches[static_cast<unsigned char>(kEntities[i].name[0])];
      if (stretch[1] == 0) stretch[1] = static_cast<std::uint16_t>(i + 1);
      stretch[0] = static_cast<std::uint16_t>(i);
    }
    return stretches;
  }();
  static_assert(kEntityCount < 65536);
  if (available == 0) {
    match.needMore = !inputEnded;
    return match;
  }
  const std::array<std::uint16_t, 2>& first = kByFirstByte[static_cast<unsigned char>(name[0])];
  const Entity* lo = std::begin(kEntities) + first[0];
  const Entity* hi = std::begin(kEntities) + first[1];
  if (lo == hi) {
    match.stoppedAtAmpersand = name[0] == '&';
    return match;
  }
  for (std::size_t k = 1;; ++k) {
    // Names of exactly k bytes sort first among those sharing k bytes.
    if (lo != hi && lo->name.size() == k && k > 0) {
      match.length = k;
      match.entity = lo;
      ++lo;
    }
    if (lo == hi) return match;
    if (k == available) {
      match.needMore = !inputEnded;
      return match;
    }
    const char c = name[k];
    lo = std::lower_bound(lo, hi, c, [k](const Entity& e, char x) { return e.name[k] < x; });
    hi = std::upper_bound(lo, hi, c, [k](char x, const Entity& e) { return x < e.name[k]; });
    if (lo == hi) {
      match.stoppedAtAmpersand = c == '&';
      return match;
    }
  }
}

/// What the tokenizer makes of a numeric reference's number.
char32_t numericCharacter(std::uint32_t n) {
  // Bytes 0x80 to 0x9F are read as windows-1252 would show them.
  static constexpr char16_t kC1[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
  };
  if (n == 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return 0xFFFD;
  if (n >= 0x80 && n <= 0x9F) return kC1[n - 0x80];
  return n;
}

CharRef readNumeric(const char* bytes, std::size_t available, bool inputEnded) {
  CharRef ref;
  std::size_t i = 2;  // after "&#"
  bool hex = false;
  if (i < available && (bytes[i] | 0x20) == 'x') {
    hex = true;
    ++i;
  }
  const std::size_t digitsStart = i;
  std::uint32_t n = 0;
  for (;; ++i) {
    if (i == kCharRefSpan) {
      ref.status = RefStatus::TooLong;
      return ref;
    }
    if (i == available) {
      // The digits may go on, or a ';' may follow them.
      ref.status = inputEnded ? RefStatus::Reference : RefStatus::NeedMore;
      if (inputEnded) break;
      return ref;
    }
    const int c = static_cast<unsigned char>(bytes[i]);
    if (hex ? !isHexDigit(c) : !isDigit(c)) break;
    const std::uint32_t digit = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    // Past the last character the exact number no longer matters.
    if (n <= 0x10FFFF) n = n * (hex ? 16 : 10) + digit;
  }
  if (i == digitsStart) {
    ref.status = RefStatus::NotReference;
    return ref;
  }
  ref.status = RefStatus::Reference;
  if (i < available && bytes[i] == ';') {
    ref.semicolon = true;
    ++i;
  }
  ref.length = static_cast<std::uint8_t>(i);
  ref.first = numericCharacter(n);
  return ref;
}

/// True for the characters that are kept as references everywhere: those
/// the pass itself rewrites or drops (line breaks, other controls), the byte-order
/// mark (written first on a page it would be taken as one), noncharacters,
/// and the C1 controls that a numeric reference can still name.
bool alwaysKept(char32_t c) {
  return (c < 0x20 && c != '\t') || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0xFEFF ||
         (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

/// True when an unquoted value cannot hold `c` as a character.
constexpr bool endsUnquoted(char32_t c) {
  return c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' ||
         c == '`';
}

/// Where a decision found a reference after the character that may stand
/// for something else: its offset in the bytes after the reference.
constexpr std::size_t kNoReferenceAfter = static_cast<std::size_t>(-1);

/// Whether a '&' may stand for itself before `follow` at `place`: true when
/// what follows cannot make it the start of a reference. Sets `seen` where
/// a reference after it decided that it stays.
RefChoice chooseAmpersand(RefPlace place, const RefFollow& follow, std::size_t& seen) {
  if (follow.available == 0) return follow.inputEnded ? RefChoice::Write : RefChoice::NeedMore;
  const int c = static_cast<unsigned char>(follow.bytes[0]);
  // A reference after it may turn out a letter, a digit or '#'.
  if (c == '&') {
    seen = 0;
    return RefChoice::Keep;
  }
  if (c == '#' || c == 0) return RefChoice::Keep;
  if (!isAlnum(c)) return RefChoice::Write;
  const NameMatch match = matchName(follow.bytes, follow.available, follow.inputEnded);
  if (match.needMore) return RefChoice::NeedMore;
  if (match.stoppedAtAmpersand) {
    // The name walked up to a '&': the bytes before it are letters and
    // digits, each written as it stands.
    std::size_t at = 0;
    while (follow.bytes[at] != '&') ++at;
    seen = at;
    return RefChoice::Keep;
  }
  if (match.entity == nullptr) return RefChoice::Write;
  if (place == RefPlace::Text || match.entity->name.back() == ';') return RefChoice::Keep;
  // In a value a name without ';' reads as a reference only when neither
  // '=' nor a letter or digit follows it.
  if (match.length == follow.available) {
    return follow.inputEnded ? RefChoice::Keep : RefChoice::NeedMore;
  }
  const int after = static_cast<unsigned char>(follow.bytes[match.length]);
  if (after == '&') seen = match.length;
  return after == '=' || isAlnum(after) ? RefChoice::Write : RefChoice::Keep;
}

/// Decides one character `c` of a reference, with `after` the character
/// written right after it (0 when that is the bytes of `follow`). Sets
/// `seen` as chooseAmpersand does.
RefChoice chooseCharacter(char32_t c, char32_t after, RefPlace place, const OutputTail& tail,
                          const RefFollow& follow, bool utf8, std::size_t& seen) {
  if (alwaysKept(c)) return RefChoice::Keep;
  if (c >= 0x80) return utf8 ? RefChoice::Write : RefChoice::Keep;
  // A blank in text would be collapsed with its neighbours.
  if ((c == ' ' || c == '\t') && (place == RefPlace::Text || place == RefPlace::Unquoted)) {
    return RefChoice::Keep;
  }
  // After a written '&' and its letters, a letter, digit, '#', ';' or '='
  // would change how that '&' reads.
  if (tail.ampersandRun && (isAlnum(static_cast<int>(c)) || c == '#' || c == ';' || c == '=')) {
    return RefChoice::Keep;
  }
  switch (place) {
    case RefPlace::Text:
      if (tail.markup) return RefChoice::Keep;
      // After a '<' a letter, '/', '!' or '?' would open markup.
      if (tail.last == '<' && (isLetter(static_cast<int>(c)) || c == '/' || c == '!' || c == '?')) {
        return RefChoice::Keep;
      }
      // The pass takes a '>' before a blank or a line end for a tag's end,
      // after which it may drop the blank; before anything else it is text.
      if (c == '>' && after == 0) {
        if (follow.available == 0) {
          return follow.inputEnded ? RefChoice::Write : RefChoice::NeedMore;
        }
        const int next = static_cast<unsigned char>(follow.bytes[0]);
        if (isBlank(next) || next == 0) return RefChoice::Keep;
      }
      break;
    case RefPlace::DoubleQuoted:
      if (c == '"') return RefChoice::Keep;
      break;
    case RefPlace::SingleQuoted:
      if (c == '\'') return RefChoice::Keep;
      break;
    case RefPlace::Unquoted:
      if (endsUnquoted(c)) return RefChoice::Keep;
      break;
  }
  if (c == '&') return after != 0 ? RefChoice::Write : chooseAmpersand(place, follow, seen);
  if (c == '<' && place == RefPlace::Text) {
    if (after != 0) return RefChoice::Write;  // the second character of "&nvlt;" is no letter
    if (follow.available == 0) {
      return follow.inputEnded ? RefChoice::Write : RefChoice::NeedMore;
    }
    const int next = static_cast<unsigned char>(follow.bytes[0]);
    // A reference after it may turn out a letter; a NUL ends the pass's line.
    if (next == '&') {
      seen = 0;
      return RefChoice::Keep;
    }
    if (isLetter(next) || next == '/' || next == '!' || next == '?' || next == 0) {
      return RefChoice::Keep;
    }
  }
  return RefChoice::Write;
}

}  // namespace

CharRef readCharRef(const char* bytes, std::size_t available, bool inputEnded, bool inAttribute) {
  CharRef ref;
  if (available < 2) {
    ref.status = inputEnded ? RefStatus::NotReference : RefStatus::NeedMore;
    return ref;
  }
  const int c = static_cast<unsigned char>(bytes[1]);
  if (c == '#') return readNumeric(bytes, available, inputEnded);
  if (!isAlnum(c)) return ref;
  const NameMatch match = matchName(bytes + 1, available - 1, inputEnded);
  if (match.needMore) {
    ref.status = RefStatus::NeedMore;
    return ref;
  }
  if (match.entity == nullptr) return ref;
  ref.semicolon = match.entity->name.back() == ';';
  const std::size_t end = 1 + match.length;
  if (inAttribute && !ref.semicolon) {
    if (end == available && !inputEnded) {
      ref.status = RefStatus::NeedMore;
      return ref;
    }
    if (end < available) {
      const int after = static_cast<unsigned char>(bytes[end]);
      if (after == '=' || isAlnum(after)) return ref;
    }
  }
  ref.status = RefStatus::Reference;
  ref.length = static_cast<std::uint8_t>(end);
  ref.first = match.entity->first;
  ref.second = match.entity->second;
  return ref;
}

RefChoice chooseCharRef(const CharRef& ref, RefPlace place, OutputTail& tail,
                        const RefFollow& follow, bool utf8) {
  if (ref.status != RefStatus::Reference) return RefChoice::Keep;
  if (tail.hold == 0) {
    tail.hold = -1;
    return RefChoice::Keep;
  }
  std::size_t seen = kNoReferenceAfter;
  RefChoice choice;
  if (ref.second == 0) {
    choice = chooseCharacter(ref.first, 0, place, tail, follow, utf8, seen);
  } else {
    choice = chooseCharacter(ref.first, ref.second, place, tail, follow, utf8, seen);
    if (choice == RefChoice::Write) {
      OutputTail after = tail;
      after.push(ref.first < 0x80 ? static_cast<unsigned char>(ref.first) : 0x80);
      choice = chooseCharacter(ref.second, 0, place, after, follow, utf8, seen);
    }
  }
  if (choice == RefChoice::Keep && seen != kNoReferenceAfter) {
    tail.hold = static_cast<int>(ref.length + seen);
  }
  return choice;
}

std::size_t encodeUtf8(char32_t c, char* out) {
  auto byte = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
  if (c < 0x80) {
    out[0] = byte(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = byte(0xC0 | (c >> 6));
    out[1] = byte(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = byte(0xE0 | (c >> 12));
    out[1] = byte(0x80 | ((c >> 6) & 0x3F));
    out[2] = byte(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = byte(0xF0 | (c >> 18));
  out[1] = byte(0x80 | ((c >> 12) & 0x3F));
  out[2] = byte(0x80 | ((c >> 6) & 0x3F));
  out[3] = byte(0x80 | (c & 0x3F));
  return 4;
}

std::size_t writeCharRef(const CharRef& ref, char* out) {
  std::size_t n = encodeUtf8(ref.first, out);
  if (ref.second != 0) n += encodeUtf8(ref.second, out + n);
  return n;
}

// The encoding sniffer.

namespace {

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

/// True when `text` is `word` (lower case) in any letter case.
bool sameWord(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != word[i]) return false;
  }
  return true;
}

/// What a META's encoding attribute names.
enum class Label : std::uint8_t { None, Utf8, Other };

/// `text` without the blanks at its ends.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && isBlank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

Label labelOf(std::string_view label) {
  label = trimmed(label);
  if (label.empty()) return Label::None;
  // Any other non-empty label is taken as naming some other encoding: an
  // unknown one makes the browser go on looking, which can only find a
  // second declaration, and a page is called UTF-8 only when sure.
  return isUtf8Label(label) ? Label::Utf8 : Label::Other;
}

/// The label after "charset=" in a content-type value, as the standard's
/// "extracting a character encoding from a meta element" finds it.
Label labelFromContent(std::string_view value) {
  std::size_t i = 0;
  while (true) {
    std::size_t at = std::string_view::npos;
    for (std::size_t j = i; j + 7 <= value.size(); ++j) {
      if (sameWord(value.substr(j, 7), "charset")) {
        at = j;
        break;
      }
    }
    if (at == std::string_view::npos) return Label::None;
    i = at + 7;
    while (i < value.size() && isBlank(static_cast<unsigned char>(value[i]))) ++i;
    if (i < value.size() && value[i] == '=') break;
    // Not followed by '=': look for the next "charset".
  }
  ++i;
  while (i < value.size() && isBlank(static_cast<unsigned char>(value[i]))) ++i;
  if (i == value.size()) return Label::None;
  if (value[i] == '"' || value[i] == '\'') {
    const std::size_t close = value.find(value[i], i + 1);
    if (close == std::string_view::npos) return Label::None;
    return labelOf(value.substr(i + 1, close - i - 1));
  }
  std::size_t end = i;
  while (end < value.size() && value[end] != ';' &&
         !isBlank(static_cast<unsigned char>(value[end]))) {
    ++end;
  }
  return labelOf(value.substr(i, end - i));
}

/// Reads the bytes of a page's head as the prescan does.
class Prescan {
 public:
  explicit Prescan(std::string_view bytes) : b_(bytes) {}

  /// The first META's verdict; Unknown when the bytes ran out first.
  PageEncoding run() {
    while (p_ < b_.size()) {
      if (startsWith("<!--")) {
        // The dashes of "<!--" may be those of "-->" too.
        const std::size_t end = b_.find("-->", p_ + 2);
        if (end == std::string_view::npos) return PageEncoding::Unknown;
        p_ = end + 3;
      } else if (startsWithMeta()) {
        p_ += 5;
        const PageEncoding found = meta();
        if (found != PageEncoding::Unknown) return found;
        if (out_) return PageEncoding::Unknown;
      } else if (startsTag()) {
        while (p_ < b_.size() && !isBlank(at(p_)) && b_[p_] != '>') ++p_;
        Attribute attr;
        while (attribute(attr)) {
        }
        if (out_) return PageEncoding::Unknown;
        ++p_;
      } else if (startsWith("<!") || startsWith("</") || startsWith("<?")) {
        const std::size_t end = b_.find('>', p_ + 2);
        if (end == std::string_view::npos) return PageEncoding::Unknown;
        p_ = end + 1;
      } else {
        ++p_;
      }
    }
    return PageEncoding::Unknown;
  }

 private:
  struct Attribute {
    std::string_view name, value;
  };

  int at(std::size_t i) const { return static_cast<unsigned char>(b_[i]); }
  bool startsWith(std::string_view s) const { return b_.substr(p_, s.size()) == s; }
  /// '<' and a letter, or "</" and a letter: a tag whose attributes are skipped.
  bool startsTag() const {
    if (b_[p_] != '<' || p_ + 1 == b_.size()) return false;
    if (isLetter(at(p_ + 1))) return true;
    return b_[p_ + 1] == '/' && p_ + 2 < b_.size() && isLetter(at(p_ + 2));
  }
  bool startsWithMeta() const {
    return p_ + 5 < b_.size() && sameWord(b_.substr(p_, 5), "<meta") &&
           (isBlank(at(p_ + 5)) || b_[p_ + 5] == '/');
  }

  /// The standard's "get an attribute"; false at the tag's end, or when the
  /// bytes run out (then out_ is set).
  bool attribute(Attribute& attr) {
    while (p_ < b_.size() && (isBlank(at(p_)) || b_[p_] == '/')) ++p_;
    if (p_ == b_.size()) return outOfBytes();
    if (b_[p_] == '>') return false;
    const std::size_t nameStart = p_;
    attr.value = {};
    for (;; ++p_) {
      if (p_ == b_.size()) return outOfBytes();
      const char c = b_[p_];
      if (c == '=' && p_ > nameStart) break;
      if (c == '/' || c == '>') {
        attr.name = b_.substr(nameStart, p_ - nameStart);
        return true;
      }
      if (isBlank(static_cast<unsigned char>(c))) {
        attr.name = b_.substr(nameStart, p_ - nameStart);
        while (p_ < b_.size() && isBlank(at(p_))) ++p_;
        if (p_ == b_.size()) return outOfBytes();
        if (b_[p_] != '=') return true;
        break;
      }
    }
    attr.name = b_.substr(nameStart, p_ - nameStart);
    // A blank ended the name before the '=': the name has no blanks.
    while (!attr.name.empty() && isBlank(static_cast<unsigned char>(attr.name.back()))) {
      attr.name.remove_suffix(1);
    }
    ++p_;  // the '='
    while (p_ < b_.size() && isBlank(at(p_))) ++p_;
    if (p_ == b_.size()) return outOfBytes();
    const char quote = b_[p_];
    if (quote == '"' || quote == '\'') {
      const std::size_t close = b_.find(quote, p_ + 1);
      if (close == std::string_view::npos) return outOfBytes();
      attr.value = b_.substr(p_ + 1, close - p_ - 1);
      p_ = close + 1;
      return true;
    }
    if (quote == '>') return true;
    const std::size_t valueStart = p_;
    while (p_ < b_.size() && !isBlank(at(p_)) && b_[p_] != '>') ++p_;
    if (p_ == b_.size()) return outOfBytes();
    attr.value = b_.substr(valueStart, p_ - valueStart);
    return true;
  }

  bool outOfBytes() {
    out_ = true;
    return false;
  }

  /// Reads a META's attributes; its verdict, or Unknown to go on.
  PageEncoding meta() {
    bool gotPragma = false;
    int needPragma = -1;  // -1: not yet known
    Label charset = Label::None;
    bool seenHttpEquiv = false, seenContent = false, seenCharset = false;
    Attribute attr;
    while (attribute(attr)) {
      // A repeated attribute counts once, the first time.
      if (sameWord(attr.name, "http-equiv")) {
        if (seenHttpEquiv) continue;
        seenHttpEquiv = true;
        if (sameWord(attr.value, "content-type")) gotPragma = true;
      } else if (sameWord(attr.name, "content")) {
        if (seenContent) continue;
        seenContent = true;
        if (charset == Label::None) {
          charset = labelFromContent(attr.value);
          if (charset != Label::None) needPragma = 1;
        }
      } else if (sameWord(attr.name, "charset")) {
        if (seenCharset) continue;
        seenCharset = true;
        charset = labelOf(attr.value);
        needPragma = 0;
      }
    }
    if (out_ || needPragma == -1 || (needPragma == 1 && !gotPragma) || charset == Label::None) {
      return PageEncoding::Unknown;
    }
    return charset == Label::Utf8 ? PageEncoding::Utf8 : PageEncoding::Other;
  }

  std::string_view b_;
  std::size_t p_ = 0;
  bool out_ = false;
};

}  // namespace

bool isUtf8Label(std::string_view label) {
  label = trimmed(label);
  // The Encoding standard's labels of UTF-8.
  constexpr std::string_view kLabels[] = {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8",
                                          "utf-8", "utf8", "x-unicode20utf8"};
  return std::any_of(std::begin(kLabels), std::end(kLabels),
                     [label](std::string_view known) { return sameWord(label, known); });
}

void EncodingSniffer::reset() {
  size_ = 0;
  verdict_ = PageEncoding::Unknown;
}

PageEncoding EncodingSniffer::feed(const char* bytes, std::size_t count) {
  if (verdict_ != PageEncoding::Unknown) return verdict_;
  const std::size_t taken = std::min(count, kPrescanBytes - size_);
  std::copy(bytes, bytes + taken, head_.begin() + static_cast<std::ptrdiff_t>(size_));
  size_ += taken;
  // Look again only when a tag may have ended, or the head is complete.
  if (size_ == kPrescanBytes || std::find(bytes, bytes + taken, '>') != bytes + taken ||
      size_ < 4) {
    prescan(size_ == kPrescanBytes);
  }
  return verdict_;
}

PageEncoding EncodingSniffer::finish() {
  if (verdict_ == PageEncoding::Unknown) prescan(true);
  return verdict_;
}

void EncodingSniffer::prescan(bool final) {
  const std::string_view head(head_.data(), size_);
  if (head.substr(0, 3) == "\xEF\xBB\xBF") {
    verdict_ = PageEncoding::Utf8;
    return;
  }
  // A byte-order mark of UTF-16 decides too; so does the start of one.
  if (head.substr(0, 2) == "\xFE\xFF" || head.substr(0, 2) == "\xFF\xFE") {
    verdict_ = PageEncoding::Other;
    return;
  }
  if (!final && std::string_view("\xEF\xBB\xBF").substr(0, head.size()) == head) return;
  const PageEncoding found = Prescan(head).run();
  if (found != PageEncoding::Unknown) {
    verdict_ = found;
  } else if (final) {
    verdict_ = PageEncoding::Other;
  }
}

}  // namespace vokra
