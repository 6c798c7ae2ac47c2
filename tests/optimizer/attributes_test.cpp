// Attribute values: unquoting, options s and a, values that keep their
// quotes so that they do not run into what follows.
#include "tests/optimizer/cases.h"

namespace vokra::tests {
namespace {

class AttributesTest : public ::testing::TestWithParam<Case> {};

TEST_P(AttributesTest, GivesExactOutput) { expectRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Values, AttributesTest,
                         ::testing::ValuesIn(kAttributeCases), RowName());

}  // namespace
}  // namespace vokra::tests
