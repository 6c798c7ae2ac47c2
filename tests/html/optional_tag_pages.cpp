// Writes, for the parse5 check of optional tags (check_optional_tags.js),
// each page of the table tests and of the directories named, as the pass
// writes it with several option sets, each three times: with optional tags
// kept (but d's closing P and LI dropped, as x drops them), left out, and
// kept with the closing P and LI tags too (unless the set has d). Each
// record is the page's name, the three outputs and the input's length, each
// followed by a NUL.
//
// Usage: vokra_optional_tag_pages [--random=N] [DIRECTORY...]
// --random=N adds N pages made of tags, texts, blanks and comments drawn at
// random (the same pages on every run), where lists, paragraphs, tables and
// formatting elements nest and misnest as they do on careless pages.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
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

/// The pieces that random pages are made of.
constexpr std::string_view kPieces[] = {
    "<ul>", "</ul>", "<ol>", "</ol>", "<li>", "</li>", "<dl>", "</dl>", "<dt>", "</dt>",
    "<dd>", "</dd>", "<p>", "</p>", "<div>", "</div>", "<b>", "</b>", "<i>", "</i>",
    "<a href=x>", "</a>", "<span>", "</span>", "<table>", "</table>", "<tr>", "</tr>",
    "<td>", "</td>", "<th>", "<tbody>", "</tbody>", "<thead>", "<caption>", "</caption>",
    "<colgroup>", "<col>", "<select>", "</select>", "<option>", "</option>", "<optgroup>",
    "<ruby>", "<rt>", "</rt>", "<rp>", "<form>", "</form>", "<button>", "</button>",
    "<object>", "</object>", "<h1>", "</h1>", "<pre>", "</pre>", "<br>", "<hr>",
    "<html>", "</html>", "<head>", "</head>", "<body>", "</body>", "<title>t</title>",
    "<meta charset=utf-8>", "<script>f()</script>", "<svg>", "</svg>", "<!--c-->",
    "x", "y z", " ", "\n", "\n  ", "&amp;",
};

void writeRandomPages(int count) {
  std::mt19937 random(24);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(1, 40);
  for (int i = 0; i < count; ++i) {
    std::string page;
    for (int n = length(random); n > 0; --n) page += kPieces[piece(random)];
    writePage("random/" + std::to_string(i), page);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const vokra::tests::Row& row : vokra::tests::allRows()) {
    writePage(std::string(row.table) + "/" + std::string(row.name), row.input);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.rfind("--random=", 0) == 0) {
      writeRandomPages(std::stoi(std::string(argument.substr(9))));
      continue;
    }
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
