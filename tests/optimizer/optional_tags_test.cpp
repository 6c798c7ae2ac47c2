// Optional start and end tags under x: each rule of HTML's list where its
// tag goes and where it stays (a blank, text or a comment after it, an
// attribute, SVG, MathML, pre-formatted text), and the tag runs that only
// a first drop makes droppable.
#include "optimizer/reference.h"
#include "tests/optimizer/cases.h"

namespace vokra::tests {
namespace {

class OptionalTagsTest : public ::testing::TestWithParam<Case> {};

TEST_P(OptionalTagsTest, GivesExactOutput) { expectRow(GetParam()); }

// A second pass with the same options finds nothing more to leave out.
TEST_P(OptionalTagsTest, OutputIsAFixedPoint) {
  const Case& row = GetParam();
  const Options options = parseOptions(row.options);
  const std::string once = optimize(row.input, options);
  EXPECT_EQ(optimize(once, options), once);
}

INSTANTIATE_TEST_SUITE_P(Values, OptionalTagsTest, ::testing::ValuesIn(kOptionalTagCases),
                         RowName());

// The flag alone leaves out the tags and nothing else; without it every
// tag stays.
TEST(OptionalTags, FlagActsAlone) {
  constexpr std::string_view kPage =
      "<html><body><table><tr><td><input disabled=\"disabled\"/></td></tr></table></body></html>";
  Options alone;
  alone.dropOptionalTags = true;
  EXPECT_EQ(optimize(kPage, alone), "<table><tr><td><input disabled=\"disabled\"/></table>");
  EXPECT_EQ(optimize(kPage, Options{}),
            "<html><body><table><tr><td><input disabled=\"disabled\"/></td></tr></table></body></html>");
}

// Deeper than the elements are followed, nothing more goes, and a second
// pass agrees.
TEST(OptionalTags, DeepNestingLeavesTheRestAlone) {
  std::string page;
  for (int i = 0; i < 200; ++i) page += "<div>";
  page += "<table><tr><td>a</td></tr></table>";
  Options options = parseOptions("x");
  const std::string once = optimize(page, options);
  EXPECT_NE(once.find("<td>a</td></tr></table>"), std::string::npos);
  EXPECT_EQ(optimize(once, options), once);
}

// A tag that waits is decided the same whatever block boundary falls
// inside what follows it.
TEST(OptionalTags, WaitingTagAcrossReadBlocks) {
  const std::string page = "<table><tr><td>" + std::string(70000, 'a') +
                           "</td>\n\n<td>b</td></tr></table><dl><dt>x</dt>\n<!-- c --><dd>y</dd>";
  for (const char* letters : {"x", "cx"}) {
    SCOPED_TRACE(letters);
    const Options options = parseOptions(letters);
    EXPECT_EQ(optimize(page, options), optimizeStepByStep(page, options, nullptr));
  }
}

}  // namespace
}  // namespace vokra::tests
