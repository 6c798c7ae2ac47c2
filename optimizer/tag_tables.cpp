#include "optimizer/tag_tables.h"

#include <algorithm>
#include <array>

namespace vokra {
namespace {

/// An element of the inline list and which of its two keys are listed.
struct InlineElement {
  std::string_view name;
  bool opening;
  bool closing;
};

constexpr bool byName(const InlineElement& a, const InlineElement& b) {
  return a.name < b.name;
}

// Inline elements: a line break next to them reads as a space, so the line
// joint keeps one. Most are listed with both keys; a few only with the key
// that can stand inside running text.
constexpr auto kInlineElements = [] {
  std::array<InlineElement, 62> elements = {{
      {"A", true, true},        {"ABBR", true, true},
      {"ACRONYM", true, true},  {"APPLET", true, true},
      {"AUDIO", true, true},    {"B", true, true},
      {"BASEFONT", true, false}, {"BDI", true, true},
      {"BDO", true, true},      {"BIG", true, true},
      {"BLINK", true, true},    {"BUTTON", true, true},
      {"CANVAS", true, true},   {"CITE", true, true},
      {"CODE", true, true},     {"DATA", true, true},
      {"DEL", true, true},      {"DFN", true, true},
      {"EM", true, true},       {"EMBED", true, false},
      {"FONT", true, true},     {"I", true, true},
      {"IFRAME", true, true},   {"IMG", true, false},
      {"INPUT", true, false},   {"INS", true, true},
      {"KBD", true, true},      {"LABEL", true, true},
      {"MAP", true, true},      {"MARK", true, true},
      {"MATH", true, true},     {"METER", true, true},
      {"NOBR", true, true},     {"NOEMBED", true, true},
      {"NOLAYER", true, true},  {"NOSCRIPT", true, true},
      {"OBJECT", true, true},   {"OUTPUT", true, true},
      {"PICTURE", true, true},  {"PLAINTEXT", true, true},
      {"PROGRESS", true, true}, {"Q", true, true},
      {"RUBY", true, true},     {"S", true, true},
      {"SAMP", true, true},     {"SELECT", true, true},
      {"SLOT", true, true},     {"SMALL", true, true},
      {"SPACER", true, false},  {"SPAN", true, true},
      {"STRIKE", true, true},   {"STRONG", true, true},
      {"SUB", true, true},      {"SUP", true, true},
      {"SVG", true, true},      {"TEXTAREA", true, true},
      {"TIME", true, true},     {"TT", true, true},
      {"U", true, true},        {"VAR", true, true},
      {"VIDEO", true, true},    {"WBR", true, false},
  }};
  std::sort(elements.begin(), elements.end(), byName);
  return elements;
}();

// Known server-side include directives, as tag keys.
constexpr std::array<std::string_view, 11> kSsiDirectives = {
    "<!--#CONFIG>",   "<!--#ECHO>",  "<!--#EXEC>", "<!--#FSIZE>",
    "<!--#FLASTMOD>", "<!--#INCLUDE>", "<!--#PRINTENV>", "<!--#IF>",
    "<!--#ELIF>",     "<!--#ELSE>",  "<!--#ENDIF>",
};

}  // namespace

bool isInlineTag(std::string_view key) {
  if (key.size() < 3 || key.front() != '<' || key.back() != '>') return false;
  key.remove_prefix(1);
  key.remove_suffix(1);
  const bool closing = key.front() == '/';
  if (closing) key.remove_prefix(1);
  const auto* found = std::lower_bound(
      kInlineElements.begin(), kInlineElements.end(), InlineElement{key, false, false},
      byName);
  if (found == kInlineElements.end() || found->name != key) return false;
  return closing ? found->closing : found->opening;
}

bool isSsiDirective(std::string_view key) {
  return std::find(kSsiDirectives.begin(), kSsiDirectives.end(), key) !=
         kSsiDirectives.end();
}

}  // namespace vokra
