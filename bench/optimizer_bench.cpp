// Throughput of the in-memory engine over generated pages.
#include <benchmark/benchmark.h>

#include <string>

#include "optimizer/optimizer.h"

namespace {

std::string makePage(std::size_t size) {
  static const std::string kBlock =
      "<p>Some <b>bold</b> text,\n   and a <a href=\"x.html\">link</a>.</p>\n";
  std::string page;
  page.reserve(size + kBlock.size());
  while (page.size() < size) page += kBlock;
  return page;
}

void BM_OptimizeMixed(benchmark::State& state) {
  const std::string page = makePage(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vokra::optimize(page));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_OptimizeMixed)->Range(1 << 10, 8 << 20);

}  // namespace
