// Compacts the style sheet in a file and writes the result to standard
// output, fed to the compactor in pieces of a few bytes so that the pieces'
// edges fall everywhere. With "-", compacts each of the sheets on standard
// input, which ends each with a NUL byte, and ends each result with one.
// For the css-tree check (check_css.js).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "optimizer/css.h"

namespace {

/// Writes the compacted `css` to standard output.
void writeCompacted(const std::string& css) {
  vokra::CssCompactor compactor;
  compactor.reset(false);
  vokra::ByteBuffer out;
  for (std::size_t i = 0, piece = 1; i < css.size(); i += piece, piece = piece % 7 + 1) {
    compactor.feed(css.data() + i, std::min(piece, css.size() - i), out);
  }
  compactor.finish(out);
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vokra_css_compact FILE|-\n", stderr);
    return 2;
  }
  if (std::string(argv[1]) == "-") {
    std::string css;
    while (std::getline(std::cin, css, '\0')) {
      writeCompacted(css);
      std::fputc('\0', stdout);
    }
    return 0;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fputs("cannot read the file\n", stderr);
    return 2;
  }
  std::stringstream contents;
  contents << in.rdbuf();
  writeCompacted(contents.str());
  return 0;
}
