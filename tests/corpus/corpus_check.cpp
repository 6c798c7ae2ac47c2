// Checks the pass against the step-by-step pass on every page of a corpus
// (as bench/make_corpus.py writes one): the same bytes and the same chunks,
// for each option set (those of the table tests and a few more, or with
// "all" every one of the 256). Checks too that a second pass over the
// output, with the same options, changes nothing: a site optimized after
// every build is not rewritten each time. Prints the first difference and
// fails on it.
//
// Usage: vokra_corpus_check DIRECTORY [all] [--sets LETTERS,...] [--keep-going]
// --sets checks only the sets given ("-" for no options); --keep-going
// reports every page and set that fails, with the bytes around the first
// difference, and fails at the end.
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

/// The bytes of `text` around `at`, with line feeds and NULs made visible.
std::string around(std::string_view text, std::size_t at) {
  const std::size_t from = at > 40 ? at - 40 : 0;
  std::string shown;
  for (char c : text.substr(from, 80)) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  bool allSets = false;
  bool keepGoing = false;
  std::vector<std::string> givenSets;
  bool usable = argc >= 2;
  for (int i = 2; usable && i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "all") {
      allSets = true;
    } else if (arg == "--keep-going") {
      keepGoing = true;
    } else if (arg == "--sets" && i + 1 < argc) {
      std::string_view list = argv[++i];
      while (!list.empty()) {
        const std::size_t comma = std::min(list.find(','), list.size());
        const std::string_view letters = list.substr(0, comma);
        givenSets.emplace_back(letters == "-" ? std::string_view() : letters);
        list.remove_prefix(std::min(comma + 1, list.size()));
      }
    } else {
      usable = false;
    }
  }
  if (!usable || (allSets && !givenSets.empty())) {
    std::fputs("usage: vokra_corpus_check DIRECTORY [all] [--sets LETTERS,...] [--keep-going]\n",
               stderr);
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
  } else if (!givenSets.empty()) {
    for (const std::string& letters : givenSets) {
      optionSets.push_back(parse(letters));
      setNames.push_back(letters);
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
  std::size_t changed = 0;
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
        const std::size_t at = firstDifference(again, output);
        std::printf("%s, options '%.*s': a second pass changes the output from byte %zu on\n",
                    path.c_str(), static_cast<int>(letters.size()), letters.data(), at);
        if (!keepGoing) return 1;
        std::printf("  once:  %s\n  twice: %s\n", around(output, at).c_str(),
                    around(again, at).c_str());
        ++changed;
      }
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  if (changed != 0) {
    std::printf("%zu pages, %zu option sets: a second pass changes %zu outputs\n", pages.size(),
                optionSets.size(), changed);
    return 1;
  }
  std::printf("%zu pages, %.1f MB, %zu option sets: the same as step by step, and again "
              "after a second pass (%.1f s)\n",
              pages.size(), static_cast<double>(bytes) / (1 << 20), optionSets.size(),
              took.count());
  return 0;
}
