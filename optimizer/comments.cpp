// HTML comments, kept with the whitespace rules applied or removed whole, and
// server-side includes, which open as comments but are handled as tags.
#include "optimizer/stages.h"

namespace vokra {

void testCommentEnd(OptimizerState& s) {
  // Seen one character late: the '>' of "-->" still belongs to the comment,
  // and the dashes of the opener count towards the closer ("<!-->").
  if (s.prev3 == '-' && s.prev2 == '-' && s.prev1 == '>') {
    s.inComment = 0;
    onCommentEnd(s);
  }
}

void openCommentOrInclude(OptimizerState& s) {
  // "<!-" reached the line as text; this '-' decides what it was.
  onMarkupStart(s);
  if (s.next == '#') {
    s.inTag = 1;
    s.capturingName = 1;
    s.ssiTag = 1;
    if (s.options.decodeCharRefs) noteCommentOpen(s);
    s.tagText = "<!-";
    s.tagKey = "<!-";
    dropTail(s.lineBuf, 3);
    s.lineText = s.lineTextBeforeMarkup;
  } else {
    s.inComment = 1;
    if (s.options.decodeCharRefs) noteCommentOpen(s);
    if (s.options.smartComments) {
      dropTail(s.lineBuf, 3);
      s.lineText = s.lineTextBeforeMarkup;
      // A space after the comment meets the text before it, as it will in
      // the next pass: after a space it goes.
      s.lastText = s.lastTextBeforeMarkup;
    } else if (s.waitingClose != 0) {
      keepWaitingClose(s);  // a comment that stays
    }
  }
}

void routeCommentCharacter(OptimizerState& s) {
  if (s.options.smartComments) return;
  s.lineBuf.push_back(static_cast<char>(s.cur));
  s.lastOut = s.cur;
}

}  // namespace vokra
