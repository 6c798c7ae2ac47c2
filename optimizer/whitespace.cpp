// Whitespace: what becomes of tabs, carriage returns, line feeds and spaces,
// and the two routes that carry text.
#include "optimizer/byte_class.h"
#include "optimizer/stages.h"

namespace vokra {

void normaliseWhitespace(OptimizerState& s) {
  if (s.cur != '\t' && s.cur != '\n') return;
  if (s.inTag && s.attrQuote == 0) {
    s.cur = ' ';  // between the parts of a tag
  } else if (s.inScript && !s.scriptLiteral && s.cur == '\t') {
    s.cur = ' ';  // in script code, outside strings and literals
  }
}

bool dropWhitespace(OptimizerState& s) {
  int c = s.cur;
  if (!isWhitespace(c)) return false;
  // A tab in text counts as a space.
  if (c == '\t' && !s.preformatted && !s.inTag && !s.inScript) c = s.cur = ' ';
  // A lone space between a tag and a tag, outside an inline run, becomes a
  // line end, which the line joint can then remove. Inside pre-formatted text
  // it stays a space: there a line break would show.
  if (c == ' ' && s.next == '<' && s.lastOut == '>' && !s.inlineRun &&
      !s.inTag && !s.inScript && !s.preformatted &&
      (ltOpensTag(s, 1) || (s.rawText.empty() && charAt(s, 2) == '!'))) {
    c = s.cur = '\n';
  }
  if (c == '\r') return true;
  // Strings and literals of scripts keep their whitespace.
  const bool compact = (!s.preformatted || s.inScript) && !s.scriptLiteral;
  if (!compact) return false;
  // Whitespace at the start and after a line end; a line feed in a quoted
  // value is the value's own, and so is what follows it.
  if ((s.lastOut == 0 || s.lastOut == '\n') && s.attrQuote == 0) return true;
  // Of a run of blanks only the last survives.
  return c == ' ' && s.attrQuote == 0 && isWhitespace(s.next);
}

void endPlainLine(OptimizerState& s) {
  s.lineEnded = 1;
  s.lastOut = '\n';
}

void routeText(OptimizerState& s) {
  const bool plainText = !s.preformatted && !s.inScript;
  if (s.cur == ' ' && plainText && (s.lastText == ' ' || s.inlineLead)) return;
  // A '<' here opened nothing and is text, but for the "<!" of a comment,
  // an include or a declaration outside text content.
  const bool markupLt = s.cur == '<' && s.next == '!' && s.rawText.empty();
  if (plainText && !s.textRun && !markupLt &&
      (s.lastOut == 0 || s.lastOut == '\n' || s.lastOut == '>')) {
    onTextRunStart(s);
  }
  if (s.cur == '<' && !markupLt && !s.inScript && s.lineBuf.empty()) s.lineOpensWithText = 1;
  if (markupLt) {
    s.lineTextBeforeMarkup = s.lineText;
    s.lastTextBeforeMarkup = s.lastText;
  }
  if (s.cur == ' ' && plainText && s.lineBuf.empty()) s.lineOpensWithBlank = 1;
  if (s.waitingClose == kWaitsOptional) {
    decideOptionalByText(s);
  } else if (s.waitingClose != 0 && !decidesNothing(s)) {
    keepWaitingClose(s);
  }
  if (s.options.decodeCharRefs) {
    if (markupLt) s.textTailBeforeMarkup = s.textTail;
    const char c = static_cast<char>(s.cur);
    noteText(s, &c, 1);
  }
  s.lineBuf.push_back(static_cast<char>(s.cur));
  s.lastOut = s.lastText = s.lineText = s.cur;
}

}  // namespace vokra
