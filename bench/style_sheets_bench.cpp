// The engine's speed with x beside its speed without x, and with x beside x
// without CSS compaction, on pages that hold style sheets: the contenders
// take turns over the same pages in every iteration (which goes first
// alternates), so that a shared, noisy machine slows them alike. The
// counters give each contender's MB/s and the ratios ("x_of_none": x's
// speed as a share of no options'; "css_of_rest": x's as a share of x's
// without compactCss).
//
// The pages are those of the directory named by VOKRA_CORPUS (real pages:
// the STYLE elements of documentation, say), or else generated ones: a
// head with a style sheet of the size given, then as much running text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "optimizer/optimizer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// A style sheet of about `size` bytes, written as people write them.
std::string styleSheet(std::size_t size) {
  std::string css;
  for (int i = 0; css.size() < size; ++i) {
    const std::string n = std::to_string(i);
    css += "/* section " + n + " */\n.nav-item-" + n + " > a:hover,\n.menu li.active {\n";
    css += "    color: #3366ff;\n    margin: 0 auto 1em;\n";
    css += "    background: url(\"img/bg-" + n + ".png\") no-repeat;\n";
    css += "    font-family: \"Helvetica Neue\", Arial, sans-serif;\n}\n";
    css += "@media (max-width: 600px) {\n  .col-" + n + " { width: calc(100% - 10px); }\n}\n";
  }
  return css;
}

/// The pages to run on: VOKRA_CORPUS's, or one generated page with a sheet
/// of `sheetSize` bytes and as much text.
std::vector<std::string> pages(std::size_t sheetSize) {
  std::vector<std::string> found;
  if (const char* dir = std::getenv("VOKRA_CORPUS")) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      found.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return found;
  }
  std::string page = "<!DOCTYPE html>\n<html>\n<head>\n<title>Page</title>\n<style type=\"text/css\">\n" +
                     styleSheet(sheetSize) + "</style>\n</head>\n<body>\n";
  for (int i = 0; page.size() < 2 * sheetSize; ++i) {
    page += "<p class=\"text\">Some words of running text, <a href=\"p" + std::to_string(i) +
            ".html\">a link</a> and\n    more words on the next line.</p>\n";
  }
  found.push_back(page + "</body>\n</html>\n");
  return found;
}

/// One pass over `all` with `options`, in seconds.
double pass(vokra::Optimizer& optimizer, const std::vector<std::string>& all,
            const vokra::Options& options, std::string& output) {
  const Clock::time_point start = Clock::now();
  for (const std::string& page : all) {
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
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_StyleSheetsX(benchmark::State& state) {
  const std::vector<std::string> all = pages(static_cast<std::size_t>(state.range(0)));
  vokra::Options none, x, rest;
  vokra::setXOptions(x);
  rest = x;
  rest.compactCss = false;
  const vokra::Options* const contenders[] = {&none, &x, &rest};
  double seconds[3] = {};
  vokra::Optimizer optimizer;
  std::string output;
  std::int64_t bytes = 0;
  for (const std::string& page : all) bytes += static_cast<std::int64_t>(page.size());
  int turn = 0;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      const int which = (turn + i) % 3;
      seconds[which] += pass(optimizer, all, *contenders[which], output);
    }
    ++turn;
  }
  const double megabytes = static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e6;
  state.SetBytesProcessed(bytes * state.iterations() * 3);
  state.counters["none_MB/s"] = megabytes / seconds[0];
  state.counters["x_MB/s"] = megabytes / seconds[1];
  state.counters["x_of_none"] = seconds[0] / seconds[1];
  state.counters["css_of_rest"] = seconds[2] / seconds[1];
}
BENCHMARK(BM_StyleSheetsX)->Arg(16 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
