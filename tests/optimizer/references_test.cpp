// Character references under x: written as their characters where the page
// reads the same, kept where it would not or where nothing is decoded. Each
// row is checked also against the step-by-step pass, over every read size
// that cuts through its references, through push() in pieces of one byte,
// and for a second pass that changes nothing.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "optimizer/char_refs.h"
#include "optimizer/optimizer.h"
#include "optimizer/reference.h"
#include "tests/optimizer/test_support.h"

namespace vokra::tests {
namespace {

using namespace std::string_view_literals;

constexpr Case kReferenceCases[] = {
    // Text: ASCII characters where they read the same; '<' stays before what
    // would open markup, '&' before what could continue a reference, a '>'
    // before a blank (the pass could take it for a tag's end) or a tag.
    {"text_ascii", "<p>Tom &amp; Jerry, &lt;3, &quot;q&quot; &#39;s&#39; &#x41;&#66;&#067</p>", "x",
     "<p>Tom & Jerry, <3, \"q\" 's' ABC"},
    {"text_lt_before_markup", "<p>&lt;b&gt; &lt;/p&gt; &lt;!x &lt;?x &lt;&#98; &lt;&lt;3</p>", "x",
     "<p>&lt;b&gt; &lt;/p&gt; &lt;!x &lt;?x &lt;&#98; &lt;&lt;3"},
    {"text_amp_before_names", "<p>&amp;amp; &amp;lt &amp;#38; &amp;#x26; &amp;copy &amp;x &amp;. &amp;&amp;</p>",
     "x", "<p>&amp;amp; &amp;lt &amp;#38; &amp;#x26; &amp;copy &x &. &amp;&amp;"},
    {"text_letters_after_written_amp", "<p>&am&#112;; &amp&#108;t;</p>", "x",
     "<p>&am&#112;; &amp&#108;t;"},
    {"text_blanks_and_controls_stay", "<p>a&#32;b&#9;c&#10;d&#13;e&nbsp;f&#0;g&#xFEFF;h&#x80;</p>", "x",
     "<p>a&#32;b&#9;c&#10;d&#13;e&nbsp;f&#0;g&#xFEFF;h&#x80;"},
    {"text_gt_before_blank_or_tag", "<p>x &gt;\n<b>y</b> &gt; z &gt;<i>w</i> &gt;.</p>", "x",
     "<p>x &gt; <b>y</b> &gt; z &gt;<i>w</i> >."},
    {"text_gt_after_removed_comment", "<div>a<!-- c -->&gt; <b>x</b></div>", "cx",
     "<div>a&gt; <b>x</b></div>"},
    {"text_tag_between_amp_and_letters", "<p>&am<b>&#112;;</b></p>", "x", "<p>&am<b>p;</b>"},
    // A comment that goes joins the text on its two sides.
    {"comment_kept_between", "<p>a &amp;<!-- c -->lt; &lt;<!-- c -->b</p>", "x",
     "<p>a &<!-- c -->lt; <<!-- c -->b"},
    {"comment_removed_between", "<p>a &amp;<!-- c -->lt; &lt;<!-- c -->b</p>", "cx",
     "<p>a &amp;lt; &lt;b"},
    {"comment_removed_after_letters", "<p>&am<!-- c -->&#112;;</p>", "cx", "<p>&am&#112;;"},
    {"comment_line_removed", "<p>a &amp;\n<!-- c -->\nlt; b</p>", "cx", "<p>a & lt; b"},
    {"comment_line_removed_without_x", "<p>a &amp;\n<!-- c -->\nlt; b</p>", "c",
     "<p>a &amp;lt; b</p>"},
    {"include_removed_between", "<p>&amp;<!--#foo -->lt;</p>", "cx", "<p>&amp;lt;"},
    {"closing_p_dropped_after", "<p>x &lt;</p><div>&amp;</p></div>", "dx", "<p>x <<div>&</p></div>"},
    {"meta_removed_between", "<p>&lt;<meta http-equiv=Content-Type content=text/html>b</p>", "mx",
     "<p>&lt;b"},
    // A line that begins with a reference follows the line before across a
    // space: a reference held for the one after it holds it the same way
    // in every pass.
    {"line_starts_with_held_lts", "lines containing\n&lt;&lt;&lt; and", "x",
     "lines containing &lt;&lt;< and"},
    // Values: a quote stays escaped inside its own quotes, and a value its
    // characters need quotes for keeps them; an unquoted value keeps blanks,
    // quotes, '=', '<', '>' and '`' escaped.
    {"quoted_values",
     "<p a=\"&quot;x&quot;\" b='&#39;y&#39;' c=\"it&#39;s\" d='say &quot;hi&quot;' e=\"a&#32;b\" "
     "f=\"&lt;&gt;&#61;&#96;\" g=\"&#9;\">",
     "x",
     "<p a=&quot;x&quot; b=&#39;y&#39; c=\"it's\" d='say \"hi\"' e=\"a b\" f=\"<>=`\" g=\"\t\">"},
    {"unquoted_values", "<p a=&quot;x b=x&#32;y c=x&#61;y d=x&#96;y e=x&#60;y f=x&#62;y g=x&amp;y h=&lt;y>",
     "x", "<p a=&quot;x b=x&#32;y c=x&#61;y d=x&#96;y e=x&#60;y f=x&#62;y g=x&y h=&lt;y>"},
    // In a value a name without ';' before '=' or a letter is no reference.
    {"query_string", "<a href=\"?a=1&amp;b=2&amp;copy=3&amp;lt=4&amp;x\">&copy; 2024</a>", "x",
     "<a href=?a=1&b=2&copy=3&lt=4&x>&copy; 2024</a>"},
    {"value_line_feed_after_amp", "<a title=\"&amp;\n  lt;\">", "x", "<a title=\"&\n  lt;\">"},
    // Values the start tag's rewrite reads see the characters.
    {"values_reread", "<script type=\"text&#47;javascript\">x</script><input disabled=\"&amp;\">"
     "<p style=\"color:&#32;red\">y</p>", "x", "<script>x</script><input disabled><p style=color:red>y"},
    // Where nothing is decoded.
    {"svg_and_math", "<svg><text>&amp;</text><a title=\"&amp;\"/></svg><math><mi>&amp;</mi></math>&amp;",
     "x", "<svg><text>&amp;</text><a title=\"&amp;\"/></svg><math><mi>&amp;</mi></math>&"},
    {"preformatted_and_raw_text",
     "<pre>&amp;</pre><xmp>&amp;</xmp><textarea>&amp;</textarea><style>&amp;</style>&amp;", "x",
     "<pre>&amp;</pre><xmp>&amp;</xmp><textarea>&amp;</textarea><style>&amp;</style>&"},
    {"script_and_noscript", "<script>a &amp;&amp; b</script><noscript>&amp;<a title=\"&amp;\"></noscript>&amp;",
     "x", "<script>a&amp;&amp;b</script><noscript>&amp;<a title=&amp;></noscript>&"},
    {"title_decodes", "<title>A &amp; B &lt;/title&gt;</title><iframe>&amp;</iframe><noembed>&amp;</noembed>",
     "x", "<title>A & B &lt;/title&gt;</title><iframe>&amp;</iframe><noembed>&amp;</noembed>"},
    {"comments_includes_end_tags_meta",
     "<!-- &amp; --><!--#echo var=\"&amp;\" --><?x a=\"&amp;\"?></a title=\"&amp;\"><meta content=\"&amp;\">&amp;",
     "x", "<!-- &amp; --><!--#echo var=&amp; --><?x a=\"&amp;\"?></a title=&amp;><meta content=&amp;>&"},
    {"value_in_name", "<a=&amp;>&amp;", "x", "<a=&amp;>&"},
    {"name_after_value", "<a b=\"x\"=&amp; c =&amp;>", "x", "<a b=\"x\"=&amp; c =&amp;>"},
    // After "= " a browser reads a quoted value, '>' and all, where the pass
    // ends the tag at that '>': up to the value's quote nothing is decoded.
    {"spaced_value_with_gt", "<p><img alt = \"a > &amp; b &quot;\">&amp; c</p>", "x",
     "<p><img alt = \"a > &amp; b &quot;\">& c"},
    {"alt_squeezed", "<img alt=\"a &amp; b\" title=\"a &amp; b\">", "sx",
     "<img alt=a&amp;b title=\"a & b\">"},
    {"alt_dropped", "<img alt=\"a &amp; b\" title=\"a &amp; b\">", "ax", "<img title=\"a & b\">"},
    {"after_plaintext", "&amp;.<plaintext>&amp;", "x", "&.<plaintext>&amp;"},
    // Characters beyond ASCII: only on pages known to be UTF-8.
    {"non_ascii_unknown_page", "<p>&eacute;&nbsp;&#x1F600;&hearts;</p>", "x",
     "<p>&eacute;&nbsp;&#x1F600;&hearts;"},
    {"non_ascii_meta_charset",
     "<meta charset=\"utf-8\"><p>&eacute;&nbsp;&#x1F600;&hearts;&fjlig;&nvlt;&#150;</p>", "x",
     "<meta charset=utf-8><p>\xc3\xa9\xc2\xa0\xf0\x9f\x98\x80\xe2\x99\xa5" "fj<\xe2\x83\x92\xe2\x80\x93"},
    {"non_ascii_meta_content_type",
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"><p>&eacute;</p>", "x",
     "<meta http-equiv=Content-Type content=\"text/html; charset=UTF-8\"><p>\xc3\xa9"},
    {"non_ascii_byte_order_mark", "\xef\xbb\xbf<p>&eacute;</p>", "x", "\xef\xbb\xbf<p>\xc3\xa9"},
    {"non_ascii_other_charset", "<meta charset=\"iso-8859-1\"><p>&eacute;&amp;</p>", "x",
     "<meta charset=iso-8859-1><p>&eacute;&"},
    {"non_ascii_before_the_meta", "<title>&eacute;</title><meta charset=utf-8>", "x",
     "<title>\xc3\xa9</title><meta charset=utf-8>"},
    {"nbsp_in_values", "<meta charset=\"utf-8\"><p title=\"&eacute;&nbsp;\" class=&nbsp;>&nbsp;&nbsp;</p>",
     "x", "<meta charset=utf-8><p title=\xc3\xa9\xc2\xa0 class=\xc2\xa0>\xc2\xa0\xc2\xa0"},
    // Without x nothing is decoded.
    {"without_x", "<meta charset=utf-8><p>Tom &amp; Jerry &lt;3 <a title=\"&quot;x&quot;\">&eacute;</a></p>",
     "rdctm", "<META CHARSET=utf-8><P>Tom &amp; Jerry &lt;3 <A TITLE=&quot;x&quot;>&eacute;</A>"},
};

class ReferenceCases : public ::testing::TestWithParam<Case> {};

TEST_P(ReferenceCases, Output) { expectRow(GetParam()); }

/// The output of a pass fed by push() in pieces of `piece` bytes.
std::string pushedInPieces(Optimizer& optimizer, std::string_view page, const Options& options,
                           std::size_t piece) {
  std::string out;
  optimizer.begin(options, [&out](std::string_view chunk) {
    out += chunk;
    return true;
  });
  for (std::size_t at = 0; at < page.size(); at += piece) {
    EXPECT_EQ(optimizer.push(page.substr(at, piece)), PassResult::Ok);
  }
  EXPECT_EQ(optimizer.finish(), PassResult::Ok);
  return out;
}

// The same bytes and chunks step by step, over read blocks of every size up
// to past a reference's span and its look-ahead, and through push() one
// byte at a time (the encoding is told from the first bytes however they
// come); and a second pass finds nothing to change.
TEST_P(ReferenceCases, EveryWayAndAgain) {
  const Case& row = GetParam();
  const Options options = parseOptions(row.options);
  const Written memory = expectSameEveryWay(row.input, options, 80);
  Optimizer optimizer;
  EXPECT_EQ(pushedInPieces(optimizer, row.input, options, 1), memory.text);
  EXPECT_EQ(optimize(memory.text, options), memory.text) << "a second pass changes it";
}

INSTANTIATE_TEST_SUITE_P(References, ReferenceCases, ::testing::ValuesIn(kReferenceCases), RowName{});

// A META past the first 1,024 bytes tells a browser nothing before it reads
// there, so the references stay; when the page has become shorter, it is
// in them, and the next pass writes them. The one case in which a second
// pass finds more to do.
TEST(References, MetaPastTheFirstBytes) {
  const std::string page = "<!--" + std::string(1024, ' ') + "--><meta charset=utf-8>&eacute;";
  const Options options = parseOptions("x");
  const std::string once = optimize(page, options);
  EXPECT_EQ(once, "<!-- --><meta charset=utf-8>&eacute;");
  EXPECT_EQ(optimize(once, options), "<!-- --><meta charset=utf-8>\xc3\xa9");
}

/// Whether the page is known to be UTF-8 by its first bytes.
bool utf8(std::string_view page) {
  EncodingSniffer sniffer;
  sniffer.feed(page.data(), page.size());
  return sniffer.finish() == PageEncoding::Utf8;
}

// Pages pieced together from references and the bytes around them that
// decide them, under every option set with x: the runs give what the steps
// give, reads of any size the same, and a second pass changes nothing
// where it changes nothing without references.
TEST(References, GeneratedPages) {
  static constexpr std::string_view kFragments[] = {
      "&amp;", "&amp", "&lt;", "&lt", "&gt;", "&quot;", "&#39;", "&#38;", "&#60;", "&#x26;", "&#35;",
      "&#59;", "&#61;", "&#34;", "&#96;", "&#32;", "&#9;", "&#10;", "&#112;", "&#x41;", "&eacute;",
      "&nbsp;", "&copy", "&not", "&notin;", "&fjlig;", "&nvlt;", "&#0;", "&#x80;", "&", "&&", "&#",
      "amp", "lt;", "p;", "x", "a1", "#", ";", "=", " ", "\n", "\n  ", "\t", "<", "<3", ">", "/", "!",
      "?", "\"", "'", "`", "<p>", "</p>", "<b>", "</b>", "<a title=\"", "<a title='", "<a title=",
      "\">", "'>", " b=", "<!-- c -->", "<!--", "-->", "<!--#foo -->", "<pre>", "</pre>", "<title>",
      "</title>", "<svg>", "</svg>", "<script>", "</script>", "<noscript>", "</noscript>",
      "<meta charset=utf-8>", "<img alt=\"", "<br/>", "</li>", "<li>", std::string_view("\0", 1),
      "\r\n", "\xc3\xa9",
  };
  std::mt19937 random(20261226);
  Optimizer optimizer;
  for (int page = 0; page < 20000; ++page) {
    std::string text;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) text += kFragments[random() % std::size(kFragments)];
    const Options options = optionsFromBits((random() % 128) | 0x80u);
    SCOPED_TRACE(::testing::Message() << "page " << page << ": " << ::testing::PrintToString(text));
    std::vector<std::string> chunks, stepChunks;
    const std::string output = optimize(text, options, chunks);
    ASSERT_EQ(optimizeStepByStep(text, options, &stepChunks), output);
    ASSERT_EQ(stepChunks, chunks);
    const Written streamed = optimizeStreaming(optimizer, text, options, 1 + random() % 40);
    ASSERT_EQ(streamed.text, output);
    ASSERT_EQ(streamed.chunks, chunks);
    // Where the other options already leave a second pass something to
    // do (junk such as a PRE that is never closed), references add nothing.
    Options without = options;
    without.decodeCharRefs = false;
    const std::string plain = optimize(text, without);
    if (optimize(plain, without) != plain) continue;
    // Nor where the page's first bytes, as the pass rewrote them, tell its
    // encoding otherwise (see MetaPastTheFirstBytes).
    if (utf8(text) != utf8(output)) continue;
    // Nor where c removes a comment that may reach past the view right
    // after a reference, which then stays for what may follow the comment
    // (the table has the comments that end in view).
    if (options.smartComments && text.find("<!--") != std::string::npos) continue;
    // Nor with a NUL byte, which is never written: the next pass reads a
    // window without it ("-->\0" ends no comment, "-->" does).
    if (text.find('\0') != std::string::npos) continue;
    ASSERT_EQ(optimize(output, options), output) << "a second pass changes it";
  }
}

}  // namespace
}  // namespace vokra::tests
