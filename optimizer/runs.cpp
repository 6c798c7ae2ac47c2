// Runs: stretches of the page on which the steps of the pass would make no
// decision. Most bytes of a page are letters of text, of tags, of attribute
// values or of script code; for each of them the full list of steps only
// appends the byte where it belongs and shifts the window. Here such a
// stretch is found in one scan and taken in one step, with the same result
// the steps would give one byte at a time. Each kind of run below says which
// rules it stands in for, and which bytes end it because some rule could act
// on them.
#include <string_view>

#include "optimizer/byte_class.h"
#include "optimizer/stages.h"

namespace vokra {
namespace {

/// Where a run stands, and so which bytes it may hold.
enum class RunKind {
  None,
  Text,          // text route: appended to the line
  Preformatted,  // text route inside PRE, XMP, TEXTAREA: whitespace kept
  Tag,           // tag route after the name: appended to the tag
  QuotedValue,   // value route inside quotes: appended to the value
  ScriptCode,    // script code: identifiers and '.', kept as they are
  ScriptString,  // script string content: copied as it stands
  LineComment,   // script line comment: dropped
  BlockComment,  // script block comment: dropped
  Comment,       // HTML comment: kept, or dropped under smartComments
};

/// True for a byte that a text run may hold. Whitespace is left to the drop
/// rules, '<' may open a tag or a comment, '>' steers the text-run start and
/// rule F2, '-' may open a comment.
constexpr bool isTextByte(unsigned char c) {
  return c != 0 && !isWhitespace(c) && c != '<' && c != '>' && c != '-';
}

RunKind runKind(const OptimizerState& s) {
  if (s.inScript) {
    // A "</" may be the start of the closing tag, whatever else is open.
    if (s.prev1 == '<' || s.prev1 == '/' || s.inRegex) return RunKind::None;
    if (s.scriptQuote != 0) {
      // The string state is read one byte late: a quote or a backslash
      // just behind would close the string or escape the next byte.
      if (s.prev1 == s.scriptQuote || s.prev1 == '\\') return RunKind::None;
      return RunKind::ScriptString;
    }
    if (s.scriptComment == 1) return RunKind::LineComment;
    if (s.scriptComment == 2) return RunKind::BlockComment;
    // A quote just behind opens a string; a line feed after '}' waits for
    // the next code byte to decide it.
    if (hasClass(s.prev1, kQuote) || s.braceNewline) return RunKind::None;
    return RunKind::ScriptCode;
  }
  if (s.inComment) return s.prev1 == '>' ? RunKind::None : RunKind::Comment;
  if (s.capturingName) return RunKind::None;
  if (s.inTag) {
    if (s.attrQuote == 0) return RunKind::Tag;
    return s.attrQuoted ? RunKind::QuotedValue : RunKind::None;
  }
  if (s.preformatted) return RunKind::Preformatted;
  // A text run may start only after 0, '\n' or '>'.
  if (!s.textRun && (s.lastOut == 0 || s.lastOut == '\n' || s.lastOut == '>')) {
    return RunKind::None;
  }
  return RunKind::Text;
}

/// Counts the bytes from `p` on that belong to the run: bytes for which
/// `inRun` holds, and, where `spaces` is set, single spaces followed by such
/// a byte (no drop rule acts on a lone space between two kept bytes).
template <typename InRun>
std::size_t scan(const unsigned char* p, const unsigned char* end, InRun inRun,
                 bool spaces) {
  const unsigned char* start = p;
  while (p < end) {
    if (inRun(*p)) {
      ++p;
    } else if (spaces && *p == ' ' && p + 1 < end && inRun(p[1])) {
      p += 2;
    } else {
      break;
    }
  }
  return static_cast<std::size_t>(p - start);
}

/// Counts the run that continues `cur` from `ahead` on, for `kind`; 0 when
/// `cur` itself cannot be taken that way.
std::size_t measure(const OptimizerState& s, RunKind kind, const unsigned char* ahead,
                    const unsigned char* end) {
  const auto cur = static_cast<unsigned char>(s.cur);
  switch (kind) {
    case RunKind::None:
      return 0;
    case RunKind::Text:
      if (!isTextByte(cur)) return 0;
      // T1 drops every space while an inline lead is open.
      return scan(ahead, end, isTextByte, !s.inlineLead);
    case RunKind::Preformatted: {
      // Inside pre-formatted text every byte is kept but carriage returns.
      auto kept = [](unsigned char c) { return c != 0 && c != '\r' && c != '<' && c != '-'; };
      return kept(cur) ? scan(ahead, end, kept, false) : 0;
    }
    case RunKind::Tag: {
      // Whitespace is reduced, '=' opens a value, '>' ends the tag.
      auto plain = [](unsigned char c) { return c != '=' && !hasClass(c, kNameEnd) && c != 0; };
      return plain(cur) ? scan(ahead, end, plain, true) : 0;
    }
    case RunKind::QuotedValue: {
      // The quote ends the value; a line feed ends the line; whitespace
      // right after a line end is dropped.
      const int quote = s.attrQuote;
      auto inside = [quote](unsigned char c) {
        return c != quote && c != 0 && c != '\n' && c != '\r';
      };
      if (!inside(cur) || (isWhitespace(cur) && (s.lastOut == 0 || s.lastOut == '\n'))) {
        return 0;
      }
      return scan(ahead, end, inside, false);
    }
    case RunKind::ScriptCode: {
      auto word = [](unsigned char c) { return hasClass(c, kIdentifier) || c == '.'; };
      return word(cur) ? scan(ahead, end, word, true) : 0;
    }
    case RunKind::ScriptString: {
      const int quote = s.scriptQuote;
      auto content = [quote](unsigned char c) {
        return c != quote && c != '\\' && c != '<' && c != 0 && c != '\n' && c != '\r';
      };
      return content(cur) ? scan(ahead, end, content, false) : 0;
    }
    case RunKind::LineComment: {
      // The line feed ends it, "-->" writes a marker, "</" may close the script.
      auto dropped = [](unsigned char c) {
        return c != 0 && c != '\n' && c != '\r' && c != '\t' && c != '<' && c != '>';
      };
      return dropped(cur) ? scan(ahead, end, dropped, false) : 0;
    }
    case RunKind::BlockComment: {
      auto dropped = [](unsigned char c) {
        return c != 0 && c != '/' && c != '\r' && c != '\t' && c != '<' && c != '>';
      };
      return dropped(cur) ? scan(ahead, end, dropped, false) : 0;
    }
    case RunKind::Comment: {
      // Whitespace has its rules in comments too; '>' may end the comment.
      auto inside = [](unsigned char c) { return c != 0 && c != '>' && !isWhitespace(c); };
      return inside(cur) ? scan(ahead, end, inside, true) : 0;
    }
  }
  return 0;
}

/// Appends `cur` and the first `count` - 1 bytes of `ahead` to `buffer`.
void appendRun(std::string& buffer, int cur, const unsigned char* ahead, std::size_t count) {
  buffer.push_back(static_cast<char>(cur));
  buffer.append(reinterpret_cast<const char*>(ahead), count - 1);
}

}  // namespace

std::size_t takeRun(OptimizerState& s, const unsigned char* ahead, const unsigned char* end) {
  const RunKind kind = runKind(s);
  const std::size_t count = measure(s, kind, ahead, end);
  if (count == 0) return 0;
  // The run is cur, ahead[0], ..., ahead[count - 2]; ahead[count - 1]
  // becomes the new cur and goes through the steps as usual.
  const int last = count >= 2 ? ahead[count - 2] : s.cur;
  switch (kind) {
    case RunKind::None:
      return 0;
    case RunKind::Text:
    case RunKind::Preformatted:
    case RunKind::ScriptCode:
    case RunKind::ScriptString:
      appendRun(s.lineBuf, s.cur, ahead, count);
      s.lastOut = s.lastText = last;
      s.scriptLiteral = kind == RunKind::ScriptString;
      if (kind == RunKind::ScriptString) s.scriptEscape = 0;
      break;
    case RunKind::Tag:
      if (s.options.capitalizeTags && !s.ssiTag) {
        s.tagText.push_back(static_cast<char>(toUpper(s.cur)));
        for (std::size_t i = 0; i + 1 < count; ++i) {
          s.tagText.push_back(static_cast<char>(toUpper(ahead[i])));
        }
      } else {
        appendRun(s.tagText, s.cur, ahead, count);
      }
      s.lastOut = last;
      break;
    case RunKind::QuotedValue: {
      appendRun(s.attrValue, s.cur, ahead, count);
      const std::string_view taken(s.attrValue.data() + s.attrValue.size() - count, count);
      for (char c : taken) {
        if (c == '\t' || c == ' ' || c == '>' || c == s.attrOtherQuote) {
          s.attrPlain = 0;
          break;
        }
      }
      s.lastOut = last;
      break;
    }
    case RunKind::LineComment:
    case RunKind::BlockComment:
      break;
    case RunKind::Comment:
      if (!s.options.smartComments) {
        appendRun(s.lineBuf, s.cur, ahead, count);
        s.lastOut = last;
      }
      break;
  }
  // Shift the window past the run: element i of the run is cur for i = 0
  // and ahead[i - 1] after it; before it stand the old prev1 to prev3.
  auto element = [&](std::ptrdiff_t i) -> int {
    if (i >= 1) return ahead[i - 1];
    if (i == 0) return s.cur;
    return i == -1 ? s.prev1 : i == -2 ? s.prev2 : s.prev3;
  };
  const auto n = static_cast<std::ptrdiff_t>(count);
  const int p1 = element(n - 1), p2 = element(n - 2), p3 = element(n - 3);
  s.prev1 = p1;
  s.prev2 = p2;
  s.prev3 = p3;
  s.cur = ahead[count - 1];
  s.position += count;
  return count;
}

}  // namespace vokra
