// Throughput of the in-memory engine, in bytes per second, over the pages of
// a generated corpus, by page size and by option set.
//
// The corpus is the directory named by VOKRA_CORPUS, as written by
// bench/make_corpus.py; without it, the pages of examples/site stand in,
// repeated to each size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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
  }
  return o;
}

/// One pass over every page of one size class, through one optimizer.
void optimizeCorpus(benchmark::State& state, std::string_view letters) {
  const auto& bySize = corpus();
  const auto found = bySize.find(static_cast<std::size_t>(state.range(0)));
  if (found == bySize.end()) {
    state.SkipWithError("no page of this size in the corpus");
    return;
  }
  const vokra::Options options = parse(letters);
  vokra::Optimizer optimizer;
  std::string output;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& page : found->second) {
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
      bytes += static_cast<std::int64_t>(page.size());
    }
  }
  state.SetBytesProcessed(bytes);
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

/// Long runs of plain text: the fastest case.
void BM_PlainText(benchmark::State& state) {
  std::string page;
  while (page.size() < static_cast<std::size_t>(state.range(0))) {
    page += "Plain text of a page, one long paragraph with words and spaces\n";
  }
  vokra::Optimizer optimizer;
  for (auto _ : state) {
    std::string_view rest = page;
    std::size_t written = 0;
    optimizer.run(
        [&rest](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
          const std::size_t n = std::min(capacity, rest.size());
          rest.copy(buffer, n);
          rest.remove_prefix(n);
          return static_cast<std::ptrdiff_t>(n);
        },
        [&written](std::string_view chunk) {
          written += chunk.size();
          return true;
        },
        {});
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_PlainText)->Arg(1 << 20)->Arg(16 << 20);

}  // namespace
