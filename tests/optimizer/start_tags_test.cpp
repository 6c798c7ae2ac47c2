// Start tags under x: defaults, empty and boolean values, the '/' of void
// elements, the CSS of style attributes, and the places where none of it
// is done.
#include "tests/optimizer/cases.h"

namespace vokra::tests {
namespace {

class StartTagsTest : public ::testing::TestWithParam<Case> {};

TEST_P(StartTagsTest, GivesExactOutput) { expectRow(GetParam()); }

// A second pass with the same options finds nothing more to leave out.
TEST_P(StartTagsTest, OutputIsAFixedPoint) {
  const Case& row = GetParam();
  const Options options = parseOptions(row.options);
  const std::string once = optimize(row.input, options);
  EXPECT_EQ(optimize(once, options), once);
}

INSTANTIATE_TEST_SUITE_P(Values, StartTagsTest, ::testing::ValuesIn(kStartTagCases), RowName());

// Each reduction of x acts alone, and x is the three of them.
TEST(StartTags, EachFlagActsAlone) {
  constexpr std::string_view kPage =
      "<input disabled=\"disabled\" value=\"\"/><p style=\"color: red;\">z";
  Options defaults, slash, css;
  defaults.dropDefaultAttributes = true;
  slash.dropVoidSlash = true;
  css.compactCss = true;
  EXPECT_EQ(optimize(kPage, defaults), "<input disabled value/><p style=\"color: red;\">z");
  EXPECT_EQ(optimize(kPage, slash), "<input disabled=disabled value=\"\"><p style=\"color: red;\">z");
  EXPECT_EQ(optimize(kPage, css), "<input disabled=disabled value=\"\"/><p style=color:red>z");
  EXPECT_EQ(optimize(kPage, parseOptions("x")), "<input disabled value><p style=color:red>z");
}

}  // namespace
}  // namespace vokra::tests
