// Writes, for the parse5 check of optional tags (check_optional_tags.js),
// each page of the table tests and of the directories named, as the pass
// writes it with several option sets, each three times: with optional tags
// kept (but d's closing P and LI dropped, as x drops them), left out, and
// kept with the closing P and LI tags too (unless the set has d). Each
// record is the page's name, the three outputs and the input's length, each
// followed by a NUL.
//
// Usage: vokra_optional_tag_pages [DIRECTORY...]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "optimizer/optimizer.h"
#include "tests/optimizer/cases.h"
#include "tests/support/option_letters.h"

namespace {

namespace fs = std::filesystem;

void field(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc(0, stdout);
}

void writePage(std::string_view name, std::string_view page) {
  for (std::string_view letters : {"x", "cx", "rdctmsax"}) {
    vokra::Options kept;
    for (char letter : letters) vokra::tests::setOptionLetter(kept, letter);
    kept.dropClosingPLi = true;
    kept.dropOptionalTags = false;
    // Under x a closing P or LI goes only where the tree stays the same, so
    // the page with every closing tag is the third to compare.
    vokra::Options all = kept;
    all.dropClosingPLi = letters.find('d') != std::string_view::npos;
    vokra::Options dropped = all;
    dropped.dropOptionalTags = true;
    field(std::string(name) + " (" + std::string(letters) + ")");
    field(vokra::optimize(page, kept));
    field(vokra::optimize(page, dropped));
    field(vokra::optimize(page, all));
    field(std::to_string(page.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const vokra::tests::Row& row : vokra::tests::allRows()) {
    writePage(std::string(row.table) + "/" + std::string(row.name), row.input);
  }
  for (int i = 1; i < argc; ++i) {
    std::vector<fs::path> pages;
    for (const auto& entry : fs::recursive_directory_iterator(argv[i])) {
      if (entry.is_regular_file()) pages.push_back(entry.path());
    }
    std::sort(pages.begin(), pages.end());
    for (const fs::path& path : pages) {
      std::ifstream file(path, std::ios::binary);
      const std::string page{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
      writePage(path.string(), page);
    }
  }
  return 0;
}
