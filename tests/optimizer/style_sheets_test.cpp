// The CSS of STYLE elements under x: what is compacted, where the sheet
// ends, where nothing is done, and that the runs, the step-by-step pass and
// every read-block size agree on it, with a fixed point after one pass.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "optimizer/reference.h"
#include "tests/optimizer/test_support.h"

namespace vokra::tests {
namespace {

using namespace std::string_view_literals;

constexpr Case kStyleSheetCases[] = {
    // Blanks go where no token boundary needs them, and the ';' before '}'.
    {"sheet_compacted", "<style>\n  a  {  color: red ;  margin : 0  auto;  }\n</style>\n", "x",
     "<style>a{color:red;margin :0 auto}</style>"},
    {"descendant_blanks_stay", "<style>ul   li > a , nav  .m  #h  [x]  *  :hover{}</style>", "x",
     "<style>ul li>a,nav .m #h [x] * :hover{}</style>"},
    {"value_blanks_stay", "<style>a{margin:1px  -2px;width:calc( 100%  -  2px );b:c  !important}</style>",
     "x", "<style>a{margin:1px -2px;width:calc(100% - 2px);b:c !important}</style>"},
    {"media_and_nesting", "<style>@media screen and (max-width: 600px) {\n a { b: c; }\n}</style>", "x",
     "<style>@media screen and (max-width:600px){a{b:c}}</style>"},
    // Comments go; a licence comment stays; "/**/" parts what would join.
    {"comments_go", "<style>/* head */ a { b: c } /* tail */</style>", "x", "<style>a{b:c}</style>"},
    {"licence_comment_stays", "<style>/*! MIT */\na{}</style>", "x", "<style>/*! MIT */ a{}</style>"},
    {"comment_parting_tokens", "<style>a{margin:1px/**/2px}</style>", "x",
     "<style>a{margin:1px/**/2px}</style>"},
    // Strings, url() and custom properties stay byte for byte.
    {"string_kept", "<style>a { content: \"  ;  }  /* x */\" }</style>", "x",
     "<style>a{content:\"  ;  }  /* x */\"}</style>"},
    {"url_kept", "<style>a { background: url( a  b.png )  0  0 }</style>", "x",
     "<style>a{background:url( a  b.png ) 0 0}</style>"},
    {"custom_property_kept", "<style>:root { --x:  1px  2px ; --j: { a ; b } }</style>", "x",
     "<style>:root{--x:  1px  2px ;--j: { a ; b } }</style>"},
    // The first "</style" and a byte that ends a name ends the sheet,
    // whatever the CSS around it; the rest is the page's.
    {"end_tag_in_a_string", "<style>a{content:\"</style>\"}  b{}</style>", "x",
     "<style>a{content:\"</style>\"} b{}</style>"},
    {"end_tag_in_a_comment", "<style>a { }  /* </style> */ b{}</style>", "x",
     "<style>a{}</style> */ b{}</style>"},
    {"end_tag_in_capitals_with_blank", "<style> a { } </STYLE >x", "x", "<style>a{}</STYLE >x"},
    {"end_tag_with_slash", "<style> a { } </style/>x", "x", "<style>a{}</style/>x"},
    {"longer_name_is_css", "<style>a{}  </styles> b { }</style>", "x",
     "<style>a{}</styles>b{}</style>"},
    {"end_tag_in_a_url", "<style>a{b:url( x</style> y)}</style>", "x",
     "<style>a{b:url( x</style> y)}</style>"},
    // A sheet the page leaves open ends with it.
    {"string_ended_by_its_line", "<style>a { b: 'c  \n  ; d: e }</style>", "x",
     "<style>a{b:'c  \n;d:e}</style>"},
    {"open_string_at_the_end", "<style>a { b: 'c  d", "x", "<style>a{b:'c  d"},
    {"open_comment_at_the_end", "<style>a { } /* c", "x", "<style>a{}"},
    {"open_block_at_the_end", "<style>a { b: c ;  ", "x", "<style>a{b:c"},
    {"slash_at_the_end", "<style>a { b: c /", "x", "<style>a{b:c /"},
    // CDO and CDC are CSS tokens: they stay, with c too.
    {"cdo_cdc_kept", "<style>\n<!--\na { b: c }\n-->\n</style>", "x", "<style><!-- a{b:c}--></style>"},
    {"cdo_cdc_kept_with_c", "<style>\n<!--\na { b: c }\n-->\n</style><!-- x -->y", "cx",
     "<style><!-- a{b:c}--></style>y"},
    {"no_cdc_made", "<style>a{}-- >b{}</style>", "x", "<style>a{}-- >b{}</style>"},
    // t capitalizes the tags, never the CSS.
    {"capitals_with_t", "<style>A .b { C: d }</style>", "tx", "<STYLE>A .b{C:d}</STYLE>"},
    // Carriage returns are line feeds, and a NUL byte is dropped.
    {"carriage_returns", "<style>a{\r\n--x:\r\n1;\r}\rb {}</style>", "x",
     "<style>a{--x:\n1}b{}</style>"},
    {"nul_byte", "<style>a{b: c\0d }</style>"sv, "x", "<style>a{b:cd}</style>"},
    // The sheet is text on the line, as the content is without x.
    {"space_after_sheet_stays", "a <style> x{} </style> b", "x", "a <style>x{}</style> b"},
    {"empty_sheet", "a\n<style>\n  /* x */\n</style>\nb", "x", "a<style></style>b"},
    // What is not CSS, or is not to be touched, stays as without x.
    {"without_x", "<style>\na { b: c; }\n</style>", "", "<style>a { b: c; }</style>"},
    {"css_type", "<style type=\"TEXT/CSS\" media=print>a { b: c }</style>", "x",
     "<style media=print>a{b:c}</style>"},
    {"other_type", "<style type=\"text/less\">a { b: c }</style>", "x",
     "<style type=text/less>a { b: c }</style>"},
    {"first_type_counts", "<style type=text/x type=text/css>a { b: c }</style>", "x",
     "<style type=text/x type=text/css>a { b: c }</style>"},
    {"in_svg", "<svg><style>a { b: c }</style></svg><style>a { b: c }</style>", "x",
     "<svg><style>a { b: c }</style></svg><style>a{b:c}</style>"},
    {"in_math", "<math><style>a { b: c }</style></math>", "x", "<math><style>a { b: c }</style></math>"},
    {"in_noscript", "<noscript><style>a { b: c }</style></noscript><style>a { b: c }</style>", "x",
     "<noscript><style>a { b: c }</style></noscript><style>a{b:c}</style>"},
    {"in_pre", "<pre><style>a { b: c }</style></pre>", "x", "<pre><style>a { b: c }</style></pre>"},
    {"after_plaintext", "<plaintext><style>a { b: c }</style>", "x",
     "<plaintext><style>a { b: c }</style>"},
    {"title_untouched", "<title>a { b: c }</title>", "x", "<title>a { b: c }</title>"},
};

class StyleSheetsTest : public ::testing::TestWithParam<Case> {};

TEST_P(StyleSheetsTest, GivesExactOutput) { expectRow(GetParam()); }

// A second pass with the same options changes nothing.
TEST_P(StyleSheetsTest, OutputIsAFixedPoint) {
  const Case& row = GetParam();
  const Options options = parseOptions(row.options);
  const std::string once = optimize(row.input, options);
  EXPECT_EQ(optimize(once, options), once);
}

// The runs give the bytes and chunks of the step-by-step pass, and so does
// every read-block size up to past the longest row (a block boundary falls
// in every end tag and everywhere in the sheet).
TEST_P(StyleSheetsTest, RunsStepsAndReadBlocksAgree) {
  const Case& row = GetParam();
  expectSameEveryWay(row.input, parseOptions(row.options), 24);
}

INSTANTIATE_TEST_SUITE_P(Values, StyleSheetsTest, ::testing::ValuesIn(kStyleSheetCases), RowName());

// A sheet in a page written in several chunks: the sheet is one line, and
// the chunks around it are cut where they are without x.
TEST(StyleSheets, ChunksAroundASheet) {
  constexpr std::string_view kPage = "<b>a</b>\n<b>b</b>\n<style>\na { }\n\n</style>\n<b>c</b>\n<b>d</b>\n";
  const Written without = optimizeInMemory(kPage, parseOptions(""));
  const Written with = optimizeInMemory(kPage, parseOptions("x"));
  EXPECT_EQ(without.chunks,
            (std::vector<std::string>{"<b>a</b>", " <b>b</b><style>a { }</style><b>c</b>", " <b>d</b>"}));
  EXPECT_EQ(with.chunks,
            (std::vector<std::string>{"<b>a</b>", " <b>b</b><style>a{}</style><b>c</b>", " <b>d</b>"}));
}

// A long sheet across many read blocks, and one the page never closes.
TEST(StyleSheets, LongSheetsMatchTheStepByStepPass) {
  std::string sheet;
  for (int i = 0; i < 4000; ++i) {
    sheet += ".c" + std::to_string(i) + " > a ,\r\n  p  { margin : 0 " + std::to_string(i) +
             "px ; content: ' </s' } /* note */\n";
  }
  const Options options = parseOptions("x");
  for (const std::string& page : {"<style>\n" + sheet + "</style>\n<p>x</p>", "<style>" + sheet}) {
    std::vector<std::string> chunks, stepChunks;
    const std::string output = optimize(page, options, chunks);
    EXPECT_EQ(optimizeStepByStep(page, options, &stepChunks), output);
    EXPECT_EQ(stepChunks, chunks);
    EXPECT_EQ(optimize(output, options), output);
    EXPECT_EQ(output.find('\n'), std::string::npos);
    EXPECT_LT(output.size(), page.size() * 3 / 4);
  }
}

// Sheets that stress one construct without end: each completes, in the
// same bytes on both paths and for any read block.
TEST(StyleSheets, PathologicalSheetsComplete) {
  struct Pathological {
    std::string input, expected;
  };
  const std::string lts(1'000'000, '<');
  const Pathological rows[] = {
      {"<style>" + lts, "<style>" + lts},
      {"<style>a" + std::string(1'000'000, ' ') + "b</style>", "<style>a b</style>"},
      {"<style>a{}/*" + std::string(2'000'000, '*') + "</style>x", "<style>a{}</style>x"},
      {"<style>a{b:'" + std::string(2'000'000, 'c'), "<style>a{b:'" + std::string(2'000'000, 'c')},
      {"<style>" + std::string(500'000, '{') + std::string(500'000, '}'),
       "<style>" + std::string(500'000, '{') + std::string(500'000, '}')},
  };
  const Options options = parseOptions("x");
  Optimizer optimizer;
  for (const Pathological& row : rows) {
    SCOPED_TRACE(row.input.substr(0, 16));
    const Written memory = optimizeInMemory(row.input, options);
    EXPECT_EQ(memory.text, row.expected);
    EXPECT_EQ(optimizeStepByStep(row.input, options), memory.text);
    EXPECT_EQ(optimizeStreaming(optimizer, row.input, options, 4093).text, memory.text);
  }
}

// Pages pieced together from the fragments where a sheet and its
// compaction turn: the runs must give the step-by-step bytes and chunks,
// with and without x, and the output with x must be a fixed point (but
// where a NUL byte, which the pass drops, stood).
TEST(StyleSheets, GeneratedPagesMatchTheStepByStepPass) {
  static constexpr std::string_view kFragments[] = {
      "<style>", "</style>", "</STYLE\t>", "</style", "</styl", "</styles>", "<style type=text/less>",
      "<svg>", "</svg>", "<noscript>", "</noscript>", "<pre>", "</pre>", "<p>", "a", "b1", "-", "--",
      ":", ";", ";;", "{", "}", "(", ")", ",", ">", "+", "~", "*", ".", "#", "[x]", "@media", "url(",
      "calc(", "/", "/*", "*/", "/*!", "\"", "'", "\\", "\\31 ", " ", "  ", "\n", "\r", "\r\n", "\t",
      "<", "<!--", "-->", "!important", "--v:", std::string_view("\0", 1), "\xc3\xa9", "<b>", "</b>",
  };
  std::mt19937 random(20261226);
  for (int page = 0; page < 6000; ++page) {
    std::string text;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) text += kFragments[random() % std::size(kFragments)];
    for (std::string_view letters : {"", "x", "cdtx"}) {
      SCOPED_TRACE(::testing::Message() << "page " << page << " options " << letters << ": " << text);
      const Options options = parseOptions(letters);
      std::vector<std::string> chunks, stepChunks;
      const std::string output = optimize(text, options, chunks);
      ASSERT_EQ(optimizeStepByStep(text, options, &stepChunks), output);
      ASSERT_EQ(stepChunks, chunks);
      // (With c, a comment removed at the very start leaves the blanks after
      // it for the next pass to drop, whatever x does.)
      if (letters == "x" && text.find('\0') == std::string::npos) {
        ASSERT_EQ(optimize(output, options), output);
      }
    }
  }
}

}  // namespace
}  // namespace vokra::tests
