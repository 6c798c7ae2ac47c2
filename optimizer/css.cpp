// How CSS is compacted, and why each rule is safe.
//
// A blank in CSS matters only where it keeps two tokens apart that would
// otherwise read as one ("1px 2px", "a .b", "and (", "- 1"), or where it is
// a descendant combinator. So a run of blanks is written as one space, and
// that space is left out only next to a byte that no token can run into:
// '{', '}', ';', ',', '>' and '~' on either side, a ':' before it inside
// declarations, a '+' combinator in a selector, and the inner side of '('
// and ')'. Everywhere else one
// blank stays, which is always safe. A comment is no token either: it goes,
// and where no blank stood beside it and both neighbours could run into
// each other ("1px/**/2px") it is written as "/**/", the shortest form.
// A "/*!" comment stays whole: by custom it holds a licence that copies
// of the sheet must keep.
//
// Strings, url( ... ), the script of an old expression( ... ) and the
// values of custom properties ("--x: ...") are copied as they stand: in
// them every byte may be meaningful. So are escapes: "\31 " takes the
// blank after its hex digits, and "\;" is no ';'. The line break that ends
// a string left open stays a line break: as a blank, it would let the
// string run on. And "-- >" keeps its blank, which parts it from the one
// token "-->".
//
// Among declarations, the ';' before a '}' (and at the end of a
// declaration list) goes, and a run of them is one: an empty declaration
// is nothing. The compactor writes each byte as soon as
// it is settled; what it holds is at most one '/', one blank, one comment
// and one ';', so it runs across read blocks in a fixed amount of memory.
#include "optimizer/css.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace vokra {
namespace {

constexpr bool isBlank(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
constexpr bool isNewline(unsigned char c) { return c == '\n' || c == '\f' || c == '\r'; }
constexpr bool isHex(unsigned char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
/// Bytes that may be part of a name or a number's unit.
constexpr bool isNameByte(unsigned char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '-' ||
         c == '_' || c >= 0x80;
}
constexpr char lower(unsigned char c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}
/// Classes of bytes for the runs taken in one step.
enum : std::uint8_t {
  kPlain = 1 << 0,       ///< Written as it stands, deciding nothing, in Normal mode.
  kStringStop = 1 << 1,  ///< Ends a run inside a string.
  kUrlStop = 1 << 2,     ///< Ends a run inside url( ... ).
};

constexpr std::array<std::uint8_t, 256> kClasses = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<unsigned char>(c);
    if (isNameByte(b)) table[b] |= kPlain;
  }
  for (unsigned char b : std::string_view(".#%!*=|^$?&")) table[b] |= kPlain;
  for (unsigned char b : std::string_view("\"'\\\n\r\f")) table[b] |= kStringStop;
  for (unsigned char b : std::string_view("\"'\\\n\r\f()")) table[b] |= kUrlStop;
  return table;
}();

constexpr bool hasClass(unsigned char c, std::uint8_t bits) { return (kClasses[c] & bits) != 0; }

/// Blanks go on either side of these.
constexpr bool isSeparator(unsigned char c) {
  return c == '{' || c == '}' || c == ';' || c == ',' || c == '>' || c == '~';
}

/// At-rules whose block holds declarations; every other at-rule's block is
/// taken to hold rules.
constexpr std::string_view kDeclarationAtRules[] = {
    "font-face", "page",     "counter-style", "property", "font-palette-values",
    "viewport",  "-ms-viewport", "position-try", "view-transition",
};

}  // namespace

void CssCompactor::reset(bool declarations) {
  *this = CssCompactor();
  declarations_ = declarations;
}

void CssCompactor::feed(const char* bytes, std::size_t count, ByteBuffer& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const auto* const end = p + count;
  while (p < end) {
    // Most bytes need no decision: runs of them go in one step.
    const unsigned char c = *p;
    const bool settled = !slash_ && !escape_ && hexDigits_ == 0 && !escapeCr_;
    if (mode_ == Mode::Normal && settled) {
      if (isBlank(c)) {
        blank_ = true;
        while (++p < end && isBlank(*p)) {
        }
        continue;
      }
      if (hasClass(c, kPlain) && !blank_ && !gap_ && !semicolon_ && !statementStart_ && !dash_ &&
          (!atRule_ || atNameDone_)) {
        const auto* run = p;
        while (++run < end && hasClass(*run, kPlain)) {
        }
        putRun(p, run, out);
        p = run;
        continue;
      }
    } else if (!escape_ && (mode_ == Mode::String || mode_ == Mode::Url) &&
               !hasClass(c, mode_ == Mode::String ? kStringStop : kUrlStop)) {
      const auto* run = p;
      const std::uint8_t stop = mode_ == Mode::String ? kStringStop : kUrlStop;
      while (++run < end && !hasClass(*run, stop)) {
      }
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(run - p));
      p = run;
      continue;
    }
    step(c, out);
    ++p;
  }
}

[[gnu::always_inline]] inline void CssCompactor::putRun(const unsigned char* from,
                                                       const unsigned char* to, ByteBuffer& out) {
  out.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from));
  last_ = to[-1];
  colonBlankGoes_ = false;
  plusBlankGoes_ = false;
  // The name the run ends with, joined to the one before when it is all name.
  const unsigned char* name = to;
  while (name > from && isNameByte(name[-1])) --name;
  const int length = static_cast<int>(to - name);
  identLength_ = name == from ? std::min(100, identLength_ + length) : length;
  const int kept = std::min(length, kTailSize);
  std::memmove(identTail_, identTail_ + kept, static_cast<std::size_t>(kTailSize - kept));
  for (int i = 0; i < kept; ++i) identTail_[kTailSize - kept + i] = lower(to[i - kept]);
}

void CssCompactor::finish(ByteBuffer& out) {
  if (mode_ == Mode::Normal && slash_) put('/', out);
  // A ';' held at the end ends a declaration list's last declaration.
  reset(declarations_);
}

[[gnu::always_inline]] inline void CssCompactor::step(unsigned char c, ByteBuffer& out) {
  switch (mode_) {
    case Mode::Normal:
      normal(c, out);
      return;
    case Mode::Comment:
      if (commentStart_ && c == '!') {
        settle('/', out);
        out += "/*!";
        mode_ = Mode::KeptComment;
        commentStart_ = false;
        return;
      }
      commentStart_ = false;
      if (star_ && c == '/') {
        mode_ = Mode::Normal;
        if (!blank_) gap_ = true;
      }
      star_ = c == '*';
      return;
    case Mode::KeptComment:
      out.push_back(static_cast<char>(c));
      if (star_ && c == '/') {
        mode_ = Mode::Normal;
        last_ = c;
        identLength_ = 0;
      }
      star_ = c == '*';
      return;
    default:
      copied(c, out);
      return;
  }
}

void CssCompactor::normal(unsigned char c, ByteBuffer& out) {
  if (slash_) {
    slash_ = false;
    if (c == '*') {
      mode_ = Mode::Comment;
      star_ = false;
      commentStart_ = true;
      return;
    }
    put('/', out);
  }
  if (escapeCr_) {
    escapeCr_ = false;
    if (c == '\n') {
      out.push_back('\n');
      return;
    }
  }
  if (escape_) {
    escape_ = false;
    // A '\' before a line break escapes nothing; it stays a byte of its own.
    if (!isNewline(c)) {
      out.push_back(static_cast<char>(c));
      hexDigits_ = isHex(c) ? 1 : 0;
      escaped();
      return;
    }
  } else if (hexDigits_ > 0) {
    if (isHex(c) && hexDigits_ < 6) {
      out.push_back(static_cast<char>(c));
      ++hexDigits_;
      return;
    }
    hexDigits_ = 0;
    if (isBlank(c)) {
      // The escape's own blank: removing it would join the escape to what follows.
      out.push_back(static_cast<char>(c));
      escapeCr_ = c == '\r';
      return;
    }
  }
  if (isBlank(c)) {
    blank_ = true;
    return;
  }
  switch (c) {
    case '/':
      slash_ = true;
      return;
    case '\\':
      put(c, out);
      escape_ = true;
      return;
    case '"':
    case '\'':
      put(c, out);
      mode_ = Mode::String;
      quote_ = c;
      return;
    case '{':
      put(c, out);
      openBlock();
      return;
    case '}':
      put(c, out);
      if (depth_ > 0) --depth_;
      startStatement();
      return;
    case ';':
      // Among declarations a run of ';' is one (an empty declaration is
      // nothing), and the one before '}' goes. Among rules a ';' is no
      // separator: a stray one makes the next rule invalid, so each stays.
      if (!inDeclarations()) {
        put(c, out);
        startStatement();
        return;
      }
      blank_ = false;
      gap_ = false;
      semicolon_ = true;
      startStatement();
      return;
    case '(': {
      // An old expression() holds script, which is copied as a url is.
      const bool url = !blank_ && !gap_ && (nameIs("url") || nameIs("expression"));
      put(c, out);
      ++parens_;
      if (url) {
        mode_ = Mode::Url;
        quote_ = 0;
        urlNest_ = 0;
      }
      return;
    }
    case ')':
      put(c, out);
      if (parens_ > 0) --parens_;
      return;
    case ':':
      put(c, out);
      colonBlankGoes_ = inDeclarations() || (atRule_ && parens_ > 0);
      return;
    case '+': {
      const bool combinator = inSelector();
      put(c, out);
      plusBlankGoes_ = combinator;
      return;
    }
    case '-': {
      if (dash_ && !blank_ && !gap_) {
        put(c, out);
        mode_ = Mode::Custom;
        quote_ = 0;
        customNest_ = 0;
        customPrev_ = 0;
        customComment_ = false;
        return;
      }
      const bool first = statementStart_ && inDeclarations();
      put(c, out);
      dash_ = first;
      return;
    }
    case '@': {
      const bool rule = statementStart_;
      put(c, out);
      if (rule) {
        atRule_ = true;
        atNameDone_ = false;
        atNameLength_ = 0;
      }
      return;
    }
    default:
      put(c, out);
      return;
  }
}

void CssCompactor::copied(unsigned char c, ByteBuffer& out) {
  const char byte = static_cast<char>(c);
  if (mode_ == Mode::Custom && customComment_) {
    out.push_back(byte);
    if (customPrev_ == '*' && c == '/') {
      customComment_ = false;
      customPrev_ = 0;
    } else {
      customPrev_ = c;
    }
    return;
  }
  if (escape_) {
    escape_ = false;
    out.push_back(byte);
    customPrev_ = 0;
    return;
  }
  if (c == '\\') {
    escape_ = true;
    out.push_back(byte);
    return;
  }
  switch (mode_) {
    case Mode::String:
      if (isNewline(c)) {
        // A line break ends a string that was never closed, and only a line
        // break does: as a blank, it would let the string run on.
        mode_ = Mode::Normal;
        out.push_back(byte);
        last_ = c;
        identLength_ = 0;
        return;
      }
      out.push_back(byte);
      if (c == quote_) {
        mode_ = Mode::Normal;
        last_ = c;
        identLength_ = 0;
      }
      return;
    case Mode::Url:
      out.push_back(byte);
      if (quote_ != 0) {
        if (c == quote_ || isNewline(c)) quote_ = 0;
      } else if (c == '"' || c == '\'') {
        quote_ = c;
      } else if (c == '(') {
        ++urlNest_;
      } else if (c == ')' && urlNest_ > 0) {
        --urlNest_;
      } else if (c == ')') {
        mode_ = Mode::Normal;
        last_ = c;
        identLength_ = 0;
        if (parens_ > 0) --parens_;
      }
      return;
    case Mode::Custom:
      if (quote_ != 0) {
        out.push_back(byte);
        if (c == quote_ || isNewline(c)) quote_ = 0;
        return;
      }
      if (customNest_ == 0 && (c == ';' || c == '}')) {
        mode_ = Mode::Normal;
        // The value may end in a blank; nothing is joined to it.
        last_ = 'a';
        identLength_ = 0;
        normal(c, out);
        return;
      }
      if (customPrev_ == '/' && c == '*') {
        customComment_ = true;
        customPrev_ = 0;
        out.push_back(byte);
        return;
      }
      if (c == '"' || c == '\'') {
        quote_ = c;
      } else if (c == '(' || c == '[' || c == '{') {
        ++customNest_;
      } else if ((c == ')' || c == ']' || c == '}') && customNest_ > 0) {
        --customNest_;
      }
      out.push_back(byte);
      customPrev_ = c;
      return;
    default:
      return;
  }
}

[[gnu::always_inline]] inline void CssCompactor::settle(unsigned char next, ByteBuffer& out) {
  if (semicolon_) {
    semicolon_ = false;
    if (next != '}') {
      out.push_back(';');
      last_ = ';';
      colonBlankGoes_ = false;
      plusBlankGoes_ = false;
      identLength_ = 0;
    }
  }
  if (blank_) {
    if (blankNeeded(next)) out.push_back(' ');
  } else if (gap_) {
    if (gapNeeded(next)) out += "/**/";
  }
  blank_ = false;
  gap_ = false;
}

[[gnu::always_inline]] inline void CssCompactor::put(unsigned char c, ByteBuffer& out) {
  settle(c, out);
  out.push_back(static_cast<char>(c));
  last_ = c;
  colonBlankGoes_ = false;
  plusBlankGoes_ = false;
  statementStart_ = false;
  dash_ = false;
  if (isNameByte(c)) {
    if (identLength_ < 100) ++identLength_;
    std::memmove(identTail_, identTail_ + 1, kTailSize - 1);
    identTail_[kTailSize - 1] = lower(c);
  } else {
    identLength_ = 0;
  }
  if (atRule_ && !atNameDone_ && c != '@') {
    if (isNameByte(c) && atNameLength_ < kAtNameSize) {
      atName_[atNameLength_++] = lower(c);
    } else {
      atNameDone_ = true;
      // A name too long for the buffer matches none of the known ones.
      if (isNameByte(c)) atNameLength_ = kAtNameSize + 1;
    }
  }
}

void CssCompactor::escaped() {
  last_ = 'a';
  identLength_ = 100;
}

bool CssCompactor::nameIs(std::string_view word) const {
  return identLength_ == static_cast<int>(word.size()) &&
         std::string_view(identTail_ + kTailSize - word.size(), word.size()) == word;
}

[[gnu::always_inline]] inline bool CssCompactor::blankNeeded(unsigned char next) const {
  // After nothing, or after the line break that ended a string, no blank.
  if (last_ == 0 || isNewline(last_)) return false;
  // "-- >" is no "-->", which would read as one token (CDC).
  if (last_ == '-' && next == '>') return true;
  if (isSeparator(last_) || isSeparator(next)) return false;
  // Inside brackets the blanks at either end are nothing; the one before a
  // '(' stays ("and (", "a (" are not "and(", "a(").
  if (last_ == '(' || next == ')') return false;
  if (colonBlankGoes_ || plusBlankGoes_) return false;
  return !(next == '+' && inSelector());
}

bool CssCompactor::gapNeeded(unsigned char next) const {
  if (last_ == 0 || isNewline(last_)) return false;
  const auto safeBefore = [](unsigned char c) {
    return c == '{' || c == '}' || c == ';' || c == ',' || c == ':' || c == '(' || c == '[';
  };
  const auto safeAfter = [](unsigned char c) {
    return c == '{' || c == '}' || c == ';' || c == ',' || c == ':' || c == ')' || c == ']';
  };
  return !safeBefore(last_) && !safeAfter(next);
}

bool CssCompactor::inDeclarations() const {
  if (depth_ == 0) return declarations_;
  if (depth_ > kKindBits) return false;
  return ((kinds_ >> (depth_ - 1)) & 1u) != 0;
}

bool CssCompactor::inSelector() const {
  return !inDeclarations() && !atRule_ && parens_ == 0;
}

void CssCompactor::openBlock() {
  bool declarationBlock = true;  // a style rule, or a rule nested in one
  if (!inDeclarations() && atRule_) {
    declarationBlock = false;
    const std::string_view name(atName_, atNameLength_ <= kAtNameSize ? atNameLength_ : 0);
    for (std::string_view known : kDeclarationAtRules) {
      if (name == known) declarationBlock = true;
    }
  }
  ++depth_;
  if (depth_ <= kKindBits) {
    const std::uint64_t bit = std::uint64_t{1} << (depth_ - 1);
    kinds_ = declarationBlock ? kinds_ | bit : kinds_ & ~bit;
  }
  startStatement();
}

void CssCompactor::startStatement() {
  statementStart_ = true;
  atRule_ = false;
  atNameDone_ = false;
  atNameLength_ = 0;
  parens_ = 0;
  dash_ = false;
}

bool compactStyleAttribute(std::string_view value, ByteBuffer& out) {
  if (value.find('&') != std::string_view::npos) return false;
  CssCompactor compactor;
  compactor.reset(true);
  compactor.feed(value.data(), value.size(), out);
  compactor.finish(out);
  return true;
}

}  // namespace vokra
