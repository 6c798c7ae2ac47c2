// Writes every case in which the omission tables let a tag go, one a line,
// for the HTML parser check (check_omissions.js):
//   E element parent kind next   an end tag that may go
//   S element before kind next   a start tag that may go
// with kind the number of the Next value, next the next tag's element,
// parent the element it stands in, before the element whose end tag was
// left out right before it, and "-" for Other.
#include <cstdio>
#include <string_view>

#include "optimizer/x_tables.h"

namespace {

const char* nameOf(vokra::Element e) {
  const std::string_view name = vokra::elementName(e);
  return name.empty() ? "-" : name.data();
}

}  // namespace

int main() {
  using vokra::Element;
  using vokra::Next;
  const int count = static_cast<int>(Element::kCount);
  for (int kind = 0; kind <= static_cast<int>(Next::EndOfInput); ++kind) {
    const bool tag = kind == static_cast<int>(Next::StartTag) || kind == static_cast<int>(Next::EndTag);
    for (int next = 0; next < (tag ? count : 1); ++next) {
      const vokra::NextToken token{static_cast<Next>(kind), static_cast<Element>(next)};
      for (int e = 1; e < count; ++e) {
        for (int other = 0; other < count; ++other) {
          const auto element = static_cast<Element>(e);
          const auto around = static_cast<Element>(other);
          if (vokra::mayOmitEndTag(element, token, around)) {
            std::printf("E %s %s %d %s\n", nameOf(element), nameOf(around), kind,
                        nameOf(token.element));
          }
          if (vokra::mayOmitStartTag(element, token, around)) {
            std::printf("S %s %s %d %s\n", nameOf(element), nameOf(around), kind,
                        nameOf(token.element));
          }
        }
      }
    }
  }
  return 0;
}
