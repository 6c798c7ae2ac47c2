// Character references: reading them as a browser does, at every point where
// the bytes in view may end; whether each may be written as its character;
// and telling UTF-8 pages from their first bytes, fed in any pieces.
#include "optimizer/char_refs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace vokra {
namespace {

/// `bytes` on the heap, exactly as many as there are, so that the sanitizer
/// build catches a read past them.
std::unique_ptr<char[]> exactCopy(std::string_view bytes) {
  // An empty view still gives a valid pointer to an array of no elements, so even a read of its
  // first byte lies outside the allocation and is caught.
  auto copy = std::make_unique<char[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), copy.get());
  return copy;
}

// The copy lives until the return, so the reader works on a buffer that stops exactly at the last
// byte given. With `ended` true the input is over there, while false means more bytes may come,
// and that is what allows an answer of NeedMore.
CharRef read(std::string_view bytes, bool ended, bool inAttribute) {
  const auto copy = exactCopy(bytes);
  return readCharRef(copy.get(), bytes.size(), ended, inAttribute);
}

// `length` counts the bytes the reference takes up, the '&' included and the ';' where it has one.
// `second` is 0 for a reference to one character. A row that expects no reference has its last
// three fields at 0, and the table test does not compare them.
struct ReadCase {
  std::string_view name, input;
  bool inAttribute;
  RefStatus status;
  int length;
  char32_t first, second;
};

constexpr RefStatus kRef = RefStatus::Reference;
constexpr RefStatus kNot = RefStatus::NotReference;

// The name is matched greedily but may fall back to a shorter legacy one: "&notit;" gives length
// 4, the "&not", and "it;" stays behind as text. The huge number has twenty digits, more than 64
// bits can hold, so a sum that wrapped round could land on an ordinary character; the row demands
// U+FFFD and all 23 bytes consumed.
constexpr ReadCase kReadCases[] = {
    // Named references, with and without ';'.
    {"amp", "&amp;", false, kRef, 5, '&', 0},
    {"legacy without semicolon", "&amp", false, kRef, 4, '&', 0},
    {"legacy before a letter", "&ampx", false, kRef, 4, '&', 0},
    {"longest name that matches", "&notin;", false, kRef, 7, 0x2209, 0},
    {"legacy prefix of a longer name", "&notit;", false, kRef, 4, 0xAC, 0},
    {"name not legacy needs its semicolon", "&apos", false, kNot, 0, 0, 0},
    {"two characters", "&NotEqualTilde;", false, kRef, 15, 0x2242, 0x338},
    {"longest name of all", "&CounterClockwiseContourIntegral;", false, kRef, 33, 0x2233, 0},
    {"letter case counts", "&AMP;", false, kRef, 5, '&', 0},
    {"unknown name", "&xyz;", false, kNot, 0, 0, 0},
    {"nothing after", "&", false, kNot, 0, 0, 0},
    {"blank after", "& b", false, kNot, 0, 0, 0},
    {"semicolon after", "&;", false, kNot, 0, 0, 0},
    // In a value a legacy name before '=' or a letter or digit is text.
    {"value: legacy before a letter", "&ampx", true, kNot, 0, 0, 0},
    {"value: legacy before a digit", "&copy2", true, kNot, 0, 0, 0},
    {"value: legacy before '='", "&copy=", true, kNot, 0, 0, 0},
    {"value: legacy before '-'", "&copy-", true, kRef, 5, 0xA9, 0},
    {"value: legacy at the end", "&copy", true, kRef, 5, 0xA9, 0},
    {"value: with semicolon before a letter", "&copy;x", true, kRef, 6, 0xA9, 0},
    // Numeric references.
    {"decimal", "&#65;", false, kRef, 5, 'A', 0},
    {"decimal without semicolon", "&#65x", false, kRef, 4, 'A', 0},
    {"hexadecimal", "&#x41;", false, kRef, 6, 'A', 0},
    {"hexadecimal capital X", "&#X4a", false, kRef, 5, 'J', 0},
    {"leading zeros", "&#00065;", false, kRef, 8, 'A', 0},
    {"no digits", "&#;", false, kNot, 0, 0, 0},
    {"no hexadecimal digits", "&#xg;", false, kNot, 0, 0, 0},
    {"zero", "&#0;", false, kRef, 4, 0xFFFD, 0},
    {"windows-1252 range", "&#128;", false, kRef, 6, 0x20AC, 0},
    {"windows-1252 hole", "&#x81;", false, kRef, 6, 0x81, 0},
    {"last of that range", "&#x9F;", false, kRef, 6, 0x178, 0},
    {"surrogate", "&#xD800;", false, kRef, 8, 0xFFFD, 0},
    {"past the last character", "&#x110000;", false, kRef, 10, 0xFFFD, 0},
    {"huge number", "&#99999999999999999999;", false, kRef, 23, 0xFFFD, 0},
    {"last character", "&#x10FFFF;", false, kRef, 10, 0x10FFFF, 0},
    {"longer than the span", "&#00000000000000000000000000000000065;", false,
     RefStatus::TooLong, 0, 0, 0},
};

// Each input is the whole page here, `ended` being true, so a legacy name at the very end is
// settled at once and does not wait for a longer one.
TEST(ReadCharRef, ReadsAsTheTokenizerDoes) {
  for (const ReadCase& row : kReadCases) {
    SCOPED_TRACE(row.name);
    const CharRef ref = read(row.input, true, row.inAttribute);
    EXPECT_EQ(ref.status, row.status);
    // Leaving here also protects the index below, since a row without a reference has length 0 and
    // `length - 1` would fall before the input.
    if (row.status != kRef) continue;
    EXPECT_EQ(ref.length, row.length);
    EXPECT_EQ(ref.first, row.first);
    EXPECT_EQ(ref.second, row.second);
    // The flag is checked against the last byte consumed, not the last byte of the input:
    // "&notit;" ends in ';', but its reference stops at the 't', so `semicolon` must be false.
    EXPECT_EQ(ref.semicolon, row.input[row.length - 1] == ';');
  }
}

// A pass sees the page a block at a time: with fewer bytes in view the
// answer is NeedMore or the same as with all of them, and with the span in
// view it is never NeedMore.
TEST(ReadCharRef, EveryShorterViewAgreesOrAsksForMore) {
  // The reader must not commit to an answer that later bytes could overturn, because a caller that
  // acted on it would treat a page differently depending on where its blocks happen to be cut.
  for (const ReadCase& row : kReadCases) {
    SCOPED_TRACE(row.name);
    // What follows the row's input, so that nothing there is the end.
    const std::string page = std::string(row.input) + " tail to fill the span ...............";
    // The tail starts with a blank, which cannot continue a name or a number and is not one of the
    // characters that turn a legacy name in a value into text. The rows therefore keep the answers
    // they have at the end of a page.
    const CharRef whole = read(page, false, row.inAttribute);
    EXPECT_NE(whole.status, RefStatus::NeedMore);
    // The overlong number is not held to its table status here, but its shorter views must still
    // agree with whatever the full view says.
    if (row.status != RefStatus::TooLong) {
      EXPECT_EQ(whole.status, row.status);
    }
    // The count starts at 0, so an empty view of an unfinished page is tried too. A page shorter
    // than `n` would do no harm, as `substr` cuts the count to what is there.
    for (std::size_t n = 0; n < kCharRefSpan; ++n) {
      SCOPED_TRACE(n);
      const CharRef part = read(std::string_view(page).substr(0, n), false, row.inAttribute);
      // Asking for more is accepted at any of these lengths. What is ruled out is a firm answer
      // that differs from the one for the full view.
      if (part.status == RefStatus::NeedMore) continue;
      EXPECT_EQ(part.status, whole.status);
      EXPECT_EQ(part.length, whole.length);
      EXPECT_EQ(part.first, whole.first);
    }
  }
}

TEST(ReadCharRef, AsksForMoreWhileALongerNameIsPossible) {
  // "am" is no name yet but can still grow into "amp", so neither answer can be given.
  EXPECT_EQ(read("&am", false, false).status, RefStatus::NeedMore);
  EXPECT_EQ(read("&amp", false, false).status, RefStatus::NeedMore);  // "&amp;" may follow
  // Another digit would change the number, as "&#65" may go on to "&#650", so digits alone do not
  // settle it while bytes are outstanding.
  EXPECT_EQ(read("&#65", false, false).status, RefStatus::NeedMore);
  EXPECT_EQ(read("&", false, false).status, RefStatus::NeedMore);
  // The same three bytes as in the first check, now at the end of the page: nothing can complete
  // the name, so the answer turns from NeedMore to no reference.
  EXPECT_EQ(read("&am", true, false).status, kNot);
}

/// The decision on `ref` after `tail`, before `follow`.
RefChoice choose(std::string_view ref, RefPlace place, std::string_view tail,
                 std::string_view follow, bool ended, bool utf8) {
  // The tail is built by pushing bytes rather than by setting its fields, so the decision sees the
  // state that real output would leave behind.
  OutputTail written;
  for (char c : tail) written.push(static_cast<unsigned char>(c));
  const bool inAttribute = place != RefPlace::Text;
  // The reference is read on its own as if the page ended after it. That way "&lt" without a
  // semicolon counts as complete, and what comes next reaches the decision through `follow` alone.
  const CharRef read = readCharRef(ref.data(), ref.size(), true, inAttribute);
  EXPECT_EQ(read.status, kRef) << ref;
  // The following bytes are copied to an exact buffer as well, so that looking ahead past them is
  // caught. The copy must outlive the call below, which is handed a bare pointer to it.
  const auto after = exactCopy(follow);
  return chooseCharRef(read, place, written, {after.get(), follow.size(), ended}, utf8);
}

// `tail` is output already written, while `follow` is page input not yet rewritten. A '<' in
// `tail` is thus a real one, whereas "&#98;" in `follow` may still become a 'b'. `ended` tells
// whether the input stops after `follow`.
struct ChoiceCase {
  std::string_view name, ref;
  RefPlace place;
  std::string_view tail, follow;
  bool ended, utf8;
  RefChoice expected;
};

constexpr RefPlace kText = RefPlace::Text;
constexpr RefPlace kDouble = RefPlace::DoubleQuoted;
constexpr RefPlace kSingle = RefPlace::SingleQuoted;
constexpr RefPlace kUnquoted = RefPlace::Unquoted;
constexpr RefChoice kKeep = RefChoice::Keep;
constexpr RefChoice kWrite = RefChoice::Write;
constexpr RefChoice kMore = RefChoice::NeedMore;

// The same bytes can give different answers by what may still come. After "&amp;" an "l" at the
// end is written, as "&l" is no reference, but with more to come the answer is NeedMore, since
// "lt" could follow. In a value "&amp;copyx" may become "&copyx", which is text there, but before
// a closing quote "&copy" would be read as a reference, so the "&amp;" stays. With "&nvlt;" the
// mark comes between the '<' and the letter, so no tag opens.
constexpr ChoiceCase kChoiceCases[] = {
    // '<' in text opens markup before a letter, '/', '!' or '?'.
    {"lt before a blank", "&lt;", kText, "a ", " b", false, false, kWrite},
    {"lt before a digit", "&lt;", kText, "", "3", false, false, kWrite},
    {"lt before a letter", "&lt;", kText, "", "b>", false, false, kKeep},
    {"lt before a slash", "&lt;", kText, "", "/b>", false, false, kKeep},
    {"lt before '!'", "&lt;", kText, "", "!--", false, false, kKeep},
    {"lt before '?'", "&lt;", kText, "", "?x", false, false, kKeep},
    {"lt before a reference", "&lt;", kText, "", "&#98;", false, false, kKeep},
    {"lt at the end", "&lt;", kText, "", "", true, false, kWrite},
    {"lt before bytes not yet seen", "&lt;", kText, "", "", false, false, kMore},
    {"legacy lt before a letter", "&lt", kText, "", "b", false, false, kKeep},
    {"lt in a value", "&lt;", kDouble, "", "b", false, false, kWrite},
    {"lt in an unquoted value", "&lt;", kUnquoted, "", "", true, false, kKeep},
    {"a letter after a written '<'", "&#98;", kText, "<", ">", false, false, kKeep},
    {"a digit after a written '<'", "&#49;", kText, "<", "", true, false, kWrite},
    {"a letter after '<' in a value", "&#98;", kDouble, "<", "", true, false, kWrite},
    {"gt", "&gt;", kText, "", "x", false, false, kWrite},
    {"gt before a blank", "&gt;", kText, "", " <b>", false, false, kKeep},
    {"gt before a line end", "&gt;", kText, "", "\nx", false, false, kKeep},
    {"gt at the end", "&gt;", kText, "", "", true, false, kWrite},
    {"gt before a blank in a value", "&gt;", kDouble, "", " x", false, false, kWrite},
    {"inside a declaration", "&#45;", kText, "<!", "- x -->", false, false, kKeep},
    {"after a declaration", "&#45;", kText, "<!x>", "", true, false, kWrite},
    // '&' where what follows could not continue it.
    {"amp before a blank", "&amp;", kText, "Tom ", " Jerry", false, false, kWrite},
    {"amp before a name", "&amp;", kText, "", "lt;", false, false, kKeep},
    {"amp before a legacy name", "&amp;", kText, "", "copy ", false, false, kKeep},
    {"amp before letters no name starts with", "&amp;", kText, "", "zz", false, false, kWrite},
    {"amp before '#'", "&amp;", kText, "", "#1", false, false, kKeep},
    {"amp before a reference", "&amp;", kText, "", "&amp;", false, false, kKeep},
    {"amp before a reference inside a name", "&amp;", kText, "", "no&#116;in;", false, false,
     kKeep},
    {"amp before a letter at the end", "&amp;", kText, "", "l", true, false, kWrite},
    {"amp before a letter not yet followed", "&amp;", kText, "", "l", false, false, kMore},
    {"amp in a value before a legacy name and '='", "&amp;", kDouble, "", "copy=1", false,
     false, kWrite},
    {"amp in a value before a legacy name and a letter", "&amp;", kDouble, "", "copyx", false,
     false, kWrite},
    {"amp in a value before a legacy name alone", "&amp;", kDouble, "", "copy\"", false, false,
     kKeep},
    {"amp in a value before a full name", "&amp;", kDouble, "", "copy;", false, false, kKeep},
    // Quotes and the characters an unquoted value cannot hold.
    {"quot in text", "&quot;", kText, "", "x", false, false, kWrite},
    {"quot in double quotes", "&quot;", kDouble, "", "x", false, false, kKeep},
    {"quot in single quotes", "&quot;", kSingle, "", "x", false, false, kWrite},
    {"apostrophe in single quotes", "&#39;", kSingle, "", "x", false, false, kKeep},
    {"apostrophe in double quotes", "&#39;", kDouble, "", "x", false, false, kWrite},
    {"quot unquoted", "&quot;", kUnquoted, "", "", true, false, kKeep},
    {"equals unquoted", "&#61;", kUnquoted, "", "", true, false, kKeep},
    {"backquote unquoted", "&#96;", kUnquoted, "", "", true, false, kKeep},
    {"gt unquoted", "&gt;", kUnquoted, "", "", true, false, kKeep},
    {"equals quoted", "&#61;", kDouble, "", "", true, false, kWrite},
    {"slash unquoted", "&#47;", kUnquoted, "", "", true, false, kWrite},
    // Blanks and controls stay where the pass would change them.
    {"space in text", "&#32;", kText, "", "x", false, false, kKeep},
    {"space in a quoted value", "&#32;", kDouble, "", "x", false, false, kWrite},
    {"space unquoted", "&#32;", kUnquoted, "", "x", false, false, kKeep},
    {"tab in a quoted value", "&#9;", kSingle, "", "x", false, false, kWrite},
    {"line feed in a quoted value", "&#10;", kDouble, "", "x", false, false, kKeep},
    {"carriage return", "&#13;", kText, "", "x", false, false, kKeep},
    {"control", "&#1;", kText, "", "x", false, false, kKeep},
    {"delete", "&#127;", kText, "", "x", false, false, kKeep},
    // After a written '&' and letters, what would make it a reference stays.
    {"letter after a written '&'", "&#97;", kText, "&", "mp;", false, false, kKeep},
    {"letter continuing a written name", "&#116;", kText, "&no", "in;", false, false, kKeep},
    {"semicolon after a written name", "&#59;", kText, "&lt", "", true, false, kKeep},
    {"digit continuing a written number", "&#51;", kText, "&#12", "", true, false, kKeep},
    {"hex digit continuing a written number", "&#97;", kText, "&#x1", "", true, false, kKeep},
    {"equals after a legacy name in a value", "&#61;", kDouble, "&copy", "", true, false, kKeep},
    {"letter after a blank ended the name", "&#116;", kText, "&no ", "", true, false, kWrite},
    // Characters beyond ASCII only on UTF-8 pages.
    {"e acute on a UTF-8 page", "&eacute;", kText, "", "x", false, true, kWrite},
    {"e acute elsewhere", "&eacute;", kText, "", "x", false, false, kKeep},
    {"no-break space", "&nbsp;", kText, "", " ", false, true, kWrite},
    {"byte-order mark", "&#xFEFF;", kText, "", "x", false, true, kKeep},
    {"noncharacter", "&#xFFFF;", kText, "", "x", false, true, kKeep},
    {"C1 control", "&#x81;", kText, "", "x", false, true, kKeep},
    {"replacement character", "&#0;", kText, "", "x", false, true, kWrite},
    {"astral", "&#x1F600;", kDouble, "", "x", false, true, kWrite},
    // Names with two characters.
    {"two letters", "&fjlig;", kText, "", "x", false, false, kWrite},
    {"two letters after a written '&'", "&fjlig;", kText, "&", "x", false, false, kKeep},
    {"lt and a mark, UTF-8", "&nvlt;", kText, "", "b", false, true, kWrite},
    {"lt and a mark elsewhere", "&nvlt;", kText, "", "b", false, false, kKeep},
    {"equals and a mark unquoted", "&bne;", kUnquoted, "", "", true, true, kKeep},
};

// The two errors differ in weight: a Keep where Write was possible costs a few bytes, but a Write
// where Keep was needed changes what the page says. The rows pin both directions.
TEST(ChooseCharRef, WritesACharacterOnlyWhereThePageReadsTheSame) {
  for (const ChoiceCase& row : kChoiceCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(choose(row.ref, row.place, row.tail, row.follow, row.ended, row.utf8),
              row.expected);
  }
}

// A run pushed at once leaves the tail as the bytes pushed one by one do.
TEST(OutputTail, TakesARunAsItsBytes) {
  // The starting texts leave the tail in different states, such as after a bare '&', inside a name
  // or just after "<!", and the runs hold bytes that would continue or break off each of them.
  for (std::string_view before : {"", "&", "&no", "<", "<!", "x"}) {
    for (std::string_view run : {"abc", "a b", "x&y", "!x", "a>b", "12", "#"}) {
      for (int hold : {-1, 0, 2, 5}) {
        SCOPED_TRACE(std::string(before) + "|" + std::string(run) + "|" + std::to_string(hold));
        OutputTail one, all;
        for (char c : before) one.push(static_cast<unsigned char>(c));
        // Set after the pushes so that they cannot alter it. The runs are one to three bytes long,
        // so 2 falls within or at the end of most of them and 5 lies beyond them all.
        one.hold = hold;
        // Copied before the run goes in, so that both tails start from the same state and a
        // difference below can come from the run alone.
        all = one;
        for (char c : run) one.push(static_cast<unsigned char>(c));
        all.push(run.data(), run.size());
        EXPECT_EQ(all.last, one.last);
        EXPECT_EQ(all.ampersandRun, one.ampersandRun);
        EXPECT_EQ(all.markup, one.markup);
        EXPECT_EQ(all.hold, one.hold);
      }
    }
  }
}

// The decision must look at the status first. A number too long to read has no character to write,
// so it is kept even in plain text on a UTF-8 page.
TEST(ChooseCharRef, KeepsWhatIsNoReference) {
  const CharRef tooLong = read("&#00000000000000000000000000000000065;", true, false);
  OutputTail tail;
  EXPECT_EQ(chooseCharRef(tooLong, kText, tail, {"x", 1, false}, true), kKeep);
}

TEST(WriteCharRef, EncodesUtf8AtEveryLengthBoundary) {
  struct Row {
    char32_t c;
    std::string_view bytes;
  };
  // The rows sit on both sides of the points where the encoding grows by a byte. U+07FF is the
  // last to fit two bytes, its eleven one bits giving DF BF, and U+0800 is the first to need
  // three, E0 A0 80.
  constexpr Row kRows[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xA0, "\xC2\xA0"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(static_cast<unsigned>(row.c));
    // Four bytes hold the longest UTF-8 sequence. No terminator is relied on, so the result is
    // compared by the returned count.
    char out[4];
    const std::size_t n = encodeUtf8(row.c, out);
    EXPECT_EQ(std::string_view(out, n), row.bytes);
  }
  // Room for two characters of four bytes each, the most a reference can stand for. Here U+2242
  // takes three bytes and U+0338 two, so five are written.
  char out[8];
  const CharRef pair = read("&NotEqualTilde;", true, false);
  EXPECT_EQ(std::string_view(out, writeCharRef(pair, out)), "\xE2\x89\x82\xCC\xB8");
}

// Rewrites `in` as the pass would with these functions: every reference
// that may be written as its characters is, the others are copied.
std::string rewrite(std::string_view in, RefPlace place, bool utf8) {
  std::string out;
  OutputTail tail;
  // Output and tail change together in this one place. If a byte went into one without the other,
  // later decisions would rest on text that is not what was written.
  auto push = [&out, &tail](char c) {
    out.push_back(c);
    tail.push(static_cast<unsigned char>(c));
  };
  for (std::size_t i = 0; i < in.size();) {
    // This runs at every position, but the result is used only where the byte is '&'. The whole
    // rest of the page is in view and marked as ended.
    const CharRef ref = readCharRef(in.data() + i, in.size() - i, true, place != kText);
    if (in[i] == '&' && ref.status == kRef) {
      // The follow is the page's own bytes after the reference, not yet rewritten, so the decision
      // has to allow for references there that may themselves turn into characters.
      const RefFollow follow{in.data() + i + ref.length, in.size() - i - ref.length, true};
      const RefChoice choice = chooseCharRef(ref, place, tail, follow, utf8);
      // With the end of the input in view there is nothing to wait for, so a request for more
      // would be an error, and a caller at the end of a page could not satisfy it.
      EXPECT_NE(choice, kMore);
      if (choice == kWrite) {
        char bytes[8];
        const std::size_t n = writeCharRef(ref, bytes);
        for (std::size_t k = 0; k < n; ++k) push(bytes[k]);
      } else {
        // A kept reference is copied whole and stepped over. For "&amp;lt;" the five bytes of
        // "&amp;" go out unchanged, and "lt;" then follows as ordinary text, byte by byte.
        for (std::size_t k = 0; k < ref.length; ++k) push(in[i + k]);
      }
      i += ref.length;
      continue;
    }
    push(in[i++]);
  }
  return out;
}

// What a browser reads in `s`: the characters, references read, and a mark
// (past the last character) where markup would open.
std::u32string readBack(std::string_view s, bool inAttribute) {
  // No character can collide with this mark, since a numeric reference to 0x110000 or above reads
  // as U+FFFD.
  constexpr char32_t kMarkup = 0x110000;
  std::u32string read;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '&') {
      const CharRef ref = readCharRef(s.data() + i, s.size() - i, true, inAttribute);
      if (ref.status == kRef) {
        // A '<' that comes from a reference is added here and skips the markup test below, just as
        // a browser takes it for text. This is what sets "&lt;b" apart from "<b" in the result.
        read.push_back(ref.first);
        if (ref.second != 0) read.push_back(ref.second);
        i += ref.length;
        continue;
      }
    }
    if (!inAttribute && c == '<' && i + 1 < s.size()) {
      const auto n = static_cast<unsigned char>(s[i + 1]);
      // Setting bit 0x20 folds capitals onto small letters, 'B' (0x42) becoming 'b' (0x62), and
      // brings no other byte into the range from 'a' to 'z'.
      if (((n | 0x20) >= 'a' && (n | 0x20) <= 'z') || n == '/' || n == '!' || n == '?') {
        // The mark goes in ahead of the '<', which is still added below, so both the place and the
        // number of openings show up in a comparison.
        read.push_back(kMarkup);
      }
    }
    // UTF-8, as the rewrite writes it.
    std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and
    // 0x07 for four. For C3 A9 this gives 3, and the loop makes it (3 << 6) | 0x29, which is 0xE9.
    // The loop expects every sequence to be complete.
    char32_t point = length == 1 ? c : c & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
      point = (point << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    read.push_back(point);
    i += length;
  }
  return read;
}

// Random text and values made of pieces that meet at the places where the
// rules matter. The rewritten page must read as the page did, hold no
// markup the page did not, and hold in a value nothing that ends it.
TEST(ChooseCharRef, RewrittenPagesReadTheSame) {
  // The pieces include unfinished references such as "&#12" and "&not" and bare fragments such as
  // "in" and ";", so that a join can form a reference that neither side holds. All of them are
  // ASCII, which the check for pages not in UTF-8 depends on.
  constexpr std::string_view kPieces[] = {
      "&",      "&amp;",  "&amp",   "&lt;",   "&lt",    "&gt;",     "&#38;",  "&#60;",
      "&#x26;", "&#35;",  "&#59;",  "&#61;",  "&#34;",  "&#39;",    "&#96;",  "&#116;",
      "&#49;",  "&#x41;", "&#12",   "&#x3",   "&quot;", "&eacute;", "&not",   "&notin;",
      "&nbsp;", "&#32;",  "&#47;",  "&#33;",  "&fjlig;", "amp",     "lt",     "not",
      "in",     "copy",   "x",      "b",      "3",      "#",        ";",      "=",
      " ",      "<",      "<3",     "\"",     "'",      "`",        ">",      "-",
      "/",      "!",      "?",      "&#60",   "&#x3C;", "&#62;",    "&AMP;",  "&#120;",
  };
  // The fixed seed makes a failing round come up again on the next run with the same library.
  std::mt19937 random(24);
  // Both bounds are inclusive, hence the 1 taken off the size.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> count(1, 8);
  for (int round = 0; round < 20000; ++round) {
    std::string page;
    for (int n = count(random); n > 0; --n) page += kPieces[pick(random)];
    for (RefPlace place : {kText, kDouble, kSingle, kUnquoted}) {
      const bool inAttribute = place != kText;
      const std::u32string before = readBack(page, inAttribute);
      // Pages that open markup are left out, as plain text rules do not describe what follows a
      // tag. This can happen for text only, because `readBack` sets no mark in a value. Since
      // `before` then holds no mark, the equality below also proves that the rewrite opened no
      // markup.
      if (std::find(before.begin(), before.end(), char32_t{0x110000}) != before.end()) continue;
      for (bool utf8 : {false, true}) {
        const std::string after = rewrite(page, place, utf8);
        SCOPED_TRACE(page + " -> " + after);
        EXPECT_EQ(readBack(after, inAttribute), before);
        EXPECT_EQ(rewrite(after, place, utf8), after);  // nothing left to change
        if (!utf8) {
          EXPECT_TRUE(std::all_of(after.begin(), after.end(),
                                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
        }
        // What the rewrite added cannot end the value.
        const std::string_view ends = place == kDouble   ? "\""
                                      : place == kSingle ? "'"
                                      : place == kUnquoted ? " \t\"'=<>`"
                                                           : "";
        for (char c : ends) {
          // Counts are compared rather than absence demanded, because the pieces themselves put
          // raw quotes and blanks into the page. In double quotes, "&#34;" followed by a raw quote
          // must come out with one raw quote, not two. For text the list is empty and nothing is
          // checked.
          EXPECT_EQ(std::count(after.begin(), after.end(), c),
                    std::count(page.begin(), page.end(), c));
        }
      }
    }
  }
}

struct SniffCase {
  std::string_view name, page;
  PageEncoding expected;
};

constexpr PageEncoding kUtf8 = PageEncoding::Utf8;
constexpr PageEncoding kOther = PageEncoding::Other;

// A declaration settles the matter only once its tag is closed, and the first that names an
// encoding wins, even when a later one says UTF-8. An empty label names none, so the search goes
// on. Lookalikes in comments, in other tags' values and in longer tag names must not count.
constexpr SniffCase kSniffCases[] = {
    {"empty page", "", kOther},
    {"byte-order mark", "\xEF\xBB\xBF<p>x", kUtf8},
    {"byte-order mark alone", "\xEF\xBB\xBF", kUtf8},
    {"start of a byte-order mark", "\xEF\xBB", kOther},
    {"UTF-16 byte-order mark", "\xFF\xFE<\0m\0", kOther},
    {"no declaration", "<html><head><title>x</title></head>", kOther},
    {"meta charset", "<meta charset=utf-8>", kUtf8},
    {"meta charset, capitals and quotes", "<META CHARSET=\"UTF-8\">", kUtf8},
    {"meta charset, blanks in the label", "<meta charset=' utf8 '>", kUtf8},
    {"meta charset after a slash", "<meta/charset=utf-8>", kUtf8},
    {"meta charset after other tags", "<!DOCTYPE html><html><title>T</title><meta charset=utf-8>",
     kUtf8},
    {"other label", "<meta charset=koi8-r>", kOther},
    {"empty label goes on looking", "<meta charset=\"\"><meta charset=utf-8>", kUtf8},
    {"first declaration counts", "<meta charset=iso-8859-1><meta charset=utf-8>", kOther},
    {"content type", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">",
     kUtf8},
    {"content type, content first",
     "<meta content='text/html;charset=\"utf-8\"' http-equiv=content-type>", kUtf8},
    {"content without http-equiv", "<meta name=x content=\"text/html; charset=utf-8\">", kOther},
    {"content naming no charset", "<meta http-equiv=content-type content=text/html>", kOther},
    {"charset word without '='", "<meta http-equiv=content-type content=\"charset; charset=utf-8\">",
     kUtf8},
    {"inside a comment", "<!-- <meta charset=utf-8> --><p>", kOther},
    {"comment closed by its own dashes", "<!--><meta charset=utf-8>", kUtf8},
    {"inside another tag's value", "<p title='<meta charset=utf-8>'>", kOther},
    {"metadata is no meta", "<metadata charset=utf-8>", kOther},
    {"repeated attribute counts once", "<meta charset=koi8-r charset=utf-8>", kOther},
    {"unclosed tag", "<meta charset=utf-8", kOther},
};

/// The verdict for `page` fed in pieces of at most `piece` bytes.
PageEncoding sniff(std::string_view page, std::size_t piece) {
  EncodingSniffer sniffer;
  PageEncoding early = PageEncoding::Unknown;
  // `piece` must not be 0, or the loop would make no progress. For an empty page the body does not
  // run, and the verdict comes from `finish` alone.
  for (std::size_t i = 0; i < page.size(); i += piece) {
    // The last piece may be shorter than the others. Feeding goes on after a verdict, which is how
    // the check below can see one being changed.
    const PageEncoding now = sniffer.feed(page.data() + i, std::min(piece, page.size() - i));
    // A verdict once given stands.
    if (early != PageEncoding::Unknown) {
      EXPECT_EQ(now, early);
    }
    early = now;
  }
  return sniffer.finish();
}

TEST(EncodingSniffer, FindsUtf8PagesFedInAnyPieces) {
  for (const SniffCase& row : kSniffCases) {
    SCOPED_TRACE(row.name);
    // Pieces of one byte cut through every tag name, attribute and byte-order mark, so the sniffer
    // has to carry its state between calls. 4096 is longer than any page in the table and feeds
    // each in one go.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(sniff(row.page, piece), row.expected);
    }
  }
}

TEST(EncodingSniffer, LooksAtTheFirst1024BytesOnly) {
  const std::string meta = "<meta charset=utf-8>";
  // The tag is 20 bytes long, so with 1004 before it the '>' is byte 1024 and still counts. With
  // 1005 it is byte 1025, and the declaration is out of reach by one.
  for (std::size_t pad : {std::size_t{0}, std::size_t{1000}, std::size_t{1004},
                          std::size_t{1005}, std::size_t{2000}}) {
    SCOPED_TRACE(pad);
    const std::string page = std::string(pad, 'x') + meta + "<p>";
    EXPECT_EQ(sniff(page, 1), pad + meta.size() <= 1024 ? kUtf8 : kOther);
    // Fed all at once, the page must give the same verdict as byte by byte: the limit applies to
    // the bytes of the page in total, not to each call.
    EXPECT_EQ(sniff(page, 100000), pad + meta.size() <= 1024 ? kUtf8 : kOther);
  }
  // A verdict is there once the 1,024 bytes are in, before the page ends.
  EncodingSniffer sniffer;
  const std::string head(2000, 'x');
  EXPECT_EQ(sniffer.feed(head.data(), head.size()), kOther);
  // Without the reset the verdict for the first page would stand, and its 2,000 bytes would
  // already have used up the limit.
  sniffer.reset();
  // The 20 bytes of the closed tag are enough for `feed` to answer by itself, so a caller need not
  // wait for 1,024 bytes or for `finish`.
  EXPECT_EQ(sniffer.feed(meta.data(), meta.size()), kUtf8);
}

TEST(EncodingSniffer, KnowsTheLabelsOfUtf8) {
  // Letter case and blanks around the label make no difference, but the rest has to match in full.
  for (std::string_view label : {"utf-8", "UTF8", " utf-8\t", "unicode-1-1-utf-8", "unicode11utf8",
                                 "unicode20utf8", "x-unicode20utf8"}) {
    EXPECT_TRUE(isUtf8Label(label)) << label;
  }
  // Near misses show that neither a prefix nor a similar spelling is enough: "utf-8;" and "utf-88"
  // both begin with a valid label and are refused.
  for (std::string_view label : {"", "utf-16", "utf_8", "utf-8;", "iso-8859-1", "utf-88"}) {
    EXPECT_FALSE(isUtf8Label(label)) << label;
  }
}

}  // namespace
}  // namespace vokra
