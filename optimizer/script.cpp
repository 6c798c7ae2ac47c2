// Script bodies. Between a SCRIPT start tag and its "</script" the page is
// program code: comments go, spaces next to operators go, line breaks go
// where no statement can depend on them, and strings and regular-expression
// literals are copied as they stand. The tracking is made to never change
// what a script means: where in doubt, a line break or a space stays.
#include <array>
#include <string_view>

#include "optimizer/byte_class.h"
#include "optimizer/stages.h"

namespace vokra {
namespace {

bool isIdentifier(int c) { return hasClass(c, kIdentifier); }

/// True when `text[0, end)` ends with `word` and the word stands alone: at
/// the start, or after a character that is neither an identifier character
/// nor '.'.
bool endsWithWord(std::string_view text, std::size_t end, std::string_view word) {
  if (end < word.size() || text.substr(end - word.size(), word.size()) != word) {
    return false;
  }
  if (end == word.size()) return true;
  const int before = static_cast<unsigned char>(text[end - word.size() - 1]);
  return !isIdentifier(before) && before != '.';
}

/// True when `text[0, end)` ends with a keyword after which a '/' starts a
/// regular-expression literal rather than a division.
bool endsWithOperatorKeyword(std::string_view text, std::size_t end) {
  static constexpr std::array<std::string_view, 14> kKeywords = {
      "return", "typeof", "instanceof", "in",    "of",
      "new",    "delete", "void",       "throw", "case",
      "do",     "else",   "yield",      "await"};
  for (std::string_view word : kKeywords) {
    if (endsWithWord(text, end, word)) return true;
  }
  return false;
}

/// True when a '/' at this point of the code starts a regular-expression
/// literal: the character kept as code before it allows one.
bool slashStartsLiteral(const OptimizerState& s) {
  const std::string_view line = s.lineBuf;
  std::size_t end = line.size();
  int before = s.lastOut;
  if (before == '\n') {
    // Look past the line feeds at the end of the line.
    while (end > 0 && line[end - 1] == '\n') --end;
    before = end > 0 ? static_cast<unsigned char>(line[end - 1]) : 0;
  }
  if (before == 0) return true;
  if (hasClass(before, kRegexPrefix)) {
    // After "++" or "--" a '/' divides, except after the "--" of "<!--".
    if ((before == '+' || before == '-') && end >= 2 &&
        line[end - 2] == static_cast<char>(before)) {
      return before == '-' && end >= 4 && line[end - 4] == '<' &&
             line[end - 3] == '!';
    }
    return true;
  }
  return isIdentifier(before) && endsWithOperatorKeyword(line, end);
}

/// True when the line ends with a line feed that a brace must not join: it
/// follows the "//-->" of a removed comment, or a word after which a line
/// break ends the statement (return, break, continue, yield).
bool lineFeedIsBinding(std::string_view line) {
  const std::size_t n = line.size();
  if (n >= 2 && line[n - 2] == '>') return true;
  const std::size_t end = n - 1;
  return endsWithWord(line, end, "return") || endsWithWord(line, end, "break") ||
         endsWithWord(line, end, "continue") || endsWithWord(line, end, "yield");
}

/// True when the line ends with line feeds after a word that a '{' on the
/// next line does not continue: a line break after a name, a number or a
/// closing word of an expression ends the statement there ("v = $el" and
/// "{a: 1}" are two statements), so the break must stay. The words after
/// which a block follows (else, try, do, finally) join as any other line.
bool lineFeedEndsStatement(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && line[end - 1] == '\n') --end;
  if (end == 0 || !isIdentifier(static_cast<unsigned char>(line[end - 1]))) return false;
  return !endsWithWord(line, end, "else") && !endsWithWord(line, end, "try") &&
         !endsWithWord(line, end, "do") && !endsWithWord(line, end, "finally");
}

/// Decides the line feed kept after a '}' by the character `c` now kept as
/// code: the line feed stays where a statement may begin with `c` (so that
/// an automatic semicolon can still fall there), and goes otherwise.
void settleBraceNewline(OptimizerState& s, int c) {
  s.braceNewline = 0;
  const bool mayStartStatement =
      isIdentifier(c) || hasClass(c, kQuote) || c == '!' || c == '~' ||
      ((c == '+' || c == '-') && s.next == c);
  if (!mayStartStatement && lastChar(s.lineBuf) == '\n') s.lineBuf.pop_back();
}

/// Clears all tracking of script code.
void resetTracking(OptimizerState& s) {
  s.scriptQuote = 0;
  s.scriptComment = 0;
  s.scriptEscape = 0;
  s.inRegex = 0;
  s.regexClass = 0;
  s.regexEscape = 0;
  s.literalClosed = 0;
  s.scriptLiteral = 0;
  s.braceNewline = 0;
  s.keptComment = 0;
  s.keptCommentEnd = 0;
  s.templateLevel = 0;
  s.templateDollar = 0;
}

/// Follows a template literal through `c`, the character before `cur`. Its
/// text and the strings inside its "${...}" expressions end at their quote
/// unless a backslash escapes it; an expression ends at the '}' that
/// matches its "${", and may hold strings, braces and templates of its own.
/// The template ends where its own text meets its closing '`'.
void followTemplate(OptimizerState& s, int c) {
  const int top = s.templateLevel == 0 ? '`' : s.templateNest[s.templateLevel - 1];
  auto push = [&s](char open) {
    if (s.templateLevel < OptimizerState::kTemplateNesting) {
      s.templateNest[s.templateLevel++] = open;
    }
  };
  if (top == '`' || top == '"' || top == '\'') {
    const bool escaped = s.scriptEscape;
    s.scriptEscape = c == '\\' ? !escaped : 0;
    if (escaped) {
      s.templateDollar = 0;
      return;
    }
    if (c == top) {
      if (s.templateLevel == 0) {
        s.scriptQuote = 0;
      } else {
        --s.templateLevel;
      }
    } else if (top == '`' && c == '{' && s.templateDollar) {
      push('$');
    }
    s.templateDollar = top == '`' && c == '$';
    return;
  }
  // Inside an expression.
  if (c == '"' || c == '\'' || c == '`' || c == '{') {
    push(static_cast<char>(c));
    s.scriptEscape = 0;
    s.templateDollar = 0;
  } else if (c == '}') {
    --s.templateLevel;
  }
}

/// Follows a regular-expression literal through `cur`.
void trackLiteral(OptimizerState& s) {
  if (s.cur == '\n') {
    // A malformed literal: the line feed is code again.
    s.inRegex = 0;
    return;
  }
  s.scriptLiteral = 1;
  if (s.regexEscape) {
    s.regexEscape = 0;
  } else if (s.cur == '\\') {
    s.regexEscape = 1;
  } else if (s.regexClass) {
    if (s.cur == ']') s.regexClass = 0;
  } else if (s.cur == '[') {
    s.regexClass = 1;
  } else if (s.cur == '/') {
    s.inRegex = 0;  // the closing '/' belongs to the literal
    s.closingSlash = s.position;
    s.literalClosed = 1;
  }
}

/// Follows the text of a line comment that stayed code through `cur`: it is
/// compacted like code, but no quote or slash in it starts a string, a
/// literal or a comment, and the line feed that ends it stays.
void followKeptComment(OptimizerState& s) {
  if (s.cur != '\n') return;
  s.scriptLiteral = 1;
  s.keptComment = 0;
  const bool wouldGo = s.lastOut == '{' || s.lastOut == ';' || s.lastOut == '>';
  s.keptCommentEnd = wouldGo ? 2 : 1;
}

}  // namespace

void startScript(OptimizerState& s) {
  s.inScript = 1;
  resetTracking(s);
}

void tryScriptEnd(OptimizerState& s) {
  // The closing tag ends the body wherever it stands, as a browser reads it:
  // in code, in a string, in a literal and in a comment alike; and only the
  // closing tag: "</scr" + "ipt>" or "</scope>" is script text.
  if (s.prev2 != '<' || s.prev1 != '/' || !endTagNameAt(s, 0, "SCRIPT")) return;
  // Outside comments, the "</" went to the line as code and comes back out.
  if (s.scriptComment == 0) dropTail(s.lineBuf, 2);
  // Nothing follows a comment that stayed code but the end: its line feed,
  // where one after its last character would go, goes.
  if (s.keptCommentEnd == 2 && lastChar(s.lineBuf) == '\n') s.lineBuf.pop_back();
  // A line feed after '}' that no code has decided yet (a comment left
  // open ran up to here) has no statement after it to end.
  if (s.braceNewline && lastChar(s.lineBuf) == '\n') s.lineBuf.pop_back();
  // The line feed that puts a comment's "//-->" on a line of its own has
  // nothing to keep apart at the end: without it, a second run gives the
  // same script.
  const std::string_view line = s.lineBuf;
  if (line.size() >= 6 && line.substr(line.size() - 6) == "//-->\n") s.lineBuf.pop_back();
  resetTracking(s);
  s.inScript = 0;
  s.inTag = 1;
  s.capturingName = 1;
  onMarkupStart(s);
  s.tagText = "</";
  s.tagKey = "</";
}

void trackScript(OptimizerState& s) {
  s.scriptLiteral = 0;

  if (s.keptComment) {
    followKeptComment(s);
    return;
  }

  // Strings are followed one character late: the opening quote is code, the
  // closing quote is string content, the character after it code again.
  if (s.scriptQuote == 0) {
    if (s.scriptComment == 0 && !s.inRegex && hasClass(s.prev1, kQuote)) {
      s.scriptQuote = s.prev1;
      s.scriptEscape = 0;
      s.templateLevel = 0;
      s.templateDollar = 0;
    }
  } else if (s.scriptQuote == '`') {
    followTemplate(s, s.prev1);
  } else if (s.prev1 == s.scriptQuote && !s.scriptEscape) {
    s.scriptQuote = 0;
  } else {
    s.scriptEscape = s.prev1 == '\\' ? !s.scriptEscape : 0;
  }
  if (s.scriptQuote != 0) {
    s.scriptLiteral = 1;
    return;
  }

  if (s.inRegex) {
    trackLiteral(s);
    return;
  }

  if (s.scriptComment == 1) {
    if (s.cur == '\n') s.scriptComment = 0;  // the line feed is code
    return;
  }
  if (s.scriptComment == 2) {
    // The comment ends with the character after "*/", whose '*' is not the
    // opener's: "/*/" opens a comment, as in JavaScript, and "/**/" is the
    // shortest. This character may open another.
    if (s.prev2 != '*' || s.prev1 != '/' || s.openingStar == s.position - 2) return;
    s.scriptComment = 0;
    s.closingSlash = s.position - 1;
  }

  // A '/' that closed a comment or a literal is no slash of a "//".
  const bool prev1Closes = s.closingSlash == s.position - 1;
  const bool prev2Closes = s.closingSlash == s.position - 2;
  if (s.prev2 == '/' && s.prev1 == '/' && !prev1Closes && !prev2Closes) {
    if (s.cur == '-' || s.next == '-') {
      // "//-" and "//x-" stay, for the "//-->" that closes a script's
      // comment wrapper; the rest of the line is comment all the same.
      s.keptComment = 1;
      followKeptComment(s);
      return;
    }
    // A line comment, seen at its first character: both slashes went to the
    // line as code and come back out.
    dropTail(s.lineBuf, 2);
    s.lastOut = lastChar(s.lineBuf);
    if (s.cur != '\n') s.scriptComment = 1;
    return;
  }
  if (s.cur != '/') return;
  if (s.next == '*') {
    // The second slash of a "//" opens no block comment.
    if (s.prev1 != '/' || prev1Closes) {
      s.scriptComment = 2;
      s.openingStar = s.position + 1;
    }
    return;
  }
  if (s.next != '/' && slashStartsLiteral(s)) {
    s.inRegex = 1;
    s.regexClass = 0;
    s.regexEscape = 0;
  }
}

void routeScriptComment(OptimizerState& s) {
  if (s.prev2 == '-' && s.prev1 == '-' && s.cur == '>') {
    // A "-->" in a comment: the script's comment wrapper must still close,
    // on a line of its own so that it comments out nothing after it.
    s.lineBuf += "//-->\n";
    s.lastOut = '\n';
    s.braceNewline = 0;
  }
}

void routeScriptCharacter(OptimizerState& s) {
  if (s.scriptLiteral) {
    routeText(s);
    return;
  }
  const int c = s.cur;
  const bool afterLiteral = s.literalClosed;
  const bool afterKeptComment = s.keptCommentEnd != 0;
  s.literalClosed = 0;
  // The '<' and '/' of a closing tag still see it.
  if (c != '<' && c != '/') s.keptCommentEnd = 0;
  if (c == ' ') {
    // A space next to an operator goes, but "a + +b" must not become "a++b",
    // nor "a / /b/" "a//b/" (a comment), nor "/a/ in b" "/a/in b", where the
    // word would be read as flags.
    const bool sameSign =
        (s.lastOut == '+' || s.lastOut == '-' || s.lastOut == '/') && s.next == s.lastOut;
    const bool beforeFlags = afterLiteral && isIdentifier(s.next);
    if ((hasClass(s.next, kOperator) || hasClass(s.lastOut, kOperator)) && !sameSign &&
        !beforeFlags) {
      return;
    }
  } else if (c == '\n') {
    if (s.lastOut == '{' || s.lastOut == ';' || s.lastOut == '>') return;
    if (s.lastOut == '}') {
      // Kept for now: the next character kept as code decides.
      routeText(s);
      s.braceNewline = 1;
      return;
    }
  } else if ((c == '{' || c == '}') && s.lastOut == '\n') {
    // Join a brace to the line before it.
    if (lastChar(s.lineBuf) == '\n' && !afterKeptComment && !lineFeedIsBinding(s.lineBuf) &&
        (c == '}' || !lineFeedEndsStatement(s.lineBuf))) {
      s.lineBuf.pop_back();
    }
    s.braceNewline = 0;
    s.lineBuf.push_back(static_cast<char>(c));
    s.lastOut = s.lineText = c;
    return;
  }
  if (s.braceNewline) settleBraceNewline(s, c);
  routeText(s);
}

}  // namespace vokra
