// The byte-class table against plain predicates, so a wrong cell is caught.
#include "optimizer/byte_class.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vokra {
namespace {

bool in(std::string_view set, int c) {
  // NUL is in no set; a caller that wants it must test for it, as the operator line does.
  return c != 0 && set.find(static_cast<char>(c)) != std::string_view::npos;
}

TEST(ByteClass, EveryCellMatchesItsPredicate) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    // Form feed and vertical tab are left out, so the table must not class them as whitespace.
    const bool space = c == '\t' || c == '\n' || c == '\r' || c == ' ';
    EXPECT_EQ(hasClass(c, kWhitespace), space);
    EXPECT_EQ(hasClass(c, kNameEnd), space || c == '>');
    EXPECT_EQ(hasClass(c, kOperator), c == 0 || in("+-*/%<>&^|=!()[]{};:,", c));
    EXPECT_EQ(hasClass(c, kRegexPrefix), in("(,=:[!&|?{};+-*%<>~^", c));
    EXPECT_EQ(hasClass(c, kQuote), in("\"'`", c));
    // Bytes from 128 up count, which keeps a multi-byte UTF-8 letter within one word.
    const bool identifier = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '_' || c == '$' || c >= 128;
    EXPECT_EQ(hasClass(c, kIdentifier), identifier);
    // For 'b', 98 - 97 + 65 gives 66, 'B'.
    EXPECT_EQ(toUpper(c), c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
}

}  // namespace
}  // namespace vokra
