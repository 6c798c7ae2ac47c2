// Line joining. The pass never writes a line break of its own: at every line
// end the line is joined to the held-back output with nothing or one space in
// place of the break, and at some joints the held-back output is written.
#include "optimizer/stages.h"

namespace vokra {
namespace {

/// Writes the held-back output as one chunk, with one space in front of it
/// when `owedSpace` is set. An empty chunk writes nothing, not even the
/// space: that space was owed to the chunk before and already given.
void flush(OptimizerState& s, bool owedSpace) {
  if (s.outBuf.size() == 1) return;
  std::string_view chunk(s.outBuf);
  if (!owedSpace) chunk.remove_prefix(1);
  if (!(*s.write)(chunk)) s.writeFailed = true;
  s.outBuf.resize(1);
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
  if (s.prevLineLast != 0 && !s.lineBuf.empty()) {
    const int first = static_cast<unsigned char>(s.lineBuf.front());
    if (first != '<' || s.lineOpensWithText) {
      // Text meets text, or follows an inline line: the break reads as a space.
      if (s.prevLineLast != '>' || s.prevInlineRun) s.outBuf.push_back(' ');
    } else if (s.prevInlineRun && s.lineStartsInline) {
      // An inline line follows an inline line: cut the output here, so the
      // new chunk can be given the space it may be owed.
      flush(s, s.prevLeadSpace);
    }
  }
  s.prevLineLast = lastChar(s.lineBuf);
  s.outBuf.take(s.lineBuf);
  s.braceNewline = 0;
  // The last chunk is owed a space by what its own last line set.
  if (s.next == 0) flush(s, s.leadSpace);
  s.lineEnded = 0;
  s.lineOpensWithText = 0;
  s.prevInlineRun = s.inlineRun;
  s.prevLeadSpace = s.leadSpace;
  s.firstTagPending = 1;
}

}  // namespace vokra
