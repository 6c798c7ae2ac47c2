// Rewrites each text or value on standard input (a NUL after each) as the
// pass would with the character reference functions: every reference that
// may be written as its characters is, on a page taken to be UTF-8; writes
// each result followed by a NUL. The argument names the place: text,
// double, single or unquoted. For the HTML parser check (check_char_refs.js).
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "optimizer/char_refs.h"

namespace {

std::string rewrite(const std::string& in, vokra::RefPlace place) {
  std::string out;
  vokra::OutputTail tail;
  auto push = [&out, &tail](char c) {
    out.push_back(c);
    tail.push(static_cast<unsigned char>(c));
  };
  for (std::size_t i = 0; i < in.size();) {
    const vokra::CharRef ref =
        vokra::readCharRef(in.data() + i, in.size() - i, true, place != vokra::RefPlace::Text);
    if (in[i] != '&' || ref.status != vokra::RefStatus::Reference) {
      push(in[i++]);
      continue;
    }
    const vokra::RefFollow follow{in.data() + i + ref.length, in.size() - i - ref.length, true};
    if (vokra::chooseCharRef(ref, place, tail, follow, true) == vokra::RefChoice::Write) {
      char bytes[8];
      const std::size_t n = vokra::writeCharRef(ref, bytes);
      for (std::size_t k = 0; k < n; ++k) push(bytes[k]);
    } else {
      for (std::size_t k = 0; k < ref.length; ++k) push(in[i + k]);
    }
    i += ref.length;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view name = argc == 2 ? argv[1] : "";
  vokra::RefPlace place;
  if (name == "text") {
    place = vokra::RefPlace::Text;
  } else if (name == "double") {
    place = vokra::RefPlace::DoubleQuoted;
  } else if (name == "single") {
    place = vokra::RefPlace::SingleQuoted;
  } else if (name == "unquoted") {
    place = vokra::RefPlace::Unquoted;
  } else {
    std::fputs("usage: vokra_char_ref_rewrite text|double|single|unquoted\n", stderr);
    return 2;
  }
  std::string text;
  while (std::getline(std::cin, text, '\0')) {
    const std::string out = rewrite(text, place);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fputc('\0', stdout);
  }
  return 0;
}
