// The pass takes runs of bytes in one step; the step-by-step pass is the
// reference it must match byte for byte and chunk for chunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "optimizer/optimizer.h"
#include "optimizer/reference.h"
#include "tests/optimizer/cases.h"

namespace vokra::tests {
namespace {

void expectSameAsStepByStep(std::string_view page, const Options& options) {
  std::vector<std::string> chunks;
  std::vector<std::string> referenceChunks;
  const std::string output = optimize(page, options, chunks);
  ASSERT_EQ(output, optimizeStepByStep(page, options, &referenceChunks));
  ASSERT_EQ(chunks, referenceChunks);
}

TEST(Runs, EveryRowMatchesTheStepByStepPass) {
  for (const Row& row : allRows()) {
    SCOPED_TRACE(std::string(row.table) + "/" + std::string(row.name));
    expectSameAsStepByStep(row.input, parseOptions(row.options));
  }
}

// Pages pieced together from the fragments where runs begin and end: tag and
// value boundaries, comment and script delimiters, whitespace of every kind,
// NUL bytes and bytes above 127. Every option set is drawn.
TEST(Runs, GeneratedPagesMatchTheStepByStepPass) {
  static constexpr std::string_view kFragments[] = {
      "<", ">", "/", "-", "!", "=", "\"", "'", "`", " ", "  ", "\t", "\n", "\r\n",
      "a", "word", "x1", "\\", "*", "{", "}", ";", "(", ")", "[", "]", "+", "++",
      "<script>", "</script>", "<pre>", "</pre>", "<!--", "-->", "<b>", "</b>",
      "<p>", "</p>", "<li>", "</LI>", " alt=\"a b\"", "<img ", "//", "/*", "*/",
      "return", "else", "$", ".", "x.y", "re/", "<textarea>", "</textarea>",
      "<!--#include virtual=\"a\" -->", "<meta http-equiv=\"Content-Type\">",
      "<strong>", "</em>", "<a href=\"x.html\" class=\"c d\">", "\xc3\xa9",
      std::string_view("\0", 1), "    ", "\n    ", "=\"", "='", "<xmp>",
      // Whole tags of the plain shape taken in one step, and near misses.
      "<td class=\"c0\">", "<br />", "<a b=\"\">", "<I CLASS='q\"'>", "<a href=\"a>b\">",
      "<img src=\"a.gif\" alt=\"x y\">", "<img alt='' src=i>", "<script type=\"t\">",
      "<pre class=\"p\">", "<a x=\"y\"z>", "<a  b>", "<a b >", "<a\tb=\"c\">", " c=\"d\"",
      "<a href=#1 id=1>", "<img alt=x src=a.gif>", "<a b=c\"d>", "<a b=>", "<a b= c>", " e=f",
      // Text '<', lone carriage returns, end tags looked for ahead, elements
      // that hold text, line feeds in values, the shortest comments.
      "<3", "< ", "<%", "<?x", "<<", "x<=y", " < ", "<-", "<!x", "\r", "\r\r", "\x0c", "</scr", "</script ", "</SCRIPT\n>",
      "</script/", "</scripts>", "<style>", "</style>", "<title>", "</TITLE", "</title\t>",
      "<iframe>", "</iframe>", "<noframes>", "</xmp>", "=\"a\nb\"", " alt=\"x\n y\"", "/**/",
      "/*/", "else\n{", "$el\n{", "<li>", "</li>\n",
      // What x shortens, and where it must not.
      "<input disabled=\"disabled\"/>", " style=\"color : red ;\"", "<svg>", "</svg>",
      "<noscript>", "</noscript>", " type=\"text/css\"", "<form method=get>", "/>",
  };
  std::mt19937 random(20261222);
  for (int page = 0; page < 20000; ++page) {
    std::string text;
    const int length = static_cast<int>(random() % 80);
    for (int i = 0; i < length; ++i) {
      text += kFragments[random() % std::size(kFragments)];
    }
    const unsigned bits = random() % 256;
    SCOPED_TRACE(::testing::Message() << "page " << page << " options " << bits);
    expectSameAsStepByStep(text, optionsFromBits(bits));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace vokra::tests
