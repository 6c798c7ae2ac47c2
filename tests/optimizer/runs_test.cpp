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

// Where single spaces may stand in a run, its scan reads sixteen bytes at
// once and what follows each space one byte along; a space on the last of
// the sixteen is read again with the next sixteen. Each space and what
// follows it are put at every place of a run of text, of a tag and of a
// comment.
TEST(Runs, SpacesAtEveryPlaceOfAScanMatchTheStepByStepPass) {
  static constexpr std::string_view kSpaces[] = {
      " ", "  ", " <b>", " \n", " \t", " >", " =", " x", "   ", std::string_view(" \0", 2)};
  struct Frame {
    std::string_view open, close;
  };
  // The tag holds a line feed, so the one-scan tag step leaves it to runs.
  static constexpr Frame kFrames[] = {
      {"<p>", "</p>"}, {"<a\nb", ">"}, {"<!--", "-->"}, {"<pre>", "</pre>"}};
  for (std::string_view letters : {"", "c", "rdctmsax"}) {
    const Options options = parseOptions(letters);
    for (const Frame& frame : kFrames) {
      for (std::string_view space : kSpaces) {
        for (std::size_t place = 0; place < 40; ++place) {
          const std::string page = std::string(frame.open) + std::string(place, 'a') +
                                   std::string(space) + "bc" + std::string(frame.close) + "d";
          SCOPED_TRACE(::testing::Message() << "options '" << letters << "' page " << page);
          expectSameAsStepByStep(page, options);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

// Under x the one-scan tag step hands a plain start tag to start_tags.cpp
// only when one of its parts may lose something there; the steps always
// do. Tags whose parts read differently to a quick look than to a
// tokenizer, or whose values the ALT options change, must still match.
TEST(Runs, StartTagsUnderXMatchTheStepByStepPass) {
  static constexpr std::string_view kTags[] = {
      "<input checked=\"checked\">", "<INPUT CHECKED=yes>", "<option selected=''>",
      "<a b=\"\">", "<a b='' c=d>", "<p style=\"color : red ;\">", "<p STYLE=x>",
      "<br/>", "<br />", "<hr class=a/>", "<a href=x/>", "<svg/x>", "<svg/>", "</svg>",
      "<math/y>", "<noscript/z>", "<plaintext/>", "<script/x>", "<link/rel=stylesheet>",
      "<input\fchecked=y>", "<input a\fchecked=y title=\"x style=1\">", "<x a=\"b\fc\">", "<img alt=\" \" src=i>",
      "<img alt=\"a b\">", "<img ALT=\"\">", "<a align=left colspan=2 lang=en>",
      "<a accesskey=I content=c charset=u>", "<form method=get>", "<style media=all>",
      "<link rel=stylesheet type=\"text/css\">", "<script type=\"text/javascript\">",
      "<script language=javascript>", "<script type language=javascript>", "<script src=a.js>",
      "<link rel=stylesheet href=a media=all>", "<FORM action=a METHOD=GET>", "<?xml version=\"1.0\"?>", "<td nowrap=nowrap>",
      "<video muted=muted controls=\"\" loop=loop>", "<a b=c\"d checked=e>",
  };
  for (std::string_view letters : {"x", "xs", "xa", "xt", "rdctmx"}) {
    SCOPED_TRACE(letters);
    const Options options = parseOptions(letters);
    for (std::string_view tag : kTags) {
      SCOPED_TRACE(tag);
      // The step takes a tag whole only well before the end of what is in
      // view: text follows it, and a tag that x shortens but in SVG, MathML
      // or NOSCRIPT, which tells whether the tag was seen to open one.
      const std::string page =
          "<p>a " + std::string(tag) + "b and text <input checked=checked> after it</p>\n";
      expectSameAsStepByStep(page, options);
      expectSameAsStepByStep("<svg>" + page + "</svg>" + page, options);
      expectSameAsStepByStep("<noscript>" + page + "</noscript>" + page, options);
    }
  }
}

// Under x a '&' ends text and value runs, and a value that holds one ends
// the one-scan tag step's shape; a '&' in a tag but outside its values does
// not. Pages of such pieces next to the run boundaries must match.
TEST(Runs, AmpersandsUnderXMatchTheStepByStepPass) {
  static constexpr std::string_view kFragments[] = {
      "&amp;", "&", "&&", "&lt;", "&#38;", "&#x3c;", "&nbsp;", "&amp", "&notin;", "&quot;",
      "a", "word", " ", "  ", "\n", "\t", "<", ">", "<b>", "</b>", "<p>", "</p>", "<pre>",
      "</pre>", "<title>", "</title>", "<script>", "</script>", "<!--", "-->", "<svg>",
      "<a href=\"?a=1&amp;b=2\">", "<a href='&#39;'>", "<a href=?a&amp;b>", "<a h&f=x>",
      "<a&b c=d>", "<img alt=\"&amp; x\">", "<a title=\"&quot;\" b=c>", " x=\"&\"", "=\"",
      "\"", "'", "=", "<meta charset=utf-8>", "\xc3\xa9",
  };
  std::mt19937 random(20261226);
  for (int page = 0; page < 5000; ++page) {
    std::string text;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) {
      text += kFragments[random() % std::size(kFragments)];
    }
    // Every option set with x.
    const unsigned bits = (random() % 128) | 0x80u;
    SCOPED_TRACE(::testing::Message() << "page " << page << " options " << bits);
    expectSameAsStepByStep(text, optionsFromBits(bits));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The one-scan tag step finds a tag's name and builds its key from the
// sixteen bytes that begin at the '<', and looks further byte by byte.
// Known names in mixed case, start and end tags, names that end on each
// side of the sixteenth byte and past it, and a control byte (which a name
// may hold) at each place of the name, must key and end the tag as the
// steps do: a known block or inline name steers the line joints. Under t
// the names are upper-cased sixteen bytes at a time, tag and attribute
// names alike, but for the bytes beside the letters and from 0x80 on.
TEST(Runs, TagNamesOfEveryLengthMatchTheStepByStepPass) {
  static constexpr std::string_view kNames[] = {
      "b", "Li", "sPaN", "DIV", "table", "strong", "caption", "BlockQuote", "figCAPTION",
      "textarea", "noframes", "abcdefghijklmn", "abcdefghijklmno", "abcdefghijklmnop",
      "abcdefghijklmnopqrstu", "x-y", "h1", "\xc3\xa9t\xc3\xa9", "z{|}~\x7f`@[",
  };
  for (std::string_view letters : {"", "t", "x", "rdctmsax"}) {
    const Options options = parseOptions(letters);
    for (std::string_view name : kNames) {
      for (std::size_t control = 0; control <= name.size(); ++control) {
        // No control byte at all where `control` is the name's length.
        const std::string marked = std::string(name.substr(0, control)) +
                                   (control < name.size() ? "\x01" : "") +
                                   std::string(name.substr(control));
        for (std::string_view shape : {"<N>", "</N>", "<N a=b>", "<N c=\"d e\">",
                                       "<N Data-Some-Long-Name-zZ=1 N=\"f\">"}) {
          std::string tag(shape);
          tag.replace(tag.find('N'), 1, marked);
          const std::string page = "a\n" + tag + "b\n" + tag + " c " + tag + "\n<i>d</i>\n";
          SCOPED_TRACE(::testing::Message() << "options '" << letters << "' page " << page);
          expectSameAsStepByStep(page, options);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vokra::tests
