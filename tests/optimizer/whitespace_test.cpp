// Whitespace normalisation, the drop rules, the text route and plain
// newlines, row by row.
#include "tests/optimizer/cases.h"

namespace vokra::tests {
namespace {

class WhitespaceTest : public ::testing::TestWithParam<Case> {};

TEST_P(WhitespaceTest, GivesExactOutput) { expectRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rules, WhitespaceTest,
                         ::testing::ValuesIn(kWhitespaceCases), RowName());

}  // namespace
}  // namespace vokra::tests
