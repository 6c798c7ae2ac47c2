// Optional start and end tags under x: each rule of HTML's list where its
// tag goes and where it stays (a blank, text or a comment after it, an
// attribute, SVG, MathML, pre-formatted text), and the tag runs that only
// a first drop makes droppable.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "optimizer/reference.h"
#include "optimizer/stages.h"
#include "optimizer/tag_tables.h"
#include "tests/optimizer/cases.h"

namespace vokra::tests {
namespace {

class OptionalTagsTest : public ::testing::TestWithParam<Case> {};

TEST_P(OptionalTagsTest, GivesExactOutput) { expectRow(GetParam()); }

// A second pass with the same options finds nothing more to leave out.
TEST_P(OptionalTagsTest, OutputIsAFixedPoint) {
  const Case& row = GetParam();
  const Options options = parseOptions(row.options);
  const std::string once = optimize(row.input, options);
  EXPECT_EQ(optimize(once, options), once);
}

INSTANTIATE_TEST_SUITE_P(Values, OptionalTagsTest, ::testing::ValuesIn(kOptionalTagCases),
                         RowName());

// The flag alone leaves out the tags and nothing else; without it every
// tag stays.
TEST(OptionalTags, FlagActsAlone) {
  constexpr std::string_view kPage =
      "<html><body><table><tr><td><input disabled=\"disabled\"/></td></tr></table></body></html>";
  Options alone;
  alone.dropOptionalTags = true;
  EXPECT_EQ(optimize(kPage, alone), "<table><tr><td><input disabled=\"disabled\"/></table>");
  EXPECT_EQ(optimize(kPage, Options{}),
            "<html><body><table><tr><td><input disabled=\"disabled\"/></td></tr></table></body></html>");
}

// Deeper than the elements are followed, nothing more goes, and a second
// pass agrees.
TEST(OptionalTags, DeepNestingLeavesTheRestAlone) {
  std::string page;
  for (int i = 0; i < 200; ++i) page += "<div>";
  page += "<table><tr><td>a</td></tr></table>";
  Options options = parseOptions("x");
  const std::string once = optimize(page, options);
  EXPECT_NE(once.find("<td>a</td></tr></table>"), std::string::npos);
  EXPECT_EQ(optimize(once, options), once);
}

// A tag that waits is decided the same whatever block boundary falls
// inside what follows it.
TEST(OptionalTags, WaitingTagAcrossReadBlocks) {
  const std::string page = "<table><tr><td>" + std::string(70000, 'a') +
                           "</td>\n\n<td>b</td></tr></table><dl><dt>x</dt>\n<!-- c --><dd>y</dd>";
  for (const char* letters : {"x", "cx"}) {
    SCOPED_TRACE(letters);
    const Options options = parseOptions(letters);
    EXPECT_EQ(optimize(page, options), optimizeStepByStep(page, options, nullptr));
  }
}

// The one-step follow of a plain tag (trackPlainTag) must leave the open
// elements as the full steps do. Two states take the same runs of tags,
// one by the full steps alone and one by the plain step wherever it
// applies; after each tag they must agree. The runs are the ones below
// that reach the corners, then random ones that mix plain names with
// those the rules of x name, in the head, the body, tables, a SELECT, SVG
// and past the deepest nesting followed.
TEST(OptionalTags, PlainStepFollowsTheElementsAsTheFullStepsDo) {
  std::vector<std::vector<std::string>> runs = {
      // A template in the head closed with the body inside it leaves the
      // head innermost, with the body seen.
      {"<HEAD>", "<TEMPLATE>", "<SPAN>", "</TEMPLATE>", "<SPAN>", "</SPAN>"},
      {"<TITLE>", "</TITLE>", "<SPAN>", "<SELECT>", "<SPAN>", "</SPAN>"},
      {"<SPAN>", "<SVG>", "<SPAN>", "</SPAN>", "</SVG>", "<SPAN>", "</SPAN>", "</SPAN>"},
      {"<A>", "<DIV>", "<B>", "</A>", "<SPAN>", "</SPAN>", "</B>", "</DIV>"},
      // A block closes an open P, and its end tag what it holds.
      {"<DIV>", "<P>", "<UL>", "<P>", "<SECTION>", "<SPAN>", "</UL>", "<DIV>", "</DIV>"},
      // A heading closes a heading innermost, not one further out; a DT or
      // DD right in a DL closes nothing, one in an item of it closes that.
      {"<H2>", "<H3>", "</H3>", "<SPAN>", "<H4>", "</SPAN>", "<DIV>", "<H1>", "</DIV>", "</H2>"},
      {"<DL>", "<DT>", "</DT>", "<DD>", "<DT>", "<DL>", "<DD>", "<DIV>", "<DT>", "</DL>", "<DD>"},
      // A void element opens nothing, in the body or the head.
      {"<META>", "<BR>", "<HEAD>", "<LINK>", "</HEAD>", "<LINK>", "<HR>", "<P>", "<HR>", "<BR>"},
      // Head content before the head, in it, after its end and in the body.
      {"<HTML>", "<SCRIPT>", "</SCRIPT>", "<HEAD>", "<TITLE>", "</TITLE>", "<STYLE>", "</HEAD>", "<SCRIPT>",
       "<BODY>", "<SCRIPT>", "<LINK>", "<TITLE>"},
      // Blocks and their ends in a SELECT and in a table's parts.
      {"<SELECT>", "<DIV>", "</DIV>", "</SELECT>", "<TABLE>", "<CAPTION>", "<NAV>", "</NAV>",
       "</CAPTION>", "<TBODY>", "<H3>", "</H3>", "</TABLE>"},
  };
  constexpr std::string_view kNames[] = {
      "SPAN", "A", "B", "EM", "CUSTOM-ELEMENT", "VIDEO", "RUBY", "DIV", "P", "LI", "UL",
      "TABLE", "TR", "TD", "SELECT", "OPTION", "SVG", "HTML", "HEAD", "BODY", "TEMPLATE",
      "TITLE", "IMG", "BR", "H1", "DD", "FORM", "BUTTON", "MARQUEE", "SECTION", "OL",
      "H3", "DL", "DT", "HR", "NAV", "ASIDE", "ARTICLE", "INPUT", "META", "LINK", "CAPTION",
      "TBODY", "RT", "RTC", "DIALOG", "ADDRESS", "CENTER", "FIELDSET", "SUMMARY", "SCRIPT",
      "STYLE", "BASE", "PRE", "XMP", "NOSCRIPT"};
  std::mt19937 random(26);
  for (int run = 0; run < 200; ++run) {
    std::vector<std::string>& keys = runs.emplace_back();
    const int length = 1 + static_cast<int>(random() % 300);
    for (int i = 0; i < length; ++i) {
      // More start tags than end tags, so that the nesting grows past the
      // depth followed on some runs.
      const bool end = random() % 5 < 2;
      keys.push_back(std::string(end ? "</" : "<") +
                     std::string(kNames[random() % std::size(kNames)]) + ">");
    }
  }
  Options options;
  setXOptions(options);
  const auto full = std::make_unique<OptimizerState>();
  const auto plain = std::make_unique<OptimizerState>();
  int taken = 0;
  for (const std::vector<std::string>& keys : runs) {
    full->reset(options, nullptr);
    plain->reset(options, nullptr);
    for (const std::string& key : keys) {
      SCOPED_TRACE(key);
      const bool end = key[1] == '/';
      const TagInfo info = tagInfo(key);
      OptimizerState* states[] = {full.get(), plain.get()};
      for (OptimizerState* s : states) {
        s->tagKey = key;
        s->lineBuf = key;
        // SVG is opaque as the start tag step leaves it.
        if (key == "<SVG>") ++s->svgDepth;
        if (key == "</SVG>" && s->svgDepth > 0) --s->svgDepth;
      }
      if (trackPlainTag(*plain, info.code, end)) {
        ++taken;
      } else {
        trackOptionalTag(*plain, settledTag(*plain, info.code), 0, false);
      }
      trackOptionalTag(*full, settledTag(*full, info.code), 0, false);
      ASSERT_EQ(plain->openDepth, full->openDepth);
      ASSERT_TRUE(std::equal(plain->openElements, plain->openElements + plain->openDepth,
                             full->openElements));
      ASSERT_TRUE(std::equal(std::begin(plain->openCounts), std::end(plain->openCounts),
                             std::begin(full->openCounts)));
      ASSERT_EQ(plain->openLost, full->openLost);
      ASSERT_EQ(plain->opaqueDepth, full->opaqueDepth);
      ASSERT_EQ(plain->templateDepth, full->templateDepth);
      ASSERT_EQ(plain->headSeen, full->headSeen);
      ASSERT_EQ(plain->bodySeen, full->bodySeen);
      ASSERT_EQ(plain->bodyEnded, full->bodyEnded);
      ASSERT_EQ(plain->formattingLeft, full->formattingLeft);
      ASSERT_EQ(plain->omittedBefore, full->omittedBefore);
      ASSERT_EQ(plain->waitingClose, full->waitingClose);
      // What waits stays, as the next tag would decide on a page.
      keepWaitingClose(*full);
      keepWaitingClose(*plain);
    }
  }
  EXPECT_GT(taken, 300);  // the plain step was taken, not merely refused
}

// What settleTag does after a tag under x must be the same whether the
// one-go paths take the tag (settleTreeTag and the one for the end tags
// that may wait) or the full steps do. Two states take the same runs of
// tags, written one after the other on one line, sometimes with an
// attribute or a blank before the '>' and sometimes with a blank after
// them; after each tag the open elements, the tag that waits and the line
// must agree. The runs are the ones below that reach the corners, then
// random ones over lists, tables and paragraphs, under x alone and with d.
TEST(OptionalTags, OneGoAfterATagMatchesTheFullSteps) {
  std::vector<std::vector<std::string>> runs = {
      // Cells and rows whose ends wait and are decided by the next tag.
      {"<TABLE>", "<TR>", "<TD>", "</TD>", "<TD>", "</TD>", "</TR>", "<TR>", "<TH>", "</TH>",
       "</TR>", "</TABLE>"},
      // A DT's and a DD's end before the next item, the list's end, a
      // paragraph and an end tag of nothing open.
      {"<DL>", "<DT>", "</DT>", "<DD>", "</DD>", "<DT>", "</DT>", "</DL>", "<DL>", "<DD>",
       "<P>", "</P>", "</DD>", "</SPAN>", "<DT>", "</DT>", "<P>"},
      // A closing P waiting before a cell's end, a cell's end before a
      // closing LI, and a caption, sections and a column group.
      {"<UL>", "<LI>", "<TABLE>", "<CAPTION>", "</CAPTION>", "<COLGROUP>", "</COLGROUP>",
       "<THEAD>", "<TR>", "<TD>", "<P>", "</P>", "</TD>", "</TR>", "</THEAD>", "<TFOOT>",
       "</TFOOT>", "</TABLE>", "</LI>", "</LI>", "</UL>"},
      // A DD's end in an item or a cell stays before the item's or the
      // cell's end, which then stays too; a body's and a section's start tags wait before a block
      // and a row.
      {"<BODY>", "<UL>", "<LI>", "<DD>", "</DD>", "</LI>", "<LI>", "<DT>", "</DT>", "</LI>",
       "</UL>", "<TABLE>", "<TBODY>", "<TR>", "</TR>", "</TBODY>", "<TBODY>", "<DIV>"},
      {"<TABLE>", "<TR>", "<TD>", "<DD>", "</DD>", "</TD>", "<TD>", "<DT>", "</DT>", "</TD>",
       "</TR>"},
      {"<HTML>", "<BODY>", "<DIV>", "</DIV>", "<P>", "<TABLE>", "<COLGROUP>", "</COLGROUP>",
       "<TR>"},
      // Head content in the head, after it, and in the body, with the
      // head's start tag waiting.
      {"<HTML>", "<HEAD>", "<META>", "<TITLE>", "</TITLE>", "<LINK>", "<SCRIPT>", "</SCRIPT>",
       "</HEAD>", "<STYLE>", "</STYLE>", "<BODY>", "<SCRIPT>", "</SCRIPT>", "<LINK>", "<HEAD>",
       "<META>"},
      {"<HEAD>", "<BASE>", "<META>", "<TITLE>", "</TITLE>", "<P>", "<TITLE>", "</TITLE>"},
      // Formatting elements a browser opens again, and a template.
      {"<TABLE>", "<TR>", "<TD>", "<B>", "<P>", "</B>", "</P>", "</TD>", "<TEMPLATE>", "<TD>",
       "</TD>", "</TEMPLATE>", "</TR>"},
  };
  constexpr std::string_view kNames[] = {
      "TABLE", "TR", "TD", "TH", "TBODY", "THEAD", "TFOOT", "CAPTION", "COLGROUP", "DL",
      "DT", "DD", "UL", "OL", "LI", "P", "DIV", "SPAN", "B", "A", "FORM", "BODY", "HTML",
      "HEAD", "SELECT", "OPTION", "RT", "RUBY", "SVG", "PRE", "TEMPLATE", "BR", "IMG",
      "SECTION", "H2", "BUTTON", "CUSTOM-ELEMENT", "LINK", "META", "SCRIPT", "TITLE",
      "STYLE", "NOSCRIPT"};
  std::mt19937 random(260);
  for (int run = 0; run < 300; ++run) {
    std::vector<std::string>& keys = runs.emplace_back();
    const int length = 1 + static_cast<int>(random() % 200);
    for (int i = 0; i < length; ++i) {
      const bool end = random() % 5 < 2;
      keys.push_back(std::string(end ? "</" : "<") +
                     std::string(kNames[random() % std::size(kNames)]) + ">");
    }
  }
  const auto oneGo = std::make_unique<OptimizerState>();
  const auto full = std::make_unique<OptimizerState>();
  for (const char* letters : {"x", "dx"}) {
    SCOPED_TRACE(letters);
    const Options options = parseOptions(letters);
    std::mt19937 written(26);
    for (const std::vector<std::string>& keys : runs) {
      oneGo->reset(options, nullptr);
      full->reset(options, nullptr);
      for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        // Mostly as the key stands; else with a blank or an attribute.
        const unsigned shape = written() % 8;
        const std::string_view name(key.data(), key.size() - 1);
        const std::string text = shape == 0                      ? std::string(name) + " >"
                                 : shape == 1 && key[1] != '/' ? std::string(name) + " id=a>"
                                                               : key;
        const bool blankAfter = written() % 6 == 0;
        const TagInfo info = tagInfo(key);
        for (OptimizerState* s : {oneGo.get(), full.get()}) {
          s->tagKey = key;
          const std::size_t at = s->lineBuf.size();
          s->lineBuf += text;
          // SVG is opaque as the start tag step leaves it.
          if (key == "<SVG>") ++s->svgDepth;
          if (key == "</SVG>" && s->svgDepth > 0) --s->svgDepth;
          followTreeAfterTag(*s, info, at, s == oneGo.get());
          // A blank after the tag keeps what waits, as decideOptionalByText
          // does for a blank.
          if (blankAfter && s->waitingClose < 0) keepWaitingClose(*s);
        }
        ASSERT_EQ(oneGo->openDepth, full->openDepth);
        ASSERT_TRUE(std::equal(oneGo->openElements, oneGo->openElements + oneGo->openDepth,
                               full->openElements));
        ASSERT_TRUE(std::equal(std::begin(oneGo->openCounts), std::end(oneGo->openCounts),
                               std::begin(full->openCounts)));
        ASSERT_EQ(oneGo->openLost, full->openLost);
        ASSERT_EQ(oneGo->templateDepth, full->templateDepth);
        ASSERT_EQ(oneGo->bodyEnded, full->bodyEnded);
        ASSERT_EQ(oneGo->formattingLeft, full->formattingLeft);
        ASSERT_EQ(oneGo->omittedBefore, full->omittedBefore);
        ASSERT_EQ(oneGo->paragraphOpen, full->paragraphOpen);
        ASSERT_EQ(oneGo->waitingClose, full->waitingClose);
        if (full->waitingClose != 0) {
          ASSERT_EQ(oneGo->waitingAt, full->waitingAt);
          ASSERT_EQ(oneGo->waitingLength, full->waitingLength);
          ASSERT_EQ(oneGo->pairedLength, full->pairedLength);
        }
        if (full->waitingClose < 0) {
          ASSERT_EQ(oneGo->waitingElement, full->waitingElement);
          ASSERT_EQ(oneGo->waitingParent, full->waitingParent);
          ASSERT_EQ(oneGo->waitingStart, full->waitingStart);
        }
        ASSERT_EQ(std::string_view(oneGo->lineBuf), std::string_view(full->lineBuf));
        ASSERT_EQ(oneGo->lineOpensTag, full->lineOpensTag);
        ASSERT_EQ(oneGo->lineEndTag, full->lineEndTag);
        ASSERT_EQ(oneGo->lineEndTagAt, full->lineEndTagAt);
        ASSERT_EQ(oneGo->lineOpensWithDropped, full->lineOpensWithDropped);
      }
    }
  }
}

}  // namespace
}  // namespace vokra::tests
