// Script bodies: compaction, strings, template and regular-expression
// literals, comments, the closing tag, and a few realistic inline scripts.
#include <string>

#include "tests/optimizer/cases.h"

namespace vokra::tests {
namespace {

class ScriptTest : public ::testing::TestWithParam<Case> {};

TEST_P(ScriptTest, GivesExactOutput) { expectRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Compaction, ScriptTest,
                         ::testing::ValuesIn(kScriptCases), RowName());
INSTANTIATE_TEST_SUITE_P(Fixtures, ScriptTest,
                         ::testing::ValuesIn(kScriptFixtureCases), RowName());

// Templates nested deeper than the pass follows, opened and never closed:
// the closing tag still ends the script, and the page after it is kept.
TEST(ScriptTemplates, DeepNestingStillEndsAtTheClosingTag) {
  std::string page = "<script>t = ";
  for (int i = 0; i < 100; ++i) page += "`${";
  page += "</script>\n<p>a  b</p>";
  const std::string output = optimize(page, Options{});
  EXPECT_TRUE(output.ends_with("</script><p>a b</p>")) << output;
}

}  // namespace
}  // namespace vokra::tests
