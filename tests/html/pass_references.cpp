// Runs the pass over each page on standard input (a NUL after each) twice,
// with and without writing references as their characters, the other
// options as the argument's letters give them; writes both outputs, each
// followed by a NUL. For the HTML parser check (check_pass_references.js).
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "optimizer/optimizer.h"
#include "tests/support/option_letters.h"

int main(int argc, char** argv) {
  vokra::Options without;
  for (char letter : std::string_view(argc == 2 ? argv[1] : "")) {
    if (letter == 'x' || !vokra::tests::setOptionLetter(without, letter)) {
      std::fputs("usage: vokra_pass_references [rdctmsa]\n", stderr);
      return 2;
    }
  }
  vokra::Options with = without;
  with.decodeCharRefs = true;
  std::string page;
  while (std::getline(std::cin, page, '\0')) {
    for (const vokra::Options& options : {without, with}) {
      const std::string out = vokra::optimize(page, options);
      std::fwrite(out.data(), 1, out.size(), stdout);
      std::fputc('\0', stdout);
    }
  }
  return 0;
}
