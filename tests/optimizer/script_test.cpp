// Script bodies: compaction, strings, template and regular-expression
// literals, comments, the closing tag, and a few realistic inline scripts.
#include "tests/optimizer/cases.h"

namespace vokra::tests {
namespace {

class ScriptTest : public ::testing::TestWithParam<Case> {};

TEST_P(ScriptTest, GivesExactOutput) { expectRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Compaction, ScriptTest,
                         ::testing::ValuesIn(kScriptCases), RowName());
INSTANTIATE_TEST_SUITE_P(Fixtures, ScriptTest,
                         ::testing::ValuesIn(kScriptFixtureCases), RowName());

}  // namespace
}  // namespace vokra::tests
