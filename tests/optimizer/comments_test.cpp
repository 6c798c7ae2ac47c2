// Comments, server-side includes and option c.
#include "tests/optimizer/cases.h"

namespace vokra::tests {
namespace {

class CommentsTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommentsTest, GivesExactOutput) { expectRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Comments, CommentsTest,
                         ::testing::ValuesIn(kCommentCases), RowName());

}  // namespace
}  // namespace vokra::tests
