// Character references in text and attribute values, written as their
// characters where the page then reads the same (under x).
//
// A reference is decided at its '&', with the bytes after it in view (the
// pass keeps enough of them), by what the output before it ends with (an
// OutputTail per place, fed every byte written there) and where it stands.
// A reference written as its characters hands them to the steps as if the
// page had held them, so every later rule (blanks, line joints, quotes of
// the value) sees what the next pass will see; the rest of the reference is
// skipped. Nothing is decoded in SVG, MathML, NOSCRIPT, after PLAINTEXT, in
// pre-formatted text, scripts, comments, includes, the elements whose
// content is text (but TITLE, whose references a browser reads, and which
// the text rules cover), META tags (their values name the page's
// encoding, which the first bytes must tell as they did), nor in ALT values
// that s or a rewrite.
#include <cstring>
#include <string_view>

#include "optimizer/stages.h"

namespace vokra {
namespace {

constexpr bool isLetter(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

/// The value that is open belongs to an attribute named ALT.
bool inAltValue(const ByteBuffer& t) {
  const std::size_t n = t.size();
  return n >= 4 && t[n - 4] == ' ' && toUpper(static_cast<unsigned char>(t[n - 3])) == 'A' &&
         toUpper(static_cast<unsigned char>(t[n - 2])) == 'L' &&
         toUpper(static_cast<unsigned char>(t[n - 1])) == 'T';
}

/// Where the '&' at `cur` stands; false where references stay as written.
/// A comment that ends at this very byte is ended here.
bool placeOf(OptimizerState& s, RefPlace& place) {
  if ((s.svgDepth | s.mathDepth | s.inNoscript | s.afterPlaintext | s.preformatted |
       s.inScript) != 0) {
    return false;
  }
  if (s.inComment) {
    testCommentEnd(s);
    if (s.inComment) return false;
  }
  if (!s.inTag) {
    if (s.refsPaused || (!s.rawText.empty() && s.rawText != "TITLE")) return false;
    place = RefPlace::Text;
    return true;
  }
  // Only in a start tag's values: "<?", "<!" and "</" followed by no
  // letter open comments, whose text no reference is read in, and a value
  // that begins within the name is part of that name.
  if (s.attrQuote == 0 || s.capturingName || s.ssiTag || s.tagText.size() < 2 ||
      !isLetter(static_cast<unsigned char>(s.tagText[1])) ||
      std::string_view(s.tagKey) == "<META>") {
    return false;
  }
  // An '=' right after a value, a blank or a '/' begins a name, not a
  // value ("a=\"x\"=&amp;"): the name the value belongs to must stand
  // right before it. (A value that kept its quotes ends with one.)
  const int beforeValue = static_cast<unsigned char>(s.tagText.back());
  if (beforeValue == ' ' || beforeValue == '"' || beforeValue == '\'' || beforeValue == '/') {
    return false;
  }
  // s and a squeeze or drop an ALT value by its characters.
  if ((s.options.squeezeAltSpaces || s.options.dropAlt) && inAltValue(s.tagText)) return false;
  place = s.attrQuote == '"'    ? RefPlace::DoubleQuoted
          : s.attrQuote == '\'' ? RefPlace::SingleQuoted
                                : RefPlace::Unquoted;
  return true;
}

/// The first text of a line follows the line before across the joint,
/// which puts a space between the two where text meets text: noted once,
/// before that text, and before the choice of a reference that begins it.
void noteLineJoint(OptimizerState& s) {
  if (s.lineBuf.empty() && !s.lineJointNoted && s.prevLineLast != 0 &&
      (s.prevLineLast != '>' || s.prevInlineRun)) {
    s.textTail.push(' ');
    s.lineJointNoted = 1;
  }
}

/// True when the comment that opens at `p` (a "<!--" that is no include)
/// goes under c; `end` gets the byte after its "-->", or null when that
/// is not in view.
bool removedComment(const OptimizerState& s, std::string_view view, std::size_t p,
                    std::size_t& end) {
  if (!s.options.smartComments || view.compare(p, 4, "<!--") != 0 ||
      (p + 4 < view.size() && view[p + 4] == '#')) {
    return false;
  }
  // The dashes of "<!--" count towards its "-->".
  const std::size_t close = view.find("-->", p + 2);
  end = close == std::string_view::npos ? std::string_view::npos : close + 3;
  return true;
}

/// Puts in `follow` the bytes after a reference as the output will have
/// them, where they differ from the page's: a NUL byte is never written
/// (in text it ends the line, whose joint is a space or nothing before a
/// tag; in a value the value goes on after it), and in text a comment that
/// c removes is not there. `copied` holds them then; `cutShort` is set
/// when such a comment right after the reference ends out of view, so
/// that what follows it is not known. Returns true when it copied.
bool followsAsWritten(const OptimizerState& s, RefPlace place, RefFollow& follow,
                      char (&copied)[kRefLookAhead], bool& cutShort) {
  const std::string_view view(follow.bytes, follow.available);
  const bool text = place == RefPlace::Text;
  const bool comments = text && s.options.smartComments && view.find("<!--") != view.npos;
  if (!comments && view.find('\0') == view.npos) return false;
  std::size_t n = 0;
  for (std::size_t i = 0; i < view.size() && n < sizeof copied;) {
    std::size_t end = 0;
    if (comments && view[i] == '<' && removedComment(s, view, i, end)) {
      if (end == view.npos) {
        // A comment never closed runs to the end of the page. One that
        // closes out of view hides what follows it: right after the
        // reference that is what decides it; later, the bytes before it
        // are all the choice is given.
        cutShort = !follow.inputEnded && n == 0;
        break;
      }
      i = end;
      continue;
    }
    const char c = view[i++];
    if (c != 0) {
      copied[n++] = c;
    } else if (text) {
      copied[n++] = ' ';
    }
  }
  follow.bytes = copied;
  follow.available = n;
  return true;
}

}  // namespace

std::size_t takeCharRef(OptimizerState& s, const unsigned char* at, const unsigned char* end,
                        bool inputEnded, char* out, std::size_t& length) {
  RefPlace place = RefPlace::Text;
  if (!placeOf(s, place)) return 0;
  const char* bytes = reinterpret_cast<const char*>(at);
  // Only as many bytes as are always in view until the input ends, so that
  // where a read block ends changes nothing.
  auto available = static_cast<std::size_t>(end - at);
  if (available > 2 + kRefLookAhead) {
    available = 2 + kRefLookAhead;
    inputEnded = false;
  }
  const CharRef ref = readCharRef(bytes, available, inputEnded, place != RefPlace::Text);
  if (ref.status != RefStatus::Reference) return 0;
  RefFollow follow{bytes + ref.length, available - ref.length, inputEnded};
  char copied[kRefLookAhead];
  bool cutShort = false;
  if (followsAsWritten(s, place, follow, copied, cutShort) && cutShort) return 0;
  if (place == RefPlace::Text && follow.inputEnded) {
    // Blanks that end the page after a line break are not written: nothing
    // follows the reference then.
    const std::string_view rest(follow.bytes, follow.available);
    if (rest.find_first_not_of(" \t\n\r") == rest.npos && rest.find_first_of("\n\r") != rest.npos) {
      follow.available = 0;
    }
  }
  if (place == RefPlace::Text) noteLineJoint(s);
  OutputTail& tail = place == RefPlace::Text ? s.textTail : s.valueTail;
  if (chooseCharRef(ref, place, tail, follow, s.pageUtf8 != 0) != RefChoice::Write) return 0;
  const std::size_t n = writeCharRef(ref, out);
  const int last = static_cast<unsigned char>(out[n - 1]);
  if (place == RefPlace::Text && last == '>') {
    // A '>' stays before a blank (the pass could take it for a tag's end
    // and let the blank go); before a tag, too, as the next pass sees it
    // where a line break stood between the two.
    std::size_t i = 0;
    while (i < follow.available && (follow.bytes[i] == ' ' || follow.bytes[i] == '\t')) ++i;
    if (i < follow.available && follow.bytes[i] == '<') return 0;
  }
  if (place == RefPlace::Text && (last == '&' || last == '<')) {
    // An include that c removes, or a META that m removes, would leave what
    // stands after it right after the character.
    const std::string_view rest(follow.bytes, follow.available);
    if ((s.options.smartComments && rest.substr(0, 5) == "<!--#") ||
        (s.options.dropMetaContentType && rest.size() >= 5 && rest[0] == '<' &&
         (rest[1] | 0x20) == 'm' && (rest[2] | 0x20) == 'e' && (rest[3] | 0x20) == 't' &&
         (rest[4] | 0x20) == 'a')) {
      return 0;
    }
  }
  length = ref.length;
  return n;
}

namespace {

/// noteText for a run that needs more than its last byte noted.
[[gnu::noinline]] void noteTextInFull(OptimizerState& s, const char* bytes, std::size_t count) {
  // The quote that closes a value a browser reads where the pass did not.
  if (s.refsPaused != 0 && std::memchr(bytes, s.refsPaused, count) != nullptr) s.refsPaused = 0;
  noteLineJoint(s);
  s.lineJointNoted = 0;
  OutputTail& tail = s.textTail;
  // Under x no run holds a '&', and a '<' in one opens nothing, "<!"
  // included: with nothing waiting, only the last byte matters.
  if (count > 1 && !tail.ampersandRun && !tail.markup && tail.hold < 0 && tail.last != '<' &&
      bytes[0] != '&' && bytes[0] != '<') {
    tail.last = static_cast<unsigned char>(bytes[count - 1]);
    return;
  }
  tail.push(bytes, count);
}

}  // namespace

void noteText(OptimizerState& s, const char* bytes, std::size_t count) {
  // Most runs stand inside a line, with nothing paused or waiting: only
  // their last byte matters (see noteTextInFull), told here before any
  // register is saved.
  const OutputTail& tail = s.textTail;
  if ((s.refsPaused | s.lineJointNoted) == 0 && count > 1 && !s.lineBuf.empty() &&
      !tail.ampersandRun && !tail.markup && tail.hold < 0 && tail.last != '<' &&
      bytes[0] != '&' && bytes[0] != '<') {
    s.textTail.last = static_cast<unsigned char>(bytes[count - 1]);
    return;
  }
  noteTextInFull(s, bytes, count);
}

void noteTagWritten(OptimizerState& s, std::string_view tag) {
  s.textTail = OutputTail{};
  // After an '=' and a blank a browser reads a quoted value, in which a
  // '>' does not end the tag, where the pass takes the quote for a byte of
  // the tag. Where such a value does not close within the tag, what
  // follows, up to that quote, is the value's: references there stay.
  if (s.refsPaused == 0 && !s.spacedEquals) return;  // most tags
  s.spacedEquals = 0;
  int open = s.refsPaused;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    const char c = tag[i];
    if (open != 0) {
      if (c == open) open = 0;
      continue;
    }
    if (c != '"' && c != '\'') continue;
    std::size_t j = i;
    while (j > 0 && tag[j - 1] == ' ') --j;
    if (j == 0 || tag[j - 1] != '=') continue;
    if (j == i) {
      // A value the pass read as one too: it closes where the pass's did.
      const std::size_t close = tag.find(c, i + 1);
      if (close == tag.npos) break;
      i = close;
      continue;
    }
    open = static_cast<unsigned char>(c);
  }
  s.refsPaused = open;
}

void noteCommentOpen(OptimizerState& s) {
  // A comment that stays ends the text; one that goes, and an include,
  // leave the text before them to go on after them.
  if (s.ssiTag || s.options.smartComments) {
    s.textTail = s.textTailBeforeMarkup;
  } else {
    s.textTail = OutputTail{};
  }
}

void sniffPage(OptimizerState& s, const char* bytes, std::size_t count, bool ended) {
  PageEncoding verdict = count != 0 ? s.sniffer.feed(bytes, count) : s.sniffer.verdict();
  if (ended) verdict = s.sniffer.finish();
  if (verdict == PageEncoding::Unknown) return;
  s.pageUtf8 = verdict == PageEncoding::Utf8;
  s.sniffing = 0;
}

}  // namespace vokra
