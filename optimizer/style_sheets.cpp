// The CSS in STYLE elements, compacted under x as the CSS of a style
// attribute is: the content from the start tag up to the end tag goes
// through one CssCompactor, and what it settles goes to the line.
//
// A browser ends the content at the first "</style" followed by a byte that
// ends a name, whatever the CSS around it (inside a string or a comment
// too), and then reads the CSS up to there as a whole sheet. So the
// compactor is finished right there: an unclosed comment goes, an unclosed
// string or url() stays as it was cut. The compactor never writes such an
// end tag where the page had none (it only removes blanks, comments and
// semicolons between tokens, and "</" are two tokens it keeps together), so
// a second pass finds the same element ends.
//
// The content is text of the element to a browser, read without character
// references, tags or comments: "<!--" and "-->" are CSS tokens (CDO and
// CDC) and stay. Line feeds are the compactor's blanks, so the whole sheet
// stays in one line; a carriage return is a line feed to CSS, as it is to
// HTML, and a NUL byte, dropped everywhere, ends no line here, so that no
// line joint can put a space into the CSS that the compactor never saw.
//
// Left alone: a STYLE whose type is not CSS (a template or a preprocessor
// may read it), and STYLE inside SVG and MathML (whose style elements the
// page's own rules read), NOSCRIPT (its content is text where scripts run),
// pre-formatted text and after PLAINTEXT.
#include <string_view>

#include "optimizer/byte_class.h"
#include "optimizer/stages.h"

namespace vokra {
namespace {

/// The blanks a tokenizer skips between the parts of a tag.
constexpr bool isTagBlank(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

/// True when `a` and `b` are the same, letters compared without case.
bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (toUpper(static_cast<unsigned char>(a[i])) != toUpper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

/// True when the STYLE start tag `tag` ("<" to ">") holds CSS to a browser:
/// it has no type attribute, or its first one is empty or "text/css" in
/// any letter case. The tag is read as a tokenizer reads it; a quoted
/// value that never closes reads as no CSS.
bool holdsCss(std::string_view tag) {
  const std::size_t n = tag.size();
  std::size_t i = 1;
  while (i < n && !isTagBlank(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
  for (;;) {
    while (i < n && (isTagBlank(tag[i]) || tag[i] == '/')) ++i;
    if (i >= n || tag[i] == '>') return true;
    const std::size_t nameStart = i++;  // a first '=' belongs to the name
    while (i < n && !isTagBlank(tag[i]) && tag[i] != '/' && tag[i] != '>' && tag[i] != '=') ++i;
    const std::string_view name = tag.substr(nameStart, i - nameStart);
    while (i < n && isTagBlank(tag[i])) ++i;
    std::string_view value;
    if (i < n && tag[i] == '=') {
      ++i;
      while (i < n && isTagBlank(tag[i])) ++i;
      if (i < n && (tag[i] == '"' || tag[i] == '\'')) {
        const std::size_t close = tag.find(tag[i], i + 1);
        if (close == std::string_view::npos) return false;
        value = tag.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        const std::size_t valueStart = i;
        while (i < n && !isTagBlank(tag[i]) && tag[i] != '>') ++i;
        value = tag.substr(valueStart, i - valueStart);
      }
    }
    if (sameLetters(name, "type")) return value.empty() || sameLetters(value, "text/css");
  }
}

/// True when the STYLE element's end tag begins at `p`: "</style" in any
/// letter case and a byte that ends its name, as ltOpensTag tells it. The
/// bytes are compared one by one, so the NUL after the bytes read stops it.
bool styleEndAt(const unsigned char* p) {
  if (p[0] != '<' || p[1] != '/') return false;
  constexpr std::string_view kName = "STYLE";
  for (std::size_t i = 0; i < kName.size(); ++i) {
    if (toUpper(p[2 + i]) != static_cast<unsigned char>(kName[i])) return false;
  }
  const unsigned char after = p[2 + kName.size()];
  return after == '\t' || after == '\n' || after == '\f' || after == '\r' || after == ' ' ||
         after == '/' || after == '>';
}

/// What the line needs to know after the compactor wrote to it from
/// `before` on: the CSS is text of the line, as the element's content is
/// without x, so it starts a text run after the start tag, and its last
/// byte is the last kept.
void noteWritten(OptimizerState& s, std::size_t before) {
  if (s.lineBuf.size() == before) return;
  if (!s.textRun && (s.lastOut == 0 || s.lastOut == '\n' || s.lastOut == '>')) onTextRunStart(s);
  if (before == 0 && s.lineBuf.front() == '<') s.lineOpensWithText = 1;
  if (s.waitingClose != 0) keepWaitingClose(s);
  s.lastOut = s.lastText = s.lineText = lastChar(s.lineBuf);
}

/// Feeds one byte to the compactor.
void feedByte(OptimizerState& s, int c) {
  const char byte = static_cast<char>(c);
  s.styleCompactor.feed(&byte, 1, s.lineBuf);
}

/// The byte at `p` as the window holds it: a carriage return without a
/// line feed after it stands there as the line feed it is read as.
int windowByte(const unsigned char* p) { return p[0] == '\r' && p[1] != '\n' ? '\n' : p[0]; }

}  // namespace

void startStyleSheet(OptimizerState& s, std::string_view tag) {
  if (s.rawText != "STYLE" || (s.svgDepth | s.mathDepth | s.inNoscript | s.afterPlaintext) != 0 ||
      s.preformatted || !holdsCss(tag)) {
    return;
  }
  s.styleSheet = 1;
  s.styleCompactor.reset(false);
}

void endStyleSheet(OptimizerState& s) {
  const std::size_t before = s.lineBuf.size();
  s.styleCompactor.finish(s.lineBuf);
  noteWritten(s, before);
  s.styleSheet = 0;
}

bool takeStyleCharacter(OptimizerState& s) {
  if (s.cur == '<' && ltOpensTag(s, 0)) {
    endStyleSheet(s);
    return false;  // the end tag goes on through the steps
  }
  // A carriage return here has a line feed after it (a lone one came as a
  // line feed): the pair is one line feed.
  if (s.cur == '\r') return true;
  const std::size_t before = s.lineBuf.size();
  feedByte(s, s.cur);
  noteWritten(s, before);
  return true;
}

std::size_t takeStyleSheet(OptimizerState& s, const unsigned char* ahead, const unsigned char* end) {
  // cur stands at ahead[-1], as rewritten in s.cur; next is ahead[0], in
  // view and no NUL. A byte is taken when the byte after it is in view and
  // is no NUL, so that no line end falls due at it; the step-by-step pass
  // takes the others, and the '<' of the end tag.
  if (s.cur == '<' && styleEndAt(ahead - 1)) return 0;
  const std::size_t before = s.lineBuf.size();
  if (s.cur != '\r' && s.cur != 0) feedByte(s, s.cur);  // 0: a NUL byte, dropped
  const unsigned char* p = ahead;
  for (;;) {
    const unsigned char* q = p;
    while (q + 1 < end && q[1] != 0 && *q != '<' && *q != '\r') ++q;
    if (q != p) {
      s.styleCompactor.feed(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p),
                            s.lineBuf);
      p = q;
    }
    if (p + 1 >= end || p[1] == 0 || (*p == '<' && styleEndAt(p))) break;
    if (*p == '<') {
      feedByte(s, '<');
    } else if (p[1] != '\n') {
      feedByte(s, '\n');  // a carriage return alone; before a line feed it goes
    }
    ++p;
  }
  noteWritten(s, before);
  // Shift the window past what was taken: byte i of the run is cur for
  // i = 0 and ahead[i - 1] after it; before it stand the old prev1 to prev3.
  const auto taken = static_cast<std::ptrdiff_t>(p - ahead + 1);
  auto element = [&](std::ptrdiff_t i) -> int {
    if (i >= 1) return windowByte(ahead + i - 1);
    if (i == 0) return s.cur;
    return i == -1 ? s.prev1 : i == -2 ? s.prev2 : s.prev3;
  };
  const int p1 = element(taken - 1), p2 = element(taken - 2), p3 = element(taken - 3);
  s.prev1 = p1;
  s.prev2 = p2;
  s.prev3 = p3;
  s.cur = *p;
  s.position += static_cast<std::uint64_t>(taken);
  return static_cast<std::size_t>(taken);
}

}  // namespace vokra
