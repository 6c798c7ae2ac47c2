// Line joining: what replaces each line break, where the output is cut into
// chunks, NUL bytes, a missing final line feed and the space owed to the
// last chunk.
#include "tests/optimizer/cases.h"

namespace vokra::tests {
namespace {

class LinesTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(LinesTest, GivesExactOutputAndChunks) { expectRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Joints, LinesTest, ::testing::ValuesIn(kLineCases),
                         RowName());

class GapsTest : public ::testing::TestWithParam<Case> {};

TEST_P(GapsTest, GivesExactOutput) { expectRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Gaps, GapsTest, ::testing::ValuesIn(kGapCases), RowName());

}  // namespace
}  // namespace vokra::tests
