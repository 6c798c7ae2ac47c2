// Throughput of the pieces of option x on their own, each beside the trivial
// per-byte loop (bench/trivial_loop.h) over the same bytes in the same
// iterations, with the piece's speed as a share of the loop's ("of_loop"):
// the CSS compactor over generated style sheets, and the reading and
// choosing of character references over text that holds one every few
// words, by size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/trivial_loop.h"
#include "optimizer/buffer.h"
#include "optimizer/char_refs.h"
#include "optimizer/css.h"

namespace {

/// A style sheet of about `size` bytes, written as people write them:
/// indented rules, comments, a media block, strings, url() and a custom
/// property.
std::string styleSheet(std::size_t size) {
  std::string css;
  for (int i = 0; css.size() < size; ++i) {
    const std::string n = std::to_string(i);
    css += "/* section " + n + " */\n.nav-item-" + n + " > a:hover,\n.menu li.active {\n";
    css += "    color: #3366ff;\n    margin: 0 auto 1em;\n";
    css += "    background: url(\"img/bg-" + n + ".png\") no-repeat;\n";
    css += "    font-family: \"Helvetica Neue\", Arial, sans-serif;\n";
    css += "    --gap-" + n + ": calc(1px + 2em);\n}\n";
    css += "@media (max-width: 600px) {\n  .col-" + n + " { width: calc(100% - 10px); }\n}\n";
  }
  return css;
}

/// Running text of about `size` bytes with a reference every few words.
std::string textWithReferences(std::size_t size) {
  static const char* const kRefs[] = {"&amp;", "&lt;",   "&gt;",     "&quot;", "&#39;",
                                      "&nbsp;", "&eacute;", "&#x2014;", "&copy;", "&hellip;"};
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += "Some words of running text here and ";
    text += kRefs[i % 10];
    text += " more ";
  }
  return text;
}

/// Times `piece` and the trivial loop over `input`, one after the other in
/// each iteration, and reports both and the ratio.
template <class Piece>
void sideBySide(benchmark::State& state, const std::string& input, Piece piece) {
  using Clock = std::chrono::steady_clock;
  std::vector<unsigned char> loopOut(input.size());
  vokra::ByteBuffer out;
  double pieceSeconds = 0;
  double loopSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    out.resize(0);
    piece(input, out);
    benchmark::DoNotOptimize(out.data());
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(vokra::bench::trivialLoop(
        reinterpret_cast<const unsigned char*>(input.data()), input.size(), loopOut.data()));
    const auto t2 = Clock::now();
    pieceSeconds += std::chrono::duration<double>(t1 - t0).count();
    loopSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double bytes = static_cast<double>(input.size()) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["piece_MBps"] = bytes / pieceSeconds / 1e6;
  state.counters["loop_MBps"] = bytes / loopSeconds / 1e6;
  state.counters["of_loop"] = loopSeconds / pieceSeconds;
  state.counters["out_share"] = static_cast<double>(out.size()) / static_cast<double>(input.size());
}

void BM_CssCompactor(benchmark::State& state) {
  const std::string css = styleSheet(static_cast<std::size_t>(state.range(0)));
  sideBySide(state, css, [](const std::string& in, vokra::ByteBuffer& out) {
    vokra::CssCompactor compactor;
    compactor.reset(false);
    // As the pass would feed it: a read block at a time.
    constexpr std::size_t kBlock = 64 * 1024;
    for (std::size_t i = 0; i < in.size(); i += kBlock) {
      compactor.feed(in.data() + i, std::min(kBlock, in.size() - i), out);
    }
    compactor.finish(out);
  });
}
BENCHMARK(BM_CssCompactor)->RangeMultiplier(16)->Range(4 << 10, 1 << 20);

void BM_CharRefs(benchmark::State& state) {
  const std::string text = textWithReferences(static_cast<std::size_t>(state.range(0)));
  sideBySide(state, text, [](const std::string& in, vokra::ByteBuffer& out) {
    vokra::OutputTail tail;
    for (std::size_t i = 0; i < in.size();) {
      // Text up to the next '&' goes as a run, as the pass takes it.
      const void* amp = std::memchr(in.data() + i, '&', in.size() - i);
      const std::size_t runEnd =
          amp == nullptr ? in.size() : static_cast<std::size_t>(static_cast<const char*>(amp) - in.data());
      if (runEnd > i) {
        out.append(in.data() + i, runEnd - i);
        tail.push(in.data() + i, runEnd - i);
        i = runEnd;
        continue;
      }
      const char c = in[i];
      if (c == '&') {
        const vokra::CharRef ref = vokra::readCharRef(in.data() + i, in.size() - i, true, false);
        if (ref.status == vokra::RefStatus::Reference) {
          const vokra::RefFollow follow{in.data() + i + ref.length, in.size() - i - ref.length, true};
          if (vokra::chooseCharRef(ref, vokra::RefPlace::Text, tail, follow, true) ==
              vokra::RefChoice::Write) {
            char bytes[8];
            const std::size_t n = vokra::writeCharRef(ref, bytes);
            for (std::size_t k = 0; k < n; ++k) {
              out.push_back(bytes[k]);
              tail.push(static_cast<unsigned char>(bytes[k]));
            }
            i += ref.length;
            continue;
          }
        }
      }
      out.push_back(c);
      tail.push(static_cast<unsigned char>(c));
      ++i;
    }
  });
}
BENCHMARK(BM_CharRefs)->RangeMultiplier(16)->Range(4 << 10, 1 << 20);

}  // namespace
