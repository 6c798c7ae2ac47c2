// The floor the engine is measured against: the least a per-byte rewriter of
// HTML can do. Five states (text, tag, quoted value, comment, script), one
// switch per byte, every byte copied to the output but a blank after a
// blank. It makes no page smaller in any useful way; it only shows what one
// decision per byte costs on this machine.
#pragma once

#include <cstddef>

namespace vokra::bench {

/// Runs the loop over `size` bytes from `in` into `out` (room for `size`
/// bytes); returns how many bytes it wrote. Never inlined, so that a
/// profile shows its cost apart, and aligned to a cache line, so that its
/// speed does not move with the code around it: unaligned, the same loop
/// ran at 585 MB/s in one build of the benchmark and 655 in the next.
[[gnu::noinline, gnu::aligned(64)]] inline std::size_t trivialLoop(const unsigned char* in, std::size_t size, unsigned char* out) {
  enum State { kText, kTag, kValue, kComment, kScript };
  State state = kText;
  unsigned char quote = 0;
  unsigned char prev = 0;
  std::size_t tagStart = 0;
  bool blank = false;
  std::size_t n = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = in[i];
    switch (state) {
      case kText:
        if (c == '<') {
          state = kTag;
          tagStart = i;
        }
        break;
      case kTag:
        if (c == '"' || c == '\'') {
          quote = c;
          state = kValue;
        } else if (c == '-' && prev == '!') {
          state = kComment;
        } else if (c == '>') {
          // "<script>" starts a script, crudely: seven bytes and an 's'.
          state = i - tagStart == 7 && in[tagStart + 1] == 's' ? kScript : kText;
        }
        break;
      case kValue:
        if (c == quote) state = kTag;
        break;
      case kComment:
        if (c == '>' && prev == '-') state = kText;
        break;
      case kScript:
        if (c == '/' && prev == '<') state = kTag;
        break;
    }
    const bool isBlank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    out[n] = c;
    n += !(isBlank && blank);
    blank = isBlank;
    prev = c;
  }
  return n;
}

}  // namespace vokra::bench
