// Runs: stretches of the page on which the steps of the pass would make no
// decision. Most bytes of a page are letters of text, of tags, of attribute
// values or of script code; for each of them the full list of steps only
// appends the byte where it belongs and shifts the window. Here such a
// stretch is found in one scan and taken in one step, with the same result
// the steps would give one byte at a time. Each kind of run below says which
// rules it stands in for, and which bytes end it because some rule could act
// on them.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "optimizer/byte_class.h"
#include "optimizer/plain_tag.h"
#include "optimizer/stages.h"
#include "optimizer/tag_tables.h"

namespace vokra {
namespace {

/// Bits of the run table: which runs may hold a byte. NUL, which ends a
/// line, is in none.
enum RunClass : std::uint16_t {
  // Text: whitespace is left to the drop rules, '<' may open a tag or a
  // comment, '>' steers the text-run start and rule F2. (The dashes that
  // may open a comment are kept out of runs by where a run may begin.)
  kTextRun = 1 << 0,
  // Pre-formatted text: all is kept but carriage returns.
  kPreRun = 1 << 1,
  // Tag text and names: whitespace is reduced, '=' opens a value, '>' ends.
  // A form feed, which a browser reads as a blank there, is left to the
  // steps: a tag taken whole then reads the same to start_tags.cpp.
  kTagRun = 1 << 2,
  // Script words: identifier characters and '.', next to which no rule acts.
  kWordRun = 1 << 3,
  // Script line comments: the line feed ends them, "-->" writes a marker,
  // "</" may close the script; tabs would be rewritten in the window.
  kLineCommentRun = 1 << 4,
  // Script block comments: "*/" ends them.
  kBlockCommentRun = 1 << 5,
  // HTML comments: whitespace has its rules, '>' may end the comment.
  kCommentRun = 1 << 6,
  // Quoted values, by quote: the quote ends them, a line feed ends the
  // line, carriage returns go.
  kDoubleValueRun = 1 << 7,
  kSingleValueRun = 1 << 8,
  // Script strings, by quote: the quote and a backslash decide the end,
  // "</" may close the script, line feeds have their rule; in a template,
  // '$', braces and the other quotes may open or close what nests in it.
  kDoubleStringRun = 1 << 9,
  kSingleStringRun = 1 << 10,
  kBackStringRun = 1 << 11,
  // Whitespace dropped after a line end.
  kIndentRun = 1 << 12,
  // Under x, text and quoted values as above but for '&', which may begin
  // a reference that the steps decide: the scan stops at it.
  kRefTextRun = 1 << 13,
  kRefDoubleValueRun = 1 << 14,
  kRefSingleValueRun = 1 << 15,
};

constexpr std::array<std::uint16_t, 256> makeRunClasses() {
  std::array<std::uint16_t, 256> table{};
  for (int c = 1; c < 256; ++c) {
    auto in = [c](std::string_view excluded) {
      return excluded.find(static_cast<char>(c)) == std::string_view::npos;
    };
    std::uint16_t bits = 0;
    if (in("\t\n\r <>")) bits |= kTextRun;
    if (in("\r<")) bits |= kPreRun;
    if (in("\t\n\f\r =>")) bits |= kTagRun;
    if (hasClass(c, kIdentifier) || c == '.') bits |= kWordRun;
    if (in("\n\r\t<>")) bits |= kLineCommentRun;
    if (in("/\r\t<>")) bits |= kBlockCommentRun;
    if (in("\t\n\r >")) bits |= kCommentRun;
    if (in("\"\n\r")) bits |= kDoubleValueRun;
    if (in("'\n\r")) bits |= kSingleValueRun;
    if (in("\"\\<\n\r")) bits |= kDoubleStringRun;
    if (in("'\\<\n\r")) bits |= kSingleStringRun;
    if (in("`\\<\n\r${}\"'")) bits |= kBackStringRun;
    if (!in("\t\n\r ")) bits |= kIndentRun;
    if (in("\t\n\r <>&")) bits |= kRefTextRun;
    if (in("\"\n\r&")) bits |= kRefDoubleValueRun;
    if (in("'\n\r&")) bits |= kRefSingleValueRun;
    table[c] = bits;
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kRunClasses = makeRunClasses();

constexpr bool inRun(unsigned char c, std::uint16_t bits) {
  return (kRunClasses[c] & bits) != 0;
}

/// The class of text runs: under x one that a '&' ends. With `kText` the
/// caller knows the pass stands in plain text (see inPlainText), and
/// `kRefs` says whether x is on.
template <bool kText = false, bool kRefs = false>
constexpr std::uint16_t textRunBits(const OptimizerState& s) {
  if constexpr (kText) return kRefs ? kRefTextRun : kTextRun;
  return s.options.decodeCharRefs ? kRefTextRun : kTextRun;
}

/// True when the pass stands in plain text: outside tags, scripts,
/// comments, text content, pre-formatted text and style sheets, with no
/// optional closing tag waiting for the next token. Only a tag (its end,
/// or a '<' that opens one) leaves it: text, blanks and line ends change
/// none of these. (Under x a '&' stops the text loop, not plain text.)
bool inPlainText(const OptimizerState& s) {
  return (s.inTag | s.inScript | s.inComment | s.capturingName | s.attrQuote | s.styleSheet |
          s.preformatted) == 0 &&
         s.rawText.empty() && s.waitingClose != kWaitsOptional;
}

/// inPlainText after a plain tag that takeTag took in plain text: the tag
/// is closed, and x is as it was, so only the tag's own rules can have left
/// plain text, by opening a script, a style sheet, pre-formatted text or
/// text content, or by leaving a closing tag to wait for the next token.
bool stillPlainAfterTag(const OptimizerState& s) {
  return (s.inScript | s.styleSheet | s.preformatted) == 0 && s.rawText.empty() &&
         s.waitingClose != kWaitsOptional;
}

/// True when the pass stands in pre-formatted text, outside all else that
/// inPlainText names: there every byte is kept but carriage returns, and
/// only a tag or a comment can end it.
bool inPlainPre(const OptimizerState& s) {
  return (s.inTag | s.inScript | s.inComment | s.capturingName | s.attrQuote | s.styleSheet) ==
             0 &&
         s.preformatted != 0 && s.rawText.empty() && s.waitingClose != kWaitsOptional;
}

/// inPlainPre after a plain tag that takeTag took there.
bool stillPreAfterTag(const OptimizerState& s) {
  return (s.inScript | s.styleSheet) == 0 && s.preformatted != 0 && s.rawText.empty() &&
         s.waitingClose != kWaitsOptional;
}

/// Where a run stands, and so what becomes of its bytes.
enum class RunKind {
  None,
  Text,          // text route: appended to the line
  Tag,           // tag route after the name: appended to the tag
  TagName,       // tag route within the name: appended to the tag and key
  QuotedValue,   // value route inside quotes: appended to the value
  ScriptCode,    // script words: appended to the line
  ScriptString,  // script string content: appended to the line as it stands
  Dropped,       // script comments and indentation: dropped
  Comment,       // HTML comment: kept, or dropped under smartComments
};

/// How `cur` itself joins a run.
enum class Lead {
  Member,       // it is a byte of the run's class
  Space,        // a lone space before a byte of the class
  TagOpen,      // the '<' that opens a tag, before the name
  OpeningQuote,  // the quote that opens a value
  TextLt         // a '<' that opens nothing, in text
};

/// A kind of run, the bytes it may hold, whether single spaces between such
/// bytes may stand in it (no drop rule acts on a lone space between two kept
/// bytes there), and how `cur` begins it.
struct Run {
  RunKind kind = RunKind::None;
  std::uint16_t bits = 0;
  bool spaces = false;
  Lead lead = Lead::Member;
};

/// The run that may begin at `cur`, given where the pass stands; `next` is
/// the byte after it. Kept inline: it runs once a run, and a call there
/// costs long runs of text a quarter of their speed. With `kText` the
/// pass stands in plain text (see inPlainText), and `kRefs` says whether x
/// is on.
template <bool kText, bool kRefs = false, bool kPre = false>
[[gnu::always_inline]] inline Run runAt(const OptimizerState& s) {
  const int cur = s.cur;
  if constexpr (kPre) {
    // In pre-formatted text (see inPlainPre) all is kept; only a '<' or the
    // "!--" of a "<!--" asks more.
    if (cur == '<') {
      if (opensTagBefore(s.next)) return {RunKind::TagName, kTagRun, false, Lead::TagOpen};
      if (s.next == '!') return {};
      return {RunKind::Text, kPreRun, false, Lead::TextLt};
    }
    if ((s.prev1 == '<' && cur == '!') || (s.prev1 == '!' && s.prev2 == '<' && cur == '-') ||
        (s.prev1 == '-' && s.prev2 == '!' && s.prev3 == '<' && cur == '-')) {
      return {};
    }
    return {RunKind::Text, kPreRun, false, Lead::Member};
  }
  if constexpr (!kText) {
    if (s.inTag) {
      if (s.attrQuote == 0) {
        if (s.capturingName) return {RunKind::TagName, kTagRun, false, Lead::Member};
        // Outside values a lone space is kept: no rule drops it before a byte
        // of the tag.
        const bool leadSpace = cur == ' ' && s.lastOut != 0 && s.lastOut != '\n';
        return {RunKind::Tag, kTagRun, true, leadSpace ? Lead::Space : Lead::Member};
      }
      if (!s.attrQuoted || s.capturingName) return {};
      const bool refs = s.options.decodeCharRefs;
      const std::uint16_t bits = s.attrQuote == '"' ? (refs ? kRefDoubleValueRun : kDoubleValueRun)
                                                    : (refs ? kRefSingleValueRun : kSingleValueRun);
      if (cur == s.attrQuote) {
        // Only the quote right after the '=' opens; any later one closes.
        if (s.attrValue.size() != 1) return {};
        return {RunKind::QuotedValue, bits, false, Lead::OpeningQuote};
      }
      return {RunKind::QuotedValue, bits, false, Lead::Member};
    }
    if (s.inScript) {
      // A "</" may be the start of the closing tag, whatever else is open.
      if (s.prev1 == '<' || s.prev1 == '/' || s.inRegex) return {};
      if (s.scriptQuote != 0) {
        // The string state is read one byte late: a quote or a backslash
        // just behind would close the string or escape the next byte.
        if (s.prev1 == s.scriptQuote || s.prev1 == '\\') return {};
        // In a template, also any byte that may open or close what nests in it.
        if (s.scriptQuote == '`' && !inRun(static_cast<unsigned char>(s.prev1), kBackStringRun)) {
          return {};
        }
        const std::uint16_t bits = s.scriptQuote == '"'    ? kDoubleStringRun
                                   : s.scriptQuote == '\'' ? kSingleStringRun
                                                           : kBackStringRun;
        return {RunKind::ScriptString, bits, false, Lead::Member};
      }
      if (s.scriptComment == 1) return {RunKind::Dropped, kLineCommentRun, false, Lead::Member};
      if (s.scriptComment == 2) return {RunKind::Dropped, kBlockCommentRun, false, Lead::Member};
      // A quote just behind opens a string; a line feed after '}' waits for
      // the next code byte to decide it.
      if (hasClass(s.prev1, kQuote) || s.braceNewline) return {};
      if (s.lastOut == '\n' || s.lastOut == 0) return {RunKind::Dropped, kIndentRun, false, Lead::Member};
      return {RunKind::ScriptCode, kWordRun, true, Lead::Member};
    }
    if (s.inComment) {
      if (s.prev1 == '>') return {};
      if (!s.preformatted && (s.lastOut == '\n' || s.lastOut == 0)) {
        return {RunKind::Dropped, kIndentRun, false, Lead::Member};
      }
      return {RunKind::Comment, kCommentRun, true, Lead::Member};
    }
    if (s.capturingName) return {};
  }
  if (cur == '<') {
    // A '<' before a letter, '/' or '?' opens a tag, but in text content.
    if (!kText && !s.rawText.empty()) return {};
    if (opensTagBefore(s.next)) return {RunKind::TagName, kTagRun, false, Lead::TagOpen};
    // Before a '!' it may open a comment or a declaration; before anything
    // else it opens nothing and is text ("a < b", "<3").
    if (s.next == '!') return {};
    if (!kText && s.preformatted) return {RunKind::Text, kPreRun, false, Lead::TextLt};
    return {RunKind::Text, textRunBits<kText, kRefs>(s), !s.inlineLead, Lead::TextLt};
  }
  // Dashes are text, but for the "--" after a "<!", which may open a
  // comment or an include: no run begins at the "!--" of a "<!--". After a
  // '<' that opened nothing, any other byte may begin one.
  if ((s.prev1 == '<' && cur == '!') || (s.prev1 == '!' && s.prev2 == '<' && cur == '-') ||
      (s.prev1 == '-' && s.prev2 == '!' && s.prev3 == '<' && cur == '-')) {
    return {};
  }
  if (!kText && s.preformatted) return {RunKind::Text, kPreRun, false, Lead::Member};
  if ((s.lastOut == '\n' || s.lastOut == 0) && isWhitespace(cur)) {
    return {RunKind::Dropped, kIndentRun, false, Lead::Member};
  }
  // T1 drops every space while an inline lead is open, and a space after a
  // space. (A text run that starts here starts at cur; see takeOneRun.)
  const bool spaces = !s.inlineLead;
  const bool leadSpace = cur == ' ' && spaces && s.lastText != ' ';
  return {RunKind::Text, textRunBits<kText, kRefs>(s), spaces, leadSpace ? Lead::Space : Lead::Member};
}

/// The bytes that may end a run, as a test sixteen bytes can take at once:
/// every byte below `below` and the bytes `a`, `b` and `c`. They hold every
/// byte that is not of the run's class, so a stretch without them is all of
/// the class; they may hold some that are, at which the byte-by-byte scan
/// just goes on. `below` 0 means the run is scanned byte by byte only.
struct Stops {
  unsigned char below = 0;
  unsigned char a = 0, b = 0, c = 0;
};

/// The stops of each run class, by the index of its bit; where single
/// spaces may stand in a run, a space is only a stop before another stop or
/// space, which the scan tests apart.
struct ClassStops {
  Stops withSpaces;
  Stops withoutSpaces;
};

constexpr ClassStops kClassStops[] = {
    {{0x20, '<', '>', '>'}, {0x21, '<', '>', '>'}},    // text
    {{0x01, '\r', '<', '<'}, {0x01, '\r', '<', '<'}},  // pre-formatted text
    {{0x20, '=', '>', '>'}, {0x21, '=', '>', '>'}},    // tag
    {{}, {}},                                          // script words
    {{0x0e, '<', '>', '>'}, {0x0e, '<', '>', '>'}},    // line comment
    {{0x0e, '/', '<', '>'}, {0x0e, '/', '<', '>'}},    // block comment
    {{0x20, '>', '>', '>'}, {0x21, '>', '>', '>'}},    // HTML comment
    {{0x01, '"', '\n', '\r'}, {0x01, '"', '\n', '\r'}},  // double-quoted value
    {{0x01, '\'', '\n', '\r'}, {0x01, '\'', '\n', '\r'}},  // single-quoted value
    {{0x0e, '"', '\\', '<'}, {0x0e, '"', '\\', '<'}},  // double-quoted string
    {{0x0e, '\'', '\\', '<'}, {0x0e, '\'', '\\', '<'}},  // single-quoted string
    {{}, {}},                                          // template string
    {{}, {}},                                          // indentation
    {{0x20, '<', '>', '&'}, {0x21, '<', '>', '&'}},    // text under x
    // (Tabs and the other control bytes below 0x0e stop these scans too,
    // which then go on byte by byte.)
    {{0x0e, '"', '&', '&'}, {0x0e, '"', '&', '&'}},    // double-quoted value under x
    {{0x0e, '\'', '&', '&'}, {0x0e, '\'', '&', '&'}},  // single-quoted value under x
};

constexpr bool isStop(int c, const Stops& stops) {
  return c < stops.below || c == stops.a || c == stops.b || c == stops.c;
}

/// Checks the promise of the stops: no byte outside a class is missed.
constexpr bool stopsHoldEveryOtherByte() {
  for (std::size_t i = 0; i < std::size(kClassStops); ++i) {
    const auto bits = static_cast<std::uint16_t>(1u << i);
    for (int spaces = 0; spaces < 2; ++spaces) {
      const Stops& stops = spaces ? kClassStops[i].withSpaces : kClassStops[i].withoutSpaces;
      if (stops.below == 0) continue;
      for (int c = 0; c < 256; ++c) {
        const bool member = inRun(static_cast<unsigned char>(c), bits) || (spaces && c == ' ');
        if (!member && !isStop(c, stops)) return false;
      }
    }
  }
  return true;
}
static_assert(std::size(kClassStops) == 16 && stopsHoldEveryOtherByte());

/// Sixteen bytes at once, where the compiler has vectors for them.
using Bytes16 = unsigned char __attribute__((vector_size(16)));
/// The same, signed: on x86 a signed compare is one instruction, an
/// unsigned one three.
using SignedBytes16 = signed char __attribute__((vector_size(16)));

/// Each byte of `v` from 'a' to 'z' as 0xff, the others as 0. (Bytes from
/// 0x80 on are no letters whether read signed or not.)
Bytes16 lowerCaseIn(Bytes16 v) {
#if defined(__SSE2__)
  const auto bytes = reinterpret_cast<SignedBytes16>(v);
  return reinterpret_cast<Bytes16>((bytes >= 'a') & (bytes <= 'z'));
#else
  return reinterpret_cast<Bytes16>((v >= 'a') & (v <= 'z'));
#endif
}

Bytes16 load16(const unsigned char* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

/// Each byte of `v` that is a stop, as 0xff; the others as 0.
Bytes16 stopsIn(Bytes16 v, const Stops& stops) {
  return reinterpret_cast<Bytes16>((v < stops.below) | (v == stops.a) | (v == stops.b) |
                                   (v == stops.c));
}

/// One bit for each byte of `mask` (whose bytes are 0 or 0xff), the first
/// byte's the lowest.
unsigned maskBits(Bytes16 mask) {
#if defined(__SSE2__)
  // One instruction.
  return static_cast<unsigned>(
      __builtin_ia32_pmovmskb128(reinterpret_cast<__attribute__((vector_size(16))) char>(mask)));
#elif defined(__wasm_simd128__)
  // One instruction too (i8x16.bitmask); the loop below would be sixteen
  // lane reads.
  return static_cast<unsigned>(__builtin_wasm_bitmask_i8x16(
      reinterpret_cast<__attribute__((vector_size(16))) signed char>(mask)));
#else
  unsigned char bytes[16];
  std::memcpy(bytes, &mask, sizeof bytes);
  unsigned bits = 0;
  for (unsigned i = 0; i < 16; ++i) bits |= (bytes[i] & 1u) << i;
  return bits;
#endif
}

/// The index of the first byte of `mask` that is set, or 16.
std::size_t firstSet(Bytes16 mask) {
  const unsigned bits = maskBits(mask);
  return bits == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(bits));
}

/// Skips from `p` the bytes before the first stop (with `spaces`, the
/// first space that is followed by a stop or a space). The NUL at the end
/// of the block is a stop; the block has room to be read sixteen bytes
/// past it.
[[gnu::always_inline]] inline const unsigned char* skipToStop(const unsigned char* p,
                                                             const Stops& stops, bool spaces) {
  for (;;) {
    const Bytes16 v = load16(p);
    if (!spaces) {
      const std::size_t first = firstSet(stopsIn(v, stops));
      if (first < 16) return p + first;
      p += 16;
      continue;
    }
    // What follows each byte is read off the same sixteen bytes, one bit
    // along; the last byte's follower is not in view, so a space there is
    // looked at again as the first byte of the next sixteen.
    const unsigned stopBits = maskBits(stopsIn(v, stops));
    const unsigned spaceBits = maskBits(reinterpret_cast<Bytes16>(v == ' '));
    const unsigned found = stopBits | (spaceBits & ((stopBits | spaceBits) >> 1));
    if (found != 0) return p + std::countr_zero(found);
    p += (spaceBits & 0x8000u) != 0 ? 15 : 16;
  }
}

/// The first byte from `p` on that is one of `bytes`, sixteen bytes at a
/// time; one of them must stand before the block's room ends (the NUL after
/// the bytes read, or a byte already seen there).
template <typename... Bytes>
const unsigned char* findFirst(const unsigned char* p, Bytes... bytes) {
  for (;; p += 16) {
    const Bytes16 v = load16(p);
    const std::size_t first =
        firstSet(reinterpret_cast<Bytes16>(((v == static_cast<unsigned char>(bytes)) | ...)));
    if (first < 16) return p + first;
  }
}

/// Counts the bytes from `p` on that belong to `run`. The NUL after the
/// bytes read, which is in no run, ends every scan without a test of its own.
[[gnu::always_inline]] inline std::size_t scan(const unsigned char* p, const Run& run) {
  const unsigned char* start = p;
  const std::uint16_t bits = run.bits;
  const ClassStops& classStops = kClassStops[std::countr_zero(bits)];
  const Stops& stops = run.spaces ? classStops.withSpaces : classStops.withoutSpaces;
  for (;;) {
    if (stops.below != 0) p = skipToStop(p, stops, run.spaces);
    while (inRun(*p, bits)) ++p;
    if (!run.spaces || *p != ' ' || !inRun(p[1], bits)) break;
    p += 2;
  }
  return static_cast<std::size_t>(p - start);
}

/// toUpper on each of the eight bytes of `word`: a byte from 'a' to 'z'
/// loses its 0x20 bit, every other byte stays.
constexpr std::uint64_t toUpper8(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const std::uint64_t low7 = word & (0x7f * kOnes);
  // Per byte, with no carry between bytes: bit 7 set from 'a' on, and from
  // just past 'z' on, of the low seven bits; bytes from 0x80 are left out.
  const std::uint64_t fromA = low7 + (0x80 - 'a') * kOnes;
  const std::uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kOnes;
  const std::uint64_t lower = fromA & ~pastZ & ~word & (0x80 * kOnes);
  return word ^ (lower >> 2);
}
static_assert([] {
  for (int c = 0; c < 256; ++c) {
    const std::uint64_t word = 0x4142434445464700u | static_cast<std::uint64_t>(c);
    const std::uint64_t expected = 0x4142434445464700u | static_cast<std::uint64_t>(toUpper(c));
    if (toUpper8(word) != expected || toUpper8(word << 56) != expected << 56) return false;
  }
  return true;
}());

/// A word as loadWord gave it, back in the order of the bytes in memory.
std::uint64_t storedWord(std::uint64_t word) {
  return std::endian::native == std::endian::little ? word : __builtin_bswap64(word);
}

/// Appends the `count` bytes from `from` on to `buffer`, upper-cased.
/// Under GCC apart from appendRun, whose copy without upper-casing is
/// inlined where it is called: inlined too, this loop costs the pages
/// without t more than it saves those with it.
#if defined(__clang__)
[[gnu::always_inline]] inline
#else
[[gnu::noinline]]
#endif
void appendUpper(ByteBuffer& buffer, const unsigned char* from, std::size_t count) {
#if defined(__wasm_simd128__) || defined(__SSE2__)
  // Sixteen bytes at a time: most tag and attribute names are shorter than
  // a word, so the loops below take them byte by byte (in WebAssembly lane
  // by lane too). The run lies in the read block, which can be read
  // sixteen bytes past any of its bytes; what is written past the run
  // stays in room past the end.
  char* into = buffer.room(count + 16);
  for (std::size_t i = 0; i < count; i += 16) {
    const Bytes16 v = load16(from + i);
    const Bytes16 upperCased = v ^ (lowerCaseIn(v) & 0x20);
    std::memcpy(into + i, &upperCased, sizeof upperCased);
  }
  buffer.setEnd(into + count);
#else
  char* to = buffer.extend(count);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, from + i, 8);
    word = toUpper8(word);
    std::memcpy(to + i, &word, 8);
  }
  for (; i < count; ++i) to[i] = static_cast<char>(toUpper(from[i]));
#endif
}

/// Appends the `count` bytes from `from` on to `buffer`, upper-cased when
/// `upper` is set. Under clang (the WebAssembly build) it is a call unless
/// forced inline, which costs the package some 2 % with t; GCC inlines it
/// where it pays, and forced it is slower there.
#if defined(__clang__)
[[gnu::always_inline]] inline
#endif
void appendRun(ByteBuffer& buffer, const unsigned char* from, std::size_t count,
               bool upper = false) {
  if (!upper) {
    buffer.append(reinterpret_cast<const char*>(from), count);
    return;
  }
  appendUpper(buffer, from, count);
}

/// True when the '<' at `p`, in text outside text content, opens nothing:
/// the byte after it is in view, is no NUL, and opens no tag, comment or
/// declaration ("a < b", "<3").
bool isTextLt(const unsigned char* p, const unsigned char* end) {
  return p + 1 < end && p[1] != 0 && !opensTagBefore(p[1]) && p[1] != '!';
}

/// Takes one run from `cur` on; see takeRun. With `kText` the pass stands
/// in plain text (see inPlainText), and `kRefs` says whether x is on.
template <bool kText, bool kRefs = false, bool kPre = false>
[[gnu::always_inline]] inline std::size_t takeOneRun(OptimizerState& s, const unsigned char* ahead,
                                                     const unsigned char* end) {
  // The window's bytes from cur on stand side by side in memory, but for a
  // carriage return that became a line feed, which the steps take.
  if (ahead[-1] != s.cur) return 0;
  const Run run = runAt<kText, kRefs, kPre>(s);
  if (run.kind == RunKind::None) return 0;
  // cur must begin the run, and the run must go on in `ahead`.
  if (run.lead == Lead::Member && !inRun(static_cast<unsigned char>(s.cur), run.bits)) return 0;
  if (run.lead != Lead::Member && run.lead != Lead::TextLt && !inRun(ahead[0], run.bits)) return 0;
  // A '<' that opens nothing is a byte of text like any other, but it stops
  // the scan. A run that such a '<' begins goes on past the next ones when
  // the byte after each is in view and opens no tag, comment or declaration.
  // (Other text runs end there: most of their '<' open tags, and the next
  // run takes a text one. One scan in the loop keeps it inline.)
  const bool textLts = run.lead == Lead::TextLt;
  std::size_t count = 0;
  for (;;) {
    count += scan(ahead + count, run);
    if (!textLts || ahead[count] != '<' || !isTextLt(ahead + count, end)) break;
    do {
      ++count;
    } while (ahead[count] == '<' && isTextLt(ahead + count, end));
  }
  // The run holds cur and ahead[0, count). Its last byte is taken too when
  // the byte after it is in view and is not a NUL (which ends the line):
  // nothing else about that byte changes how the last one is handled,
  // except that it may end a tag name. Otherwise the last byte stays
  // behind as the new cur.
  const bool lastInView = count < static_cast<std::size_t>(end - ahead) && ahead[count] != 0;
  const std::size_t taken = lastInView ? count + 1 : count;
  if (taken == 0) return 0;
  const int last = taken >= 2 ? ahead[taken - 2] : s.cur;

  switch (run.kind) {
    case RunKind::None:
      return 0;
    case RunKind::Text:
      // A text run starts after a tag, a comment or a line end (T2).
      if (run.bits != kPreRun && !s.textRun &&
          (s.lastOut == '>' || s.lastOut == '\n' || s.lastOut == 0)) {
        onTextRunStart(s);
      }
      if (run.lead == Lead::TextLt && s.lineBuf.empty()) s.lineOpensWithText = 1;
      // Under x the references see the text the run takes; it holds no '&'.
      if (kText ? kRefs : s.options.decodeCharRefs) {
        noteText(s, reinterpret_cast<const char*>(ahead - 1), taken);
      }
      if (run.bits == textRunBits<kText, kRefs>(s) && s.cur == ' ' && s.lineBuf.empty()) s.lineOpensWithBlank = 1;
      [[fallthrough]];
    case RunKind::ScriptCode:
    case RunKind::ScriptString:
      if (s.waitingClose != 0) {
        // Any byte of text but a blank needs the closing tag before it.
        for (std::size_t i = 0; i < taken; ++i) {
          if (!isWhitespace(ahead[static_cast<std::ptrdiff_t>(i) - 1])) {
            keepWaitingClose(s);
            break;
          }
        }
      }
      appendRun(s.lineBuf, ahead - 1, taken);
      s.lastOut = s.lastText = s.lineText = last;
      s.scriptLiteral = run.kind == RunKind::ScriptString;
      if (run.kind == RunKind::ScriptString) s.scriptEscape = 0;
      break;
    case RunKind::TagName:
      if (run.lead == Lead::TagOpen) tryTagStart(s);
      if (s.tagKey.size() < kMaxTagKey) {
        appendRun(s.tagKey, ahead - 1, std::min(taken, kMaxTagKey - s.tagKey.size()), true);
      }
      appendRun(s.tagText, ahead - 1, taken, s.options.capitalizeTags && !s.ssiTag);
      s.lastOut = last;
      // The name ends at a byte followed by whitespace or '>'.
      if (lastInView && hasClass(ahead[count], kNameEnd)) {
        s.capturingName = 0;
        s.tagKey.push_back('>');
      }
      break;
    case RunKind::Tag:
      appendRun(s.tagText, ahead - 1, taken, s.options.capitalizeTags && !s.ssiTag);
      s.lastOut = last;
      break;
    case RunKind::QuotedValue: {
      appendRun(s.attrValue, ahead - 1, taken);
      const std::string_view added(s.attrValue.data() + s.attrValue.size() - taken, taken);
      if (s.options.decodeCharRefs) {
        // The opening quote, if the run holds it, is not the value's own.
        const bool quote = run.lead == Lead::OpeningQuote;
        s.valueTail.push(added.data() + quote, added.size() - quote);
      }
      for (char c : added) {
        if (c == '\t' || c == '\f' || c == ' ' || c == '>' || c == s.attrOtherQuote) {
          s.attrPlain = 0;
          break;
        }
      }
      s.lastOut = last;
      break;
    }
    case RunKind::Dropped:
      break;
    case RunKind::Comment:
      if (!s.options.smartComments) {
        appendRun(s.lineBuf, ahead - 1, taken);
        s.lastOut = last;
      }
      break;
  }
  // Shift the window past the run: byte i of the run is cur for i = 0 and
  // ahead[i - 1] after it; before it stand the old prev1 to prev3.
  auto element = [&](std::ptrdiff_t i) -> int {
    if (i >= 1) return ahead[i - 1];
    if (i == 0) return s.cur;
    return i == -1 ? s.prev1 : i == -2 ? s.prev2 : s.prev3;
  };
  const auto n = static_cast<std::ptrdiff_t>(taken);
  const int p1 = element(n - 1), p2 = element(n - 2), p3 = element(n - 3);
  s.prev1 = p1;
  s.prev2 = p2;
  s.prev3 = p3;
  s.cur = ahead[taken - 1];
  s.position += taken;
  return taken;
}

/// Takes `cur` alone when it is one of the bytes that end most runs and the
/// steps that can act on it are known: the byte after it (`next`) is in view
/// and is no NUL, so no line end falls due. Each case calls the steps' own
/// functions and leaves out only the stages that cannot act on that byte.
/// With `kText` the pass stands in plain text (see inPlainText). Kept
/// inline: both text loops call it at most bytes that end a run.
template <bool kText>
[[gnu::always_inline]] inline bool takeBoundary(OptimizerState& s) {
  const int cur = s.cur;
  if constexpr (!kText) {
    if (s.inTag) {
      if (s.capturingName) return false;
      if (s.attrQuote == 0) {
        if (cur == '>') {
          // The tag ends: tag route, then the tag end.
          routeTagCharacter(s);
          endTag(s);
          return true;
        }
        if (cur == '=' && (s.next == '"' || s.next == '\'')) {
          // A quoted value opens: value start, then the value route.
          startAttributeValue(s);
          routeAttributeCharacter(s);
          return true;
        }
      } else if (s.attrQuoted && cur == s.attrQuote && s.attrValue.size() >= 2) {
        // The closing quote: the value route, then the value end.
        routeAttributeCharacter(s);
        endAttributeValue(s);
        return true;
      }
      return cur == '\r' && s.attrQuote != 1;  // dropped everywhere
    }
    if (s.inScript) return false;
    if (s.inComment) {
      // The comment ends at the byte after "-->", whatever it is.
      return cur == '\r' && !(s.prev1 == '>' && s.prev2 == '-' && s.prev3 == '-');
    }
    if (s.capturingName) return false;
  }
  if (cur == '\r') return true;
  if (!kText && cur == '<' && !s.rawText.empty() && s.next != '/') {
    // A '<' in text content that cannot close it: the text route. (Outside
    // text content such a '<' begins a text run.)
    routeText(s);
    return true;
  }
  if (cur == '\n' && (kText || !s.preformatted) && s.lastOut != 0 && s.lastOut != '\n') {
    // A line feed in text after something kept: the line ends.
    endPlainLine(s);
    endLine(s, false);
    return true;
  }
  if (cur == ' ' && (kText || !s.preformatted) && s.lastOut != 0 && s.lastOut != '\n' &&
      !isWhitespace(s.next) && (s.next != '<' || s.lastOut != '>' || s.inlineRun) &&
      (!inRun(static_cast<unsigned char>(s.next), kTextRun) || s.lastText == ' ' ||
       s.inlineLead)) {
    // A lone space after something kept, which no drop rule takes (F2 would
    // make a line end of it only between a tag and a tag outside an inline
    // run): the text route, which may start a text run after a tag. A space
    // that the text route keeps before a byte of text goes with that text,
    // as a text run's first byte.
    routeText(s);
    return true;
  }
  return false;
}

/// A byte an unquoted value of a plain tag may hold: no whitespace, no
/// control byte, no NUL and no '>', so its value ends at a space or '>'.
constexpr bool isUnquotedValueByte(unsigned char c) { return c > ' ' && c != '>'; }

/// The bytes that may end a name in a tag: every byte that is not of
/// kTagRun, and the control bytes that are.
constexpr Stops kNameStops{0x21, '=', '>', '>'};

/// Skips from `p` the bytes of an attribute name (kTagRun), sixteen at a
/// time: most are longer than the few bytes for which a look at each byte
/// is cheaper. The stops hold the control bytes a name may hold too, after
/// which the name goes on byte by byte.
[[gnu::always_inline]] inline const unsigned char* skipName(const unsigned char* p) {
  p = skipToStop(p, kNameStops, false);
  while (inRun(*p, kTagRun)) ++p;
  return p;
}

/// Scans a plain tag whose name begins at `p` into `tag`; false when the
/// tag has another shape. A plain tag is what most tags are: a name, then
/// up to sixteen attributes, each one space, a name and maybe a value, then
/// '>'. A value is quoted, with no line feed, carriage return or NUL in it
/// and a space or '>' after its closing quote, or unquoted, of bytes above
/// the space but '>'. Outside values there is no tab, line feed, carriage
/// return or NUL. On such a tag no whitespace rule acts, and no step but
/// those takeTag calls.
/// With `kRefs` (under x) a value that holds a '&' ends the shape too: it
/// may begin a reference, which the steps decide. (A '&' outside values
/// begins none, and is taken like any other byte of the tag.)
/// The scan begins past the tag's name, which runs from `name` to `p`.
template <bool kRefs>
bool scanPlainTag(const unsigned char* name, const unsigned char* p, PlainTag& tag) {
  tag.name = name;
  tag.nameEnd = p;
  // Most tags end at their name, and leave before the attribute loop and
  // what it readies (under x, the value scan's constants).
  if (*p == '>') {
    tag.close = p;
    return true;
  }
  for (;;) {
    if (*p == '>') {
      tag.close = p;
      return true;
    }
    if (*p != ' ' || !inRun(p[1], kTagRun) || tag.attributes == PlainTag::kMaxAttributes) {
      return false;
    }
    PlainAttribute& attribute = tag.attribute[tag.attributes++];
    p = skipName(p + 1);  // an attribute name
    attribute.nameEnd = p;
    attribute.valueEnd = nullptr;
    attribute.plain = false;
    if (*p != '=') continue;
    const unsigned char quote = p[1];
    if (quote != '"' && quote != '\'') {
      // An unquoted value: printable bytes up to a space or the '>'.
      if (!isUnquotedValueByte(quote)) return false;
      ++p;
      while (isUnquotedValueByte(*p)) {
        if (kRefs && *p == '&') return false;
        ++p;
      }
      attribute.valueEnd = p;
      continue;
    }
    // The value route clears attrPlain at a tab, a form feed, a space, a
    // '>' or the other quote; a line feed, a CR or a NUL ends the shape.
    if constexpr (kRefs) {
      p = findFirst(p + 2, '"', '\'', '\t', '\f', ' ', '>', '\n', '\r', 0, '&');
      attribute.plain = *p == quote;
      while (*p != quote) {
        if (*p == '\n' || *p == '\r' || *p == 0 || *p == '&') return false;
        p = findFirst(p + 1, quote, '\n', '\r', 0, '&');
      }
    } else {
      // The first quote, '>' or byte up to the space: one compare stands for
      // all of those bytes, and a control byte that is none of the blanks
      // and line ends above is passed over.
      constexpr Stops kStops{0x21, '"', '\'', '>'};
      p = skipToStop(p + 2, kStops, false);
      while (*p < ' ' && *p != '\t' && *p != '\f' && *p != '\n' && *p != '\r' && *p != 0) {
        p = skipToStop(p + 1, kStops, false);
      }
      attribute.plain = *p == quote;
      while (*p != quote) {
        if (*p == '\n' || *p == '\r' || *p == 0) return false;
        p = findFirst(p + 1, quote, '\n', '\r', 0);
      }
    }
    if (p[1] != ' ' && p[1] != '>') return false;
    ++p;
    attribute.valueEnd = p;
  }
}

/// opensTagBefore for each byte, as one look-up for every tag.
constexpr auto kOpensTagBefore = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = opensTagBefore(c);
  return table;
}();

/// How far copyPiece may write past the bytes it copies.
constexpr std::size_t kCopySlack = 16;

/// Copies `count` bytes from `from` to `to` and gives the place after
/// them. It copies sixteen bytes at a time: it may write up to kCopySlack
/// bytes past the copy and read as far past `from + count`, which the read
/// block's room after the bytes read allows for any piece of a tag in view.
char* copyPiece(char* to, const unsigned char* from, std::size_t count) {
  // Most pieces are sixteen bytes or fewer: the first copy is made whatever
  // the count, without a test.
  std::memcpy(to, from, 16);
  for (std::size_t i = 16; i < count; i += 16) std::memcpy(to + i, from + i, 16);
  return to + count;
}

/// Takes a plain tag from its '<' at `cur` through its '>' in one step, by
/// the same steps the pass takes on it byte by byte, without the look at
/// each byte: the tag start; the name to the tag and the key, and the key's
/// end; for each attribute its space and name to the tag, and for a value
/// the value start, the value, and the value end with the byte after the
/// closing quote in view; then the '>' to the tag and the tag end. The tag
/// is built in place at the end of its line. Returns how many bytes of
/// `ahead` it consumed, the last of which (the byte after the '>') is the
/// new cur; 0 when the tag is not plain, or the byte after it is not in
/// view or is a NUL.
/// How many bytes of `ahead` takeTag consumed, and whether some rule acted
/// on the tag (see settleTagInLine): only then may the pass have left
/// plain text.
struct TakenTag {
  std::size_t taken;
  bool acted;
};

TakenTag takeTag(OptimizerState& s, const unsigned char* ahead, const unsigned char* end) {
  if (!kOpensTagBefore[static_cast<unsigned char>(s.next)]) return {0, false};
  // The '<' and the fifteen bytes after it give the name's end and, for a
  // name that ends within them, its key, in one look at all sixteen. (The
  // byte after '<' is of the name: a letter, '/' or '?'.)
  const Bytes16 head = load16(ahead - 1);
  const unsigned char* nameEnd =
      ahead - 1 + std::countr_zero(maskBits(stopsIn(head, kNameStops)) | 0x10000u);
  while (inRun(*nameEnd, kTagRun)) ++nameEnd;
  PlainTag tag;
  const bool scanned = s.options.decodeCharRefs ? scanPlainTag<true>(ahead, nameEnd, tag)
                                                : scanPlainTag<false>(ahead, nameEnd, tag);
  if (!scanned) return {0, false};
  const unsigned char* const close = tag.close;
  if (close + 1 >= end || close[1] == 0) return {0, false};
  // The tag start: no text content is open here, nor an include. The tag
  // is built in place at the end of the line.
  s.inTag = 1;
  onMarkupStart(s);
  ByteBuffer& line = s.lineBuf;
  const std::size_t start = line.size();
  const unsigned char* p = tag.nameEnd;
  const std::size_t name = static_cast<std::size_t>(p - (ahead - 1));
  TagInfo info;
  if (name < 16) {
    // The key is the '<' and the name as they stand on the page, upper-
    // cased, and '>', zero past it: the sixteen bytes read above. Most keys
    // fit the first word; their lookup is made apart, knowing the second
    // is 0.
    // Signed compares: one instruction each where unsigned ones take
    // three; the bytes from 0x80 on, negative, are no letters either way.
    constexpr SignedBytes16 kIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const auto length = static_cast<signed char>(name);
    const auto signedHead = reinterpret_cast<SignedBytes16>(head);
    const Bytes16 lower = reinterpret_cast<Bytes16>((signedHead >= 'a') & (signedHead <= 'z'));
    const Bytes16 upper = head ^ (lower & 0x20);
    const Bytes16 keyBytes = (upper & reinterpret_cast<Bytes16>(kIndex < length)) |
                             (reinterpret_cast<Bytes16>(kIndex == length) & '>');
    std::uint64_t words[2];
    std::memcpy(words, &keyBytes, sizeof words);
    s.tagKey.assign16(words, name + 1);
    KeyWords key;
    key.lo = storedWord(words[0]);
    if (name < 8) {
      info = tagInfo(key);
    } else {
      key.hi = storedWord(words[1]);
      info = tagInfo(key);
    }
  } else {
    s.tagKey.resize(0);
    appendRun(s.tagKey, ahead - 1, std::min(name, kMaxTagKey), true);
    s.tagKey.push_back('>');
    info = tagInfo(s.tagKey);
  }
  s.capturingName = 0;
  if (s.copiesTags) {
    // Without the ALT options a value here only keeps or loses its quotes,
    // as the value's end would decide: it loses them when it is quoted, not
    // empty and plain (a space or '>' follows it here). So the tag is never
    // longer than on the page, and is written with one check of room, as
    // the pieces between the quotes that go, in wide copies that may run
    // past each piece into the room's slack.
    const auto length = static_cast<std::size_t>(close + 2 - ahead);
    char* to = line.room(length + kCopySlack);
    const unsigned char* from = ahead - 1;
    for (std::size_t i = 0; i < tag.attributes; ++i) {
      const PlainAttribute& attribute = tag.attribute[i];
      const unsigned char* const value = attribute.nameEnd;
      if (attribute.plain && attribute.valueEnd - value > 3) {
        // value[0] is the '=', value[1] the opening quote.
        to = copyPiece(to, from, static_cast<std::size_t>(value + 1 - from));
        to = copyPiece(to, value + 2, static_cast<std::size_t>(attribute.valueEnd - 1 - (value + 2)));
        from = attribute.valueEnd;
      }
    }
    to = copyPiece(to, from, static_cast<std::size_t>(close + 1 - from));
    line.setEnd(to);
  } else {
    const bool capitalize = s.options.capitalizeTags;
    appendRun(line, ahead - 1, name, capitalize);
    for (std::size_t i = 0; i < tag.attributes; ++i) {
      const PlainAttribute& attribute = tag.attribute[i];
      appendRun(line, p, static_cast<std::size_t>(attribute.nameEnd - p), capitalize);
      p = attribute.nameEnd;
      s.lastOut = p[-1];
      if (attribute.valueEnd == nullptr) continue;
      s.cur = '=';
      s.next = p[1];
      startAttributeValue(s);
      if (s.attrQuoted && !attribute.plain) s.attrPlain = 0;
      const unsigned char* const value = p;
      p = attribute.valueEnd;
      s.lastOut = s.cur = p[-1];
      s.next = *p;
      endValueAt(s, {reinterpret_cast<const char*>(value), static_cast<std::size_t>(p - value)},
                 line);
    }
    line.push_back('>');
  }
  s.cur = '>';
  s.next = close[1];
  s.lastOut = '>';
  // Under x most start tags hold nothing to leave out, which start_tags.cpp
  // tells from the parts found here; they are settled as they stand.
  const bool mayReduce = !s.reduceTags || ahead[0] == '/' || plainStartTagMayChange(s.options, tag, info);
  const bool acted = settleTagInLine(s, info, start, mayReduce);
  s.prev3 = close[-2];
  s.prev2 = close[-1];
  s.prev1 = '>';
  s.cur = close[1];
  const auto taken = static_cast<std::size_t>(close + 2 - ahead);
  s.position += taken;
  return {taken, acted};
}

// Moves the pass on by the byte just taken: it becomes the one before, and
// the next byte the current one.
[[gnu::always_inline]] inline void moveOn(OptimizerState& s, const unsigned char*& ahead) {
  s.prev3 = s.prev2;
  s.prev2 = s.prev1;
  s.prev1 = s.cur;
  s.cur = *ahead++;
  ++s.position;
}

/// Where takeText stopped, and whether the pass left plain text there
/// (the caller goes on) or met a step that no run takes (it stops).
struct TextEnd {
  const unsigned char* ahead;
  bool stuck;
};

/// takeRun's loop while the pass stands in plain text (inPlainText): the
/// same steps in the same order, without asking at each one where the
/// pass stands, since only a tag can change that. `kRefs` says whether x
/// is on: then a '&' may begin a reference, which the pass decides.
template <bool kRefs>
TextEnd takeText(OptimizerState& s, const unsigned char* ahead, const unsigned char* end) {
  for (;;) {
    if (ahead >= end || *ahead == 0) return {ahead, true};
    if (kRefs && s.cur == '&') return {ahead, true};
    s.next = *ahead;
    if (s.cur == '<') {
      const TakenTag tag = takeTag(s, ahead, end);
      if (tag.taken != 0) {
        ahead += tag.taken;
        if (tag.acted && !stillPlainAfterTag(s)) return {ahead, false};
        continue;
      }
    } else if (s.cur == '\r' && s.next != '\n') {
      s.cur = '\n';  // a carriage return alone ends a line
    }
    if (takeBoundary<true>(s)) {
      if (s.writeFailed) return {ahead, true};
      moveOn(s, ahead);
      continue;
    }
    const std::size_t taken = takeOneRun<true, kRefs>(s, ahead, end);
    if (taken == 0) return {ahead, true};
    ahead += taken;
    // A '<' that opens a tag the one-scan step left begins its name here.
    if (s.inTag) return {ahead, false};
  }
}

/// The loop of pre-formatted text, as takeText is plain text's: runs of
/// kept bytes and plain tags back to back, while the pass stands there
/// (inPlainPre). Under x a '&' is left to the pass.
TextEnd takePre(OptimizerState& s, const unsigned char* ahead, const unsigned char* end) {
  for (;;) {
    if (ahead >= end || *ahead == 0) return {ahead, true};
    if (s.cur == '&' && s.options.decodeCharRefs) return {ahead, true};
    s.next = *ahead;
    if (s.cur == '<') {
      const std::size_t taken = takeTag(s, ahead, end).taken;
      if (taken != 0) {
        ahead += taken;
        if (!stillPreAfterTag(s)) return {ahead, false};
        continue;
      }
    } else if (s.cur == '\r') {
      if (s.next == '\n') {
        // Dropped, as everywhere.
        moveOn(s, ahead);
        continue;
      }
      s.cur = '\n';  // a carriage return alone ends a line
    }
    const std::size_t taken = takeOneRun<false, false, true>(s, ahead, end);
    if (taken == 0) return {ahead, true};
    ahead += taken;
    if (s.inTag) return {ahead, false};
  }
}

}  // namespace

std::size_t takeRun(OptimizerState& s, const unsigned char* ahead, const unsigned char* end) {
  const unsigned char* const start = ahead;
  for (;;) {
    if (inPlainText(s)) {
      const TextEnd text = s.options.decodeCharRefs ? takeText<true>(s, ahead, end)
                                                    : takeText<false>(s, ahead, end);
      ahead = text.ahead;
      if (text.stuck) break;
    } else if (inPlainPre(s)) {
      const TextEnd pre = takePre(s, ahead, end);
      ahead = pre.ahead;
      if (pre.stuck) break;
    }
    if (ahead >= end || *ahead == 0) break;
    // Under x a '&' may begin a reference, which the pass decides.
    if (s.cur == '&' && s.options.decodeCharRefs) break;
    // No step taken here looks past `next`: lookAhead is left as it is.
    s.next = *ahead;
    if (s.styleSheet) {
      // A STYLE element's CSS, up to its end tag, which the steps take.
      if (s.cur == '\r' && s.next != '\n') s.cur = '\n';
      const std::size_t taken = takeStyleSheet(s, ahead, end);
      if (taken == 0) break;
      ahead += taken;
      continue;
    }
    if (s.cur == '<') {
      if ((s.inTag | s.inScript | s.inComment | s.capturingName | s.attrQuote) == 0 &&
          s.rawText.empty()) {
        const std::size_t taken = takeTag(s, ahead, end).taken;
        if (taken != 0) {
          ahead += taken;
          continue;
        }
      }
    } else if (s.cur == '\r' && s.next != '\n') {
      s.cur = '\n';  // a carriage return alone ends a line
    }
    // An optional tag waits for the next token: the steps decide it.
    if (s.waitingClose == kWaitsOptional && !s.inTag && !s.inComment) break;
    if (takeBoundary<false>(s)) {
      if (s.writeFailed) break;
      moveOn(s, ahead);
      continue;
    }
    const std::size_t taken = takeOneRun<false>(s, ahead, end);
    if (taken == 0) break;
    ahead += taken;
  }
  return static_cast<std::size_t>(ahead - start);
}

}  // namespace vokra
