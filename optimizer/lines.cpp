// Line joining. The pass never writes a line break of its own: at every line
// end the line is joined to the held-back output with nothing or one space in
// place of the break, and at some joints the held-back output is written.
#include "optimizer/stages.h"

namespace vokra {
namespace {

/// Writes the held-back output as one chunk, with one space in front of it
/// when `owedSpace` is set. An empty chunk writes nothing, not even the
/// space: that space was owed to the chunk before and already given. No
/// space is written after a space of text, with only tags between.
void flush(OptimizerState& s, bool owedSpace) {
  if (s.outBuf.size() == 1) return;
  // A closing tag still waiting here (a NUL byte ended the line) stays.
  if (s.waitingClose != 0 && s.waitingInOut) {
    keepWaitingClose(s);
  } else if (s.pairedLength != 0 && s.pairedInOut) {
    s.pairedLength = 0;  // the first of two stays; the second still waits
  }
  const bool lead = owedSpace && s.writtenText != ' ';
  if (s.provisionalSpace != 0) {
    if (lead || s.writtenText == ' ') {
      s.outBuf.erase(s.provisionalSpace, 1);
    } else if (s.outText == 0) {
      s.outText = ' ';
    }
    s.provisionalSpace = 0;
  }
  if (s.outText != 0) {
    s.writtenText = s.outText;
  } else if (lead) {
    s.writtenText = ' ';
  }
  s.outText = 0;
  if (s.outBuf.size() > 1 || lead) {
    std::string_view chunk(s.outBuf);
    if (!lead) chunk.remove_prefix(1);
    if (!(*s.write)(chunk)) s.writeFailed = true;
    s.chunkWritten = 1;
  }
  s.outBuf.restartWith(' ');
}

/// Puts the space that stands for a line break into outBuf, unless the last
/// text before it is a space. Where the chunk holds no text yet, whether a
/// space came before is known only when the chunk is written: the space is
/// provisional until then.
void jointSpace(OptimizerState& s) {
  if (s.outText == ' ' || (s.outText == 0 && s.provisionalSpace != 0)) return;
  if (s.outText == 0) {
    s.provisionalSpace = s.outBuf.size();
  } else {
    s.outText = ' ';
  }
  s.outBuf.push_back(' ');
}

/// Keeps, as the line joins the output, what the next joint needs to know
/// of the P and LI tags at its ends, and where a waiting closing tag now
/// stands. Kept out of line, as is dropOpeningBlank: both are rare, and
/// inlined they make every line end pay for their registers.
[[gnu::noinline]] void noteLineTags(OptimizerState& s) {
  s.prevLineEndTag = s.lineEndTag != 0 && s.lineEndTagAt == s.lineBuf.size() ? s.lineEndTag : 0;
  s.prevLineEndWaits = s.prevLineEndTag != 0 && s.waitingClose != 0 && !s.waitingInOut &&
                       s.waitingAt + s.waitingLength == s.lineBuf.size();
  s.prevLineEndDropped = 0;
  s.lineEndTag = s.lineOpensTag = 0;
  if (s.pairedLength != 0 && !s.pairedInOut) {
    s.pairedAt += s.outBuf.size();
    s.pairedInOut = 1;
  }
  if (s.waitingClose != 0 && !s.waitingInOut) {
    s.waitingAt += s.outBuf.size();
    s.waitingInOut = 1;
  }
}

/// Takes out the space that opens lineBuf where the next pass would drop
/// it: a joint's space stands before it, or no text at all, or a space of
/// text. Returns true when it went; the joint then joins as text meets text.
[[gnu::noinline]] bool dropOpeningBlank(OptimizerState& s) {
  s.lineOpensWithBlank = 0;
  if (s.lineBuf.empty() || s.lineBuf.front() != ' ') return false;
  const bool joint = s.prevLineLast != 0 && (s.prevLineLast != '>' || s.prevInlineRun);
  const int before = s.outText != 0 ? s.outText : s.writtenText;
  const bool pageStart = s.prevLineLast == 0 && s.outBuf.size() == 1 && !s.chunkWritten;
  if (!joint && !pageStart && before != ' ') return false;
  s.lineBuf.erase(0, 1);
  if (s.lineEndTag != 0) --s.lineEndTagAt;
  if (s.waitingClose != 0 && !s.waitingInOut) --s.waitingAt;
  if (s.pairedLength != 0 && !s.pairedInOut) --s.pairedAt;
  // A line of that blank alone (at the end, or before a NUL byte): the
  // joint's space stands for both.
  if (joint && s.lineBuf.empty() && before != ' ') jointSpace(s);
  return joint;
}

}  // namespace

void onTextRunStart(OptimizerState& s) {
  s.textRun = 1;
  s.inlineRun = 1;
  if (s.firstTagPending) {
    s.firstTagPending = 0;
    s.lineStartsInline = 1;
  }
  if (s.inlineLead) {
    s.leadSpace = 1;
    s.inlineLead = 0;
  }
}

void onMarkupStart(OptimizerState& s) { s.textRun = 0; }

void onTagEnd(OptimizerState& s, bool isInline, bool lineEmpty) {
  s.inlineRun = s.inlineRun && isInline;
  if (s.firstTagPending && isInline && s.prevInlineRun && lineEmpty) {
    s.inlineLead = 1;
    s.leadSpace = 1;
  } else if (s.inlineLead && !isInline) {
    s.inlineLead = 0;
    s.leadSpace = 0;
  }
  if (s.firstTagPending) {
    s.firstTagPending = 0;
    s.lineStartsInline = isInline;
  }
}

void onCommentEnd(OptimizerState& s) {
  s.inlineRun = 0;
  if (s.firstTagPending) {
    s.firstTagPending = 0;
    s.lineStartsInline = 1;
  }
}

void endLine(OptimizerState& s, bool endOfInput) {
  if (endOfInput && s.inTag) {
    // A tag still open at the end is written as gathered, not lost.
    s.lineBuf.take(s.tagText);
    if (s.attrQuote != 0) s.lineBuf.take(s.attrValue);
  }
  // A comment or an include removed at the line's start can leave a space
  // there, which the next pass reads after the joint's space.
  const bool blankJoint = s.lineOpensWithBlank && dropOpeningBlank(s);
  if (s.prevLineLast != 0 && !s.lineBuf.empty()) {
    const int first = blankJoint ? ' ' : static_cast<unsigned char>(s.lineBuf.front());
    // Two list items or two paragraphs, one ending the line before and
    // the other opening this one, keep a space between them: a style sheet
    // may set them inline, and between blocks it shows as nothing.
    const bool pair = s.prevLineEndTag != 0 && s.prevLineEndTag == s.lineOpensTag;
    if ((first != '<' && !s.lineOpensWithDropped) || s.lineOpensWithText) {
      // Text meets text, or follows an inline line: the break reads as a space.
      if (s.prevLineLast != '>' || s.prevInlineRun) jointSpace(s);
    } else if (s.prevInlineRun && s.lineStartsInline) {
      // An inline line follows an inline line: cut the output here, so the
      // new chunk can be given the space it may be owed. Not while the
      // first of two closing LI tags waits there for the second: the next
      // pass reads the two side by side, with no chunk and no space owed
      // between them.
      if (s.pairedLength == 0 || !s.pairedInOut || s.prevLeadSpace || pair) {
        flush(s, s.prevLeadSpace);
      } else {
        s.leadSpace = s.inlineLead = 0;
      }
      if (pair) {
        // The items' space is owed here, as text, and no more in front of
        // the chunk: a block after the start tag cannot take it away.
        jointSpace(s);
        s.leadSpace = s.inlineLead = 0;
        if (s.lineText == 0) s.lastText = ' ';
      }
    } else if (pair && !s.prevInlineRun && !s.prevLineEndDropped) {
      // A block came between: the space is written whatever text stood
      // before the block. A closing tag dropped here leaves none.
      s.outBuf.push_back(' ');
      s.outText = ' ';
    }
  }
  // Under x a line left empty (all of it dropped) keeps the last character
  // of the line before for the next joint: the text on both sides had line
  // breaks between, and joined with nothing a written '&' or '<' could run
  // into what follows.
  if (!s.lineBuf.empty() || !s.options.decodeCharRefs) s.prevLineLast = lastChar(s.lineBuf);
  if ((s.lineEndTag | s.lineOpensTag | s.prevLineEndTag | s.waitingClose) != 0) noteLineTags(s);
  if (s.lineText != 0) s.outText = s.lineText;
  s.lineText = 0;
  s.outBuf.joinLine();
  s.braceNewline = 0;
  // A closing tag still waiting at the end has nothing after it to need it.
  if (endOfInput && s.waitingClose == kWaitsOptional) {
    decideOptionalAtEnd(s);
  } else if (endOfInput && s.waitingClose != 0) {
    dropWaitingClose(s);
  }
  // A page of nothing but what went and a blank after it: the next pass
  // drops that blank at the page's start.
  if (endOfInput && !s.chunkWritten && s.outBuf.size() == 2 && s.outBuf.back() == ' ') {
    s.outBuf.resize(1);
  }
  // The last chunk is owed a space by what its own last line set.
  if (s.next == 0) flush(s, s.leadSpace);
  s.lineEnded = 0;
  s.lineOpensWithText = s.lineOpensWithDropped = 0;
  s.prevInlineRun = s.inlineRun;
  s.prevLeadSpace = s.leadSpace;
  s.firstTagPending = 1;
}

}  // namespace vokra
