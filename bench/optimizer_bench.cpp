// Throughput of the in-memory engine, in bytes per second, over the pages of
// a generated corpus, by page size and by option set; beside it, measured in
// the same iterations over the same bytes, a trivial per-byte loop
// (bench/trivial_loop.h) and memcpy, with the engine's speed as a share of
// the loop's ("of_loop"), so that the ratio comes from one run under one
// load.
//
// The corpus is the directory named by VOKRA_CORPUS, as written by
// bench/make_corpus.py; without it, the pages of examples/site stand in,
// repeated to each size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/trivial_loop.h"
#include "optimizer/optimizer.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

/// Pages by size class: the largest power of four not above their size.
const std::map<std::size_t, std::vector<std::string>>& corpus() {
  static const auto pages = [] {
    std::map<std::size_t, std::vector<std::string>> bySize;
    auto add = [&bySize](std::string page) {
      std::size_t size = 1024;
      while (size * 4 <= page.size()) size *= 4;
      bySize[size].push_back(std::move(page));
    };
    if (const char* dir = std::getenv("VOKRA_CORPUS")) {
      for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) add(readFile(entry.path()));
      }
    } else {
      std::string sample;
      for (const auto& entry : fs::recursive_directory_iterator(VOKRA_SOURCE_DIR "/examples/site")) {
        if (entry.is_regular_file()) sample += readFile(entry.path());
      }
      for (std::size_t size = 1024; size <= (16u << 20); size *= 4) {
        std::string page;
        while (page.size() < size) page += sample;
        add(std::move(page));
      }
    }
    return bySize;
  }();
  return pages;
}

vokra::Options parse(std::string_view letters) {
  vokra::Options o;
  for (char c : letters) {
    o.replaceStrongEm |= c == 'r';
    o.dropClosingPLi |= c == 'd';
    o.smartComments |= c == 'c';
    o.capitalizeTags |= c == 't';
    o.dropMetaContentType |= c == 'm';
    o.squeezeAltSpaces |= c == 's';
    o.dropAlt |= c == 'a';
    if (c == 'x') vokra::setXOptions(o);
  }
  return o;
}

using Clock = std::chrono::steady_clock;

/// Seconds since `start`.
double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/// Runs the engine over `page` into `output`, as a caller holding the page
/// in memory would.
void runEngine(vokra::Optimizer& optimizer, const std::string& page, std::string& output,
               const vokra::Options& options) {
  std::string_view rest = page;
  output.clear();
  optimizer.run(
      [&rest](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
        const std::size_t n = std::min(capacity, rest.size());
        rest.copy(buffer, n);
        rest.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
      },
      [&output](std::string_view chunk) {
        output += chunk;
        return true;
      },
      options);
  benchmark::DoNotOptimize(output.data());
}

/// Each iteration passes the engine, then the trivial loop, then memcpy
/// over `pages`; the time reported is the engine's, and the counters give
/// all three in MB/s and the engine's share of the loop's speed.
void compareOn(benchmark::State& state, const std::vector<std::string>& pages,
               const vokra::Options& options) {
  vokra::Optimizer optimizer;
  std::string output;
  std::size_t largest = 0;
  for (const std::string& page : pages) largest = std::max(largest, page.size());
  std::vector<unsigned char> copy(largest);
  double engine = 0, loop = 0, memcpyTime = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    for (const std::string& page : pages) runEngine(optimizer, page, output, options);
    engine += since(start);
    // The benchmark's own time and rate are the engine's alone.
    state.PauseTiming();
    start = Clock::now();
    for (const std::string& page : pages) {
      const std::size_t n = vokra::bench::trivialLoop(
          reinterpret_cast<const unsigned char*>(page.data()), page.size(), copy.data());
      benchmark::DoNotOptimize(n);
      benchmark::ClobberMemory();
    }
    loop += since(start);
    start = Clock::now();
    for (const std::string& page : pages) {
      std::memcpy(copy.data(), page.data(), page.size());
      benchmark::ClobberMemory();
    }
    memcpyTime += since(start);
    state.ResumeTiming();
    for (const std::string& page : pages) bytes += static_cast<std::int64_t>(page.size());
  }
  state.SetBytesProcessed(bytes);
  // In MB of 10^6 bytes, all three alike (bytes_per_second counts 2^20).
  const double megabytes = static_cast<double>(bytes) / 1e6;
  state.counters["engine_MB/s"] = megabytes / engine;
  state.counters["loop_MB/s"] = megabytes / loop;
  state.counters["memcpy_MB/s"] = megabytes / memcpyTime;
  state.counters["of_loop"] = loop / engine;
}

/// One pass over every page of one size class, through one optimizer.
void optimizeCorpus(benchmark::State& state, std::string_view letters) {
  const auto& bySize = corpus();
  const auto found = bySize.find(static_cast<std::size_t>(state.range(0)));
  if (found == bySize.end()) {
    state.SkipWithError("no page of this size in the corpus");
    return;
  }
  compareOn(state, found->second, parse(letters));
}

/// Every page of the corpus, pages of every size as they come.
const std::vector<std::string>& wholeCorpus() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> pages;
    for (const auto& [size, group] : corpus()) pages.insert(pages.end(), group.begin(), group.end());
    return pages;
  }();
  return all;
}

/// One pass over every page of the corpus.
void optimizeWholeCorpus(benchmark::State& state, std::string_view letters) {
  compareOn(state, wholeCorpus(), parse(letters));
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  for (std::int64_t size = 1024; size <= (4 << 20); size *= 4) benchmark->Arg(size);
}

void BM_NoOptions(benchmark::State& state) { optimizeCorpus(state, ""); }
void BM_TagOptions(benchmark::State& state) { optimizeCorpus(state, "rdctm"); }
void BM_AllOptions(benchmark::State& state) { optimizeCorpus(state, "rdctmsa"); }
BENCHMARK(BM_NoOptions)->Apply(sizes);
BENCHMARK(BM_TagOptions)->Apply(sizes);
BENCHMARK(BM_AllOptions)->Apply(sizes);

/// The whole corpus, pages of every size as they come.
void BM_CorpusNoOptions(benchmark::State& state) { optimizeWholeCorpus(state, ""); }
void BM_CorpusAllOptions(benchmark::State& state) { optimizeWholeCorpus(state, "rdctmsa"); }
void BM_CorpusX(benchmark::State& state) { optimizeWholeCorpus(state, "x"); }
void BM_CorpusCX(benchmark::State& state) { optimizeWholeCorpus(state, "cx"); }
void BM_CorpusC(benchmark::State& state) { optimizeWholeCorpus(state, "c"); }
BENCHMARK(BM_CorpusNoOptions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorpusAllOptions)->Unit(benchmark::kMillisecond);
// x beside no options, and cx beside c: the same pages in the same run.
BENCHMARK(BM_CorpusX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorpusC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorpusCX)->Unit(benchmark::kMillisecond);

/// x with one of its reductions left out: beside BM_CorpusX, in the same
/// run (or in instructions), what that reduction costs.
void BM_CorpusXWithout(benchmark::State& state, bool vokra::Options::*reduction) {
  vokra::Options options = parse("x");
  options.*reduction = false;
  compareOn(state, wholeCorpus(), options);
}
BENCHMARK_CAPTURE(BM_CorpusXWithout, DefaultAttributes, &vokra::Options::dropDefaultAttributes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CorpusXWithout, VoidSlash, &vokra::Options::dropVoidSlash)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CorpusXWithout, Css, &vokra::Options::compactCss)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CorpusXWithout, OptionalTags, &vokra::Options::dropOptionalTags)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CorpusXWithout, CharRefs, &vokra::Options::decodeCharRefs)
    ->Unit(benchmark::kMillisecond);

/// Long runs of plain text: the fastest case.
void BM_PlainText(benchmark::State& state) {
  std::string page;
  while (page.size() < static_cast<std::size_t>(state.range(0))) {
    page += "Plain text of a page, one long paragraph with words and spaces\n";
  }
  compareOn(state, {page}, {});
}
BENCHMARK(BM_PlainText)->Arg(1 << 20)->Arg(16 << 20);

}  // namespace
