// Tags: keys, options t r m d, the depth counters, the inline-tag list and
// tags left open at the end of the input.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "optimizer/stages.h"
#include "optimizer/tag_tables.h"
#include "optimizer/x_tables.h"
#include "tests/optimizer/cases.h"

namespace vokra::tests {
namespace {

class TagsTest : public ::testing::TestWithParam<Case> {};

TEST_P(TagsTest, GivesExactOutput) { expectRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Tags, TagsTest, ::testing::ValuesIn(kTagCases),
                         RowName());

// The inline-tag list, probed through line joining: text on a line that ends
// in an inline tag is joined to the next line's text with one space, after a
// non-inline tag with nothing. (TEXTAREA's opening tag is left out: it starts
// pre-formatted text, which keeps the line feed.)
constexpr std::string_view kInlineOpening[] = {
    "b",      "basefont", "big",     "blink",    "cite",   "code",
    "em",     "font",     "i",       "kbd",      "plaintext", "s",
    "small",  "strike",   "strong",  "sub",      "sup",    "tt",
    "u",      "var",      "a",       "img",      "input",  "select",
    "nolayer", "noscript", "applet", "embed",    "noembed", "object",
    "nobr",   "spacer",   "span",    "ins",      "del",
    // Elements that browsers render inline, added to the list.
    "abbr",   "acronym",  "audio",   "bdi",      "bdo",    "button",
    "canvas", "data",     "dfn",     "iframe",   "label",  "map",
    "mark",   "math",     "meter",   "output",   "picture", "progress",
    "q",      "ruby",     "samp",    "slot",     "svg",    "time",
    "video",  "wbr",
    // List items: menus and breadcrumbs set them inline.
    "li",
};
constexpr std::string_view kInlineClosing[] = {
    "b",      "big",      "blink",   "cite",     "code",   "em",
    "font",   "i",        "kbd",     "plaintext", "s",     "small",
    "strike", "strong",   "sub",     "sup",      "tt",     "u",
    "var",    "a",        "nolayer", "noscript", "noembed", "nobr",
    "span",   "ins",      "del",
    // Added to the list.
    "abbr",   "acronym",  "audio",   "bdi",      "bdo",    "button",
    "canvas", "data",     "dfn",     "iframe",   "label",  "map",
    "mark",   "math",     "meter",   "output",   "picture", "progress",
    "q",      "ruby",     "samp",    "slot",     "svg",    "time",
    "video",  "applet",   "object",  "select",   "textarea",
    "li",
};
// Block elements, closing keys left out of the list, and names that are
// prefixes or extensions of inline names.
constexpr std::string_view kNotInlineOpening[] = {
    "p", "div", "br", "td", "ul", "table", "h1", "body", "form",
    "hr", "center", "spa", "ma", "su", "bb", "spans", "im", "inputs", "t",
    "ol", "lis", "l",
};
constexpr std::string_view kNotInlineClosing[] = {
    "basefont", "img", "input", "embed", "spacer", "wbr", "p", "div",
    "td", "spa", "sel",
};

// "a", the tag, then `after` (built by appending, which keeps GCC's
// overlap warning quiet).
std::string tagged(std::string_view opener, std::string_view name,
                   std::string_view after) {
  std::string out = "a";
  out.append(opener).append(name).append(">").append(after);
  return out;
}

std::string probe(std::string_view opener, std::string_view name) {
  return tagged(opener, name, "\nc");
}

std::string joined(std::string_view opener, std::string_view name,
                   std::string_view space) {
  std::string out = tagged(opener, name, space);
  out.append("c");
  return out;
}

TEST(InlineTagList, OpeningKeys) {
  for (std::string_view name : kInlineOpening) {
    SCOPED_TRACE(name);
    EXPECT_EQ(optimize(probe("<", name)), joined("<", name, " "));
  }
}

TEST(InlineTagList, ClosingKeys) {
  for (std::string_view name : kInlineClosing) {
    SCOPED_TRACE(name);
    EXPECT_EQ(optimize(probe("</", name)), joined("</", name, " "));
  }
}

TEST(InlineTagList, KeysNotListed) {
  for (std::string_view name : kNotInlineOpening) {
    SCOPED_TRACE(name);
    EXPECT_EQ(optimize(probe("<", name)), joined("<", name, ""));
  }
  for (std::string_view name : kNotInlineClosing) {
    SCOPED_TRACE(name);
    EXPECT_EQ(optimize(probe("</", name)), joined("</", name, ""));
  }
}

// x follows the open elements by the element that a tag's one lookup in
// the tag tables carries: it must be the one the name tells, for every key
// the tables hold, and the tables must hold every element's keys.
TEST(TagTables, CarryTheElementTheNameTells) {
  std::vector<std::string> names = {"CUSTOM-ELEMENT", "PATH", "G", "FONT1", "BLOCKQUOTES", "X"};
  for (std::string_view lower : kElementNames) {
    if (!lower.empty()) names.emplace_back(lower);
  }
  for (std::string_view lower : kInlineOpening) names.emplace_back(lower);
  for (std::string_view lower : kNotInlineOpening) names.emplace_back(lower);
  const auto s = std::make_unique<OptimizerState>();
  for (std::string name : names) {
    for (char& c : name) c = static_cast<char>(toUpper(static_cast<unsigned char>(c)));
    const bool element = elementOf(name) != Element::Other;
    for (std::string_view opener : {"<", "</"}) {
      const std::string key = std::string(opener) + name + ">";
      SCOPED_TRACE(key);
      s->tagKey = key;
      const TagInfo info = tagInfo(key);
      if (element) {
        EXPECT_NE(info.code, 0);
      }
      const SettledTag carried = settledTag(*s, info.code);
      const SettledTag found = settledTag(*s, 0);
      EXPECT_EQ(carried.named, found.named);
      EXPECT_EQ(carried.end, found.end);
      EXPECT_EQ(carried.element, found.element);
      EXPECT_EQ(carried.code, found.code);
      EXPECT_EQ(carried.nameLength, found.nameLength);
    }
  }
}

TEST(InlineTagList, KeyIgnoresLetterCaseAndAttributes) {
  EXPECT_EQ(optimize("a<SpAn id=1>\nc"), "a<SpAn id=1> c");
  EXPECT_EQ(optimize("a<DFN\ttitle=x>\nc"), "a<DFN title=x> c");
}

}  // namespace
}  // namespace vokra::tests
