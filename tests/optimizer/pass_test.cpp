// The whole pass: a page that exercises every rule in its four option
// variants, empty and blank inputs, NUL bytes, bytes 128 to 255, and
// carriage returns, which never reach the output.
#include <string>

#include "tests/optimizer/cases.h"

namespace vokra::tests {
namespace {

class PassTest : public ::testing::TestWithParam<Case> {};

TEST_P(PassTest, GivesExactOutput) { expectRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Pages, PassTest, ::testing::ValuesIn(kPassCases),
                         RowName());

// Every byte from 128 to 255 passes through text unchanged.
TEST(Pass, HighBytesPassThroughText) {
  std::string text = "x";
  for (int byte = 128; byte <= 255; ++byte) text += static_cast<char>(byte);
  text += "y";
  EXPECT_EQ(optimize(text), text);
  EXPECT_EQ(optimize(text, parseOptions("rdctmsa")), text);
}

// No row of any table, under any of its options, writes a carriage return
// or a NUL byte.
TEST(Pass, NoCarriageReturnOrNulInAnyOutput) {
  for (const Row& row : allRows()) {
    SCOPED_TRACE(std::string(row.table) + "/" + std::string(row.name));
    std::string out = optimize(row.input, parseOptions(row.options));
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_EQ(out.find('\0'), std::string::npos);
  }
}

// The empty input is written as no chunk at all.
TEST(Pass, EmptyInputWritesNothing) {
  Written out = optimizeInMemory("", Options{});
  EXPECT_EQ(out.text, "");
  EXPECT_TRUE(out.chunks.empty());
}

}  // namespace
}  // namespace vokra::tests
