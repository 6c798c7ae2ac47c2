// The optimizer pass.
//
// The pass reads a page once, front to back, and never looks back at the
// input. It sees the page through a window of five characters: `cur`, the
// character it works on; `next`, one character of look-ahead; and `prev1`,
// `prev2`, `prev3`, the three characters before `cur` as the pass left them
// (a tab that became a space is a space there, and a character the pass
// dropped is still there). Each iteration reads one byte into `next`, runs
// `cur` through a fixed list of steps, and shifts the window by one.
//
// Many decisions are made one character late, because only then is the
// window wide enough to see them: a comment is known to have ended at the
// character after its "-->", a script string to have closed at the character
// after its quote, a line comment to have begun at the character after its
// "//". What was already kept when the pattern completes is taken back off
// the end of the line (the "<!-" before a removed comment, the two slashes
// of a line comment), never from anywhere else.
//
// The steps run in this order, and every rule relies on it:
//   B  openers: comment end, comment or include start, tag start, script end
//   C  attribute value start           (inside tags)
//   D  script strings, literals, comments (inside scripts)
//   E  tabs and line feeds become spaces where they only separate words
//   F  the drop rules for whitespace; a dropped character skips G
//   G  routing: the first route that fits takes the character — comment
//      body, script comment, script code, plain line feed, attribute value,
//      tag character, text
//   H  tag name end                    I  attribute value end
//   J  tag end: the tag is settled and appended to the line
//   K  line end: the line is joined to the output, which may be written
//
// A worked example: "<b>x</b>\n<i>y</i>". The '<' opens a tag (B), goes to
// the tag (G), and since `next` is 'b' the name goes on; at 'b' the
// look-ahead '>' ends the name, so the key is "<B>" (H); the '>' ends the
// tag, which is inline, and its text "<b>" goes to the line (J). 'x' starts
// a text run. The line feed ends the line (G), and K moves "<b>x</b>" to the
// held-back output. On the next line "<i>" is inline and follows an inline
// line, so the line break is owed as a space in front of the chunk that
// begins there; at the end K cuts the output at that joint and writes the
// two chunks "<b>x</b>" and " <i>y</i>".
//
// The pass has no fixed limit on a line, a tag or a page; memory grows with
// the longest stretch the pass must hold back.
#include <algorithm>
#include <cstring>

#include "optimizer/optimizer.h"
#include "optimizer/reference.h"
#include "optimizer/stages.h"
#include "optimizer/state.h"

namespace vokra {
namespace {

constexpr std::size_t kReadBlockSize = 64 * 1024;
/// Room after the bytes read: a NUL, and what a scan of sixteen bytes at a
/// time may read past it.
constexpr std::size_t kReadBlockTail = 1 + 32;

/// B: what opens or closes with this character.
void openers(OptimizerState& s) {
  if (s.inComment) {
    testCommentEnd(s);
    if (s.inComment) return;
    // The comment ended here: only a tag can open with this character.
  } else if (!s.inTag && !s.inScript && s.cur == '-' && s.prev1 == '-' &&
             s.prev2 == '!' && s.prev3 == '<' && s.rawText.empty()) {
    openCommentOrInclude(s);
    return;
  }
  if (!s.inTag && !s.inScript) {
    tryTagStart(s);
  } else if (s.inScript) {
    tryScriptEnd(s);
  }
}

/// G: hands the character to the first route that takes it.
void route(OptimizerState& s) {
  if (s.inComment) {
    routeCommentCharacter(s);
  } else if (s.scriptComment != 0) {
    routeScriptComment(s);
  } else if (s.inScript) {
    routeScriptCharacter(s);
  } else if (s.cur == '\n' && !s.preformatted && s.attrQuote == 0) {
    endPlainLine(s);
  } else if (s.inTag && s.attrQuote != 0) {
    routeAttributeCharacter(s);
  } else if (s.inTag) {
    routeTagCharacter(s);
  } else {
    routeText(s);
  }
}

/// B to J for one character of the page.
void processCharacter(OptimizerState& s) {
  // The CSS of a STYLE element goes to its compactor, but its end tag.
  if (s.styleSheet && takeStyleCharacter(s)) return;
  openers(s);
  if (s.inTag) startAttributeValue(s);
  if (s.inScript) trackScript(s);
  normaliseWhitespace(s);
  if (!dropWhitespace(s)) route(s);
  endTagName(s);
  endAttributeValue(s);
  endTag(s);
}

}  // namespace

void OptimizerState::reset(const Options& pageOptions, const WriteFunction* writer) {
  tagText.clear();
  tagKey.clear();
  attrValue.clear();
  lineBuf.clear();
  outBuf.clear();
  outBuf.push_back(' ');
  prevLineLast = 0;
  prev3 = prev2 = prev1 = cur = next = 0;
  position = 0;
  lookAhead = lookEnd = nullptr;
  inTag = capturingName = ssiTag = 0;
  attrQuote = attrQuoted = attrPlain = attrOtherQuote = 0;
  preDepth = xmpDepth = textareaDepth = preformatted = 0;
  rawText = {};
  strongStack.depth = emStack.depth = 0;
  charsetDeclared = 0;
  // References follow where SVG, MathML and NOSCRIPT begin and end too.
  reduceTags = pageOptions.dropDefaultAttributes || pageOptions.dropVoidSlash ||
               pageOptions.compactCss || pageOptions.decodeCharRefs;
  textTail = textTailBeforeMarkup = valueTail = OutputTail{};
  lineJointNoted = refsPaused = spacedEquals = 0;
  pageUtf8 = 0;
  sniffing = pageOptions.decodeCharRefs;
  sniffer.reset();
  svgDepth = mathDepth = inNoscript = afterPlaintext = 0;
  styleSheet = 0;
  waitingClose = waitingInOut = paragraphOpen = pairedInOut = 0;
  pairedLength = 0;
  inComment = 0;
  inScript = scriptQuote = scriptComment = scriptEscape = 0;
  inRegex = regexClass = regexEscape = literalClosed = scriptLiteral = braceNewline = 0;
  keptComment = keptCommentEnd = 0;
  templateLevel = templateDollar = 0;
  closingSlash = openingStar = 0;
  lastOut = lastText = lineEnded = lineOpensWithText = 0;
  lineText = outText = writtenText = lineTextBeforeMarkup = 0;
  lastTextBeforeMarkup = lineOpensWithBlank = chunkWritten = 0;
  provisionalSpace = 0;
  lineOpensTag = lineEndTag = prevLineEndTag = prevLineEndWaits = prevLineEndDropped = 0;
  textRun = 0;
  firstTagPending = 1;
  lineStartsInline = inlineRun = prevInlineRun = 0;
  inlineLead = leadSpace = prevLeadSpace = 0;
  options = pageOptions;
  // x leaves out closing P and LI tags by d's rules.
  optionalTags = pageOptions.dropOptionalTags;
  if (optionalTags) options.dropClosingPLi = true;
  // Asked for by d they go by d's rules alone; taken on by x, only where
  // the tree stays the same.
  mendClosingPLi = optionalTags && !pageOptions.dropClosingPLi;
  reduceTags = reduceTags || optionalTags;
  openDepth = openLost = opaqueDepth = templateDepth = headSeen = bodySeen = waitingStart = 0;
  formattingLeft = lineOpensWithDropped = bodyEnded = 0;
  std::fill(std::begin(openCounts), std::end(openCounts), std::uint16_t{0});
  waitingElement = waitingParent = omittedBefore = Element::Other;
  actingTraits = actingTraitsFor(options);
  copiesTags = !options.capitalizeTags && !options.dropAlt && !options.squeezeAltSpaces;
  write = writer;
  writeFailed = false;
  readBlock.resize(kReadBlockSize + 1 + kReadBlockTail);
}

namespace {

/// Where the pass stands in its input between two calls: the bytes in view
/// are `in` to `inEnd` in the state's read block.
struct InputCursor {
  const unsigned char* in = nullptr;
  const unsigned char* inEnd = nullptr;
  bool inputEnded = false;
};

/// What a fill function returns when it has no bytes yet, but may later.
constexpr std::ptrdiff_t kNoInputYet = -2;

/// How far a call into the pass got.
enum class Progress { Ended, NeedsInput, ReadError, WriteError };

/// Puts the cursor at the start of a freshly reset state's read block.
InputCursor startOfInput(OptimizerState& s) {
  InputCursor cursor;
  cursor.in = cursor.inEnd = reinterpret_cast<const unsigned char*>(s.readBlock.data() + 1);
  return cursor;
}

/// Runs the pass from where `cursor` stands until the input ends or `fill`
/// has nothing yet (kNoInputYet), which leaves the cursor ready to go on.
/// `fill` is called like a ReadFunction.
template <typename Fill>
Progress continuePass(OptimizerState& s, InputCursor& cursor, Fill& fill, bool takeRuns) {
  // The block is read from its second byte on; the first holds `cur` at
  // each read, so the bytes of the window from `cur` on always stand side
  // by side in memory, and a run is appended in one copy. A NUL byte after
  // the bytes read ends every run scan. Before the bytes in view run short
  // of the look-ahead, the few left are moved to the front and the rest of
  // the block is read after them.
  char* const block = s.readBlock.data() + 1;
  const std::size_t blockSize = kReadBlockSize;
  // Locals, not the cursor's fields, in the loop: the writes through char
  // pointers would otherwise make the compiler reload them every time.
  const std::size_t keepInView = s.options.decodeCharRefs ? kRefLookAhead : kLookAhead;
  const unsigned char* in = cursor.in;
  const unsigned char* inEnd = cursor.inEnd;
  bool inputEnded = cursor.inputEnded;
  for (;;) {
    // A: read ahead.
    if (!inputEnded && static_cast<std::size_t>(inEnd - in) <= keepInView) {
      const auto kept = static_cast<std::size_t>(inEnd - in);
      std::memmove(block, in, kept);
      block[-1] = static_cast<char>(s.cur);
      std::size_t filled = kept;
      // Under x the page's first bytes are read whole before the first
      // step: whether it is UTF-8 is known before any reference.
      while (!inputEnded && (filled <= keepInView || s.sniffing)) {
        const std::size_t room = blockSize - filled;
        const std::ptrdiff_t got = fill(block + filled, room);
        if (got == kNoInputYet) {
          // Called again with more input, this step starts over on the
          // bytes kept so far, now at the front of the block.
          cursor.in = reinterpret_cast<const unsigned char*>(block);
          cursor.inEnd = cursor.in + filled;
          cursor.inputEnded = false;
          return Progress::NeedsInput;
        }
        if (got < 0 || static_cast<std::size_t>(got) > room) return Progress::ReadError;
        inputEnded = got == 0;
        if (s.sniffing) sniffPage(s, block + filled, static_cast<std::size_t>(got), inputEnded);
        filled += static_cast<std::size_t>(got);
      }
      block[filled] = 0;
      in = reinterpret_cast<const unsigned char*>(block);
      inEnd = in + filled;
    }
    bool endOfInput = in == inEnd;
    s.next = endOfInput ? 0 : *in++;
    s.lookAhead = in;
    s.lookEnd = inEnd;
    // A carriage return without a line feed after it ends a line as one.
    if (s.cur == '\r' && s.next != '\n') s.cur = '\n';

    bool decoded = false;
    if (s.cur == '&' && s.options.decodeCharRefs && !endOfInput) {
      char characters[8];
      std::size_t length = 0;
      const std::size_t count = takeCharRef(s, in - 2, inEnd, inputEnded, characters, length);
      if (count != 0) {
        // The reference is written as its characters: they go through the
        // steps as if the page held them, the last one as `cur`, with the
        // byte after the reference as `next`.
        for (std::size_t i = 0; i + 1 < count; ++i) {
          s.cur = static_cast<unsigned char>(characters[i]);
          s.next = static_cast<unsigned char>(characters[i + 1]);
          processCharacter(s);
          s.prev3 = s.prev2;
          s.prev2 = s.prev1;
          s.prev1 = s.cur;
        }
        s.cur = static_cast<unsigned char>(characters[count - 1]);
        in += length - 2;
        endOfInput = in == inEnd;
        s.next = endOfInput ? 0 : *in++;
        s.lookAhead = in;
        s.position += length - 1;
        decoded = true;
      }
    }

    if (takeRuns && !endOfInput && !decoded) {
      // The bytes up to the next one that needs a decision go in one step;
      // the last look-ahead's worth of a block waits for the next read,
      // unless the input has ended.
      const unsigned char* const runEnd =
          inputEnded ? inEnd : inEnd - std::min<std::size_t>(keepInView, inEnd - in);
      const std::size_t taken = takeRun(s, in - 1, runEnd);
      if (s.writeFailed) return Progress::WriteError;
      if (taken != 0) {
        in += taken - 1;
        continue;
      }
    }

    if (s.cur != 0) processCharacter(s);
    // K: a line ends at a line feed, before a NUL byte and at the end. (A
    // NUL byte in a style sheet ends none: see style_sheets.cpp.)
    if (s.styleSheet && endOfInput) endStyleSheet(s);
    if (s.lineEnded || (s.next == 0 && (endOfInput || !s.styleSheet))) endLine(s, endOfInput);
    if (s.writeFailed) return Progress::WriteError;

    // L: shift the window.
    s.prev3 = s.prev2;
    s.prev2 = s.prev1;
    s.prev1 = s.cur;
    s.cur = s.next;
    ++s.position;
    if (endOfInput) return Progress::Ended;
  }
}

PassResult resultOf(Progress progress) {
  switch (progress) {
    case Progress::Ended:
      return PassResult::Ok;
    case Progress::WriteError:
      return PassResult::WriteError;
    case Progress::NeedsInput:
    case Progress::ReadError:
      break;
  }
  return PassResult::ReadError;
}

}  // namespace

PassResult runPass(OptimizerState& s, const ReadFunction& read,
                   const WriteFunction& write, const Options& options, bool takeRuns) {
  s.reset(options, &write);
  InputCursor cursor = startOfInput(s);
  // A read function has no "not yet": every error it reports is one.
  auto fill = [&read](char* buffer, std::size_t capacity) {
    const std::ptrdiff_t got = read(buffer, capacity);
    return got < 0 ? std::ptrdiff_t{-1} : got;
  };
  return resultOf(continuePass(s, cursor, fill, takeRuns));
}

/// A pass fed by push(): the bytes of the current push call, the cursor
/// between calls, and the write function, which must outlive the pass.
struct PushedPass {
  WriteFunction write;
  InputCursor cursor;
  std::string_view pending;
  bool open = false;
  bool ending = false;
  PassResult result = PassResult::Ok;
};

Optimizer::Optimizer()
    : state_(std::make_unique<OptimizerState>()), pushed_(std::make_unique<PushedPass>()) {}
Optimizer::~Optimizer() = default;

PassResult Optimizer::run(const ReadFunction& read, const WriteFunction& write,
                          const Options& options) {
  pushed_->open = false;
  return runPass(*state_, read, write, options, true);
}

void Optimizer::begin(const Options& options, WriteFunction write) {
  PushedPass& pass = *pushed_;
  pass.write = std::move(write);
  state_->reset(options, &pass.write);
  pass.cursor = startOfInput(*state_);
  pass.pending = {};
  pass.open = true;
  pass.ending = false;
  pass.result = PassResult::Ok;
}

PassResult Optimizer::push(std::string_view data) {
  PushedPass& pass = *pushed_;
  if (!pass.open) return PassResult::WriteError;
  pass.pending = data;
  // The pushed bytes stand in for a read function that gives what it has,
  // then "not yet" until the next push, or the end once finish() is called.
  auto fill = [&pass](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
    if (pass.pending.empty()) return pass.ending ? 0 : kNoInputYet;
    const std::size_t n = std::min(capacity, pass.pending.size());
    std::memcpy(buffer, pass.pending.data(), n);
    pass.pending.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
  };
  const Progress progress = continuePass(*state_, pass.cursor, fill, true);
  pass.pending = {};
  if (progress == Progress::NeedsInput) return PassResult::Ok;
  pass.open = false;
  pass.result = resultOf(progress);
  return pass.result;
}

PassResult Optimizer::finish() {
  PushedPass& pass = *pushed_;
  if (!pass.open) return PassResult::WriteError;
  pass.ending = true;
  return push({});
}

namespace {

/// Runs one pass over a page held in memory, each chunk to `write`.
void runOnMemory(std::string_view page, const Options& options,
                 const WriteFunction& write, bool takeRuns) {
  OptimizerState state;
  runPass(
      state,
      [&page](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
        const std::size_t n = std::min(capacity, page.size());
        if (n > 0) std::memcpy(buffer, page.data(), n);
        page.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
      },
      write, options, takeRuns);
}

std::string collect(std::string_view page, const Options& options,
                    std::vector<std::string>* chunks, bool takeRuns) {
  std::string result;
  runOnMemory(
      page, options,
      [&result, chunks](std::string_view chunk) {
        result += chunk;
        if (chunks != nullptr) chunks->emplace_back(chunk);
        return true;
      },
      takeRuns);
  return result;
}

}  // namespace

std::string optimize(std::string_view page, const Options& options) {
  return collect(page, options, nullptr, true);
}

std::string optimize(std::string_view page, const Options& options,
                     std::vector<std::string>& chunks) {
  return collect(page, options, &chunks, true);
}

std::string optimizeStepByStep(std::string_view page, const Options& options,
                               std::vector<std::string>* chunks) {
  return collect(page, options, chunks, false);
}

}  // namespace vokra
