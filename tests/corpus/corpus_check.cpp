// Checks the pass against the step-by-step pass on every page of a corpus
// (as bench/make_corpus.py writes one): the same bytes and the same chunks,
// for each option set. Prints the first difference and fails on it.
//
// Usage: vokra_corpus_check DIRECTORY
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "optimizer/optimizer.h"
#include "optimizer/reference.h"
#include "tests/support/option_letters.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

vokra::Options parse(std::string_view letters) {
  vokra::Options options;
  for (char letter : letters) vokra::tests::setOptionLetter(options, letter);
  return options;
}

/// Where two texts first differ.
std::size_t firstDifference(std::string_view a, std::string_view b) {
  return static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()),
                                                b.begin())
                                      .first -
                                  a.begin());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vokra_corpus_check DIRECTORY\n", stderr);
    return 2;
  }
  std::vector<fs::path> pages;
  for (const auto& entry : fs::recursive_directory_iterator(argv[1])) {
    if (entry.is_regular_file()) pages.push_back(entry.path());
  }
  std::sort(pages.begin(), pages.end());
  if (pages.empty()) {
    std::fputs("vokra_corpus_check: no pages\n", stderr);
    return 1;
  }
  constexpr std::string_view kOptionSets[] = {"", "t", "c", "rdm", "sa", "s", "rdctmsa"};
  const auto started = std::chrono::steady_clock::now();
  std::uintmax_t bytes = 0;
  for (const fs::path& path : pages) {
    const std::string page = readFile(path);
    bytes += page.size();
    for (std::string_view letters : kOptionSets) {
      const vokra::Options options = parse(letters);
      std::vector<std::string> chunks, referenceChunks;
      const std::string output = vokra::optimize(page, options, chunks);
      const std::string reference = vokra::optimizeStepByStep(page, options, &referenceChunks);
      if (output != reference) {
        std::printf("%s, options '%.*s': output differs from byte %zu on\n", path.c_str(),
                    static_cast<int>(letters.size()), letters.data(),
                    firstDifference(output, reference));
        return 1;
      }
      if (chunks != referenceChunks) {
        std::printf("%s, options '%.*s': same output, other chunks (%zu, not %zu)\n",
                    path.c_str(), static_cast<int>(letters.size()), letters.data(),
                    chunks.size(), referenceChunks.size());
        return 1;
      }
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::printf("%zu pages, %.1f MB, %zu option sets: the same as step by step (%.1f s)\n",
              pages.size(), static_cast<double>(bytes) / (1 << 20), std::size(kOptionSets),
              took.count());
  return 0;
}
