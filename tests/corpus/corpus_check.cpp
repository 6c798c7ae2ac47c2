// Checks the pass against the step-by-step pass on every page of a corpus
// (as bench/make_corpus.py writes one): the same bytes and the same chunks,
// for each option set (those of the table tests and a few more, or with
// "all" every one of the 256). Checks too that a second pass over the
// output, with the same options, changes nothing: a site optimized after
// every build is not rewritten each time. Prints the first difference and
// fails on it.
//
// Usage: vokra_corpus_check DIRECTORY [all]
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
#include "tests/optimizer/cases.h"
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
  const bool allSets = argc == 3 && std::string_view(argv[2]) == "all";
  if (argc != 2 && !allSets) {
    std::fputs("usage: vokra_corpus_check DIRECTORY [all]\n", stderr);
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
  std::vector<vokra::Options> optionSets;
  std::vector<std::string> setNames;
  if (allSets) {
    constexpr std::string_view kLetters = vokra::tests::kBitLetters;
    for (unsigned bits = 0; bits < (1u << kLetters.size()); ++bits) {
      optionSets.push_back(vokra::tests::optionsFromBits(bits));
      std::string name;
      for (std::size_t bit = 0; bit < kLetters.size(); ++bit) {
        if ((bits >> bit) & 1u) name += kLetters[bit];
      }
      setNames.push_back(name);
    }
  } else {
    std::vector<std::string_view> letterSets = {"", "t", "c", "rdm", "sa", "s", "rdctmsa",
                                                  "x", "cx", "rdctmsax"};
    for (const vokra::tests::Row& row : vokra::tests::allRows()) letterSets.push_back(row.options);
    std::sort(letterSets.begin(), letterSets.end());
    letterSets.erase(std::unique(letterSets.begin(), letterSets.end()), letterSets.end());
    for (std::string_view letters : letterSets) {
      optionSets.push_back(parse(letters));
      setNames.emplace_back(letters);
    }
  }
  const auto started = std::chrono::steady_clock::now();
  std::uintmax_t bytes = 0;
  for (const fs::path& path : pages) {
    const std::string page = readFile(path);
    bytes += page.size();
    for (std::size_t set = 0; set < optionSets.size(); ++set) {
      const vokra::Options& options = optionSets[set];
      const std::string_view letters = setNames[set];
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
      const std::string again = vokra::optimize(output, options);
      if (again != output) {
        std::printf("%s, options '%.*s': a second pass changes the output from byte %zu on\n",
                    path.c_str(), static_cast<int>(letters.size()), letters.data(),
                    firstDifference(again, output));
        return 1;
      }
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::printf("%zu pages, %.1f MB, %zu option sets: the same as step by step, and again "
              "after a second pass (%.1f s)\n",
              pages.size(), static_cast<double>(bytes) / (1 << 20), optionSets.size(),
              took.count());
  return 0;
}
