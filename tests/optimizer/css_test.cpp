// CSS compaction: which blanks, comments and semicolons go and which stay,
// the parts copied byte for byte, and the same output for any split of the
// input into pieces.
#include "optimizer/css.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vokra {
namespace {

// One row serves three tests: its input goes through whole, then in pieces, and its expected text
// goes through once more. A new row must therefore hold in all three, and its name appears only in
// failure traces.
struct CssCase {
  std::string_view name, input;
  // Handed to reset before the first byte. True reads the input as a bare declaration list, as in
  // a style attribute; false reads it as a sheet, where declarations begin only inside a rule's
  // braces.
  bool declarations;
  // Exact bytes, and they must be compact already: this text is fed back with the same
  // declarations flag and has to come out unchanged.
  std::string_view expected;
};

// Each view takes its length from a plain literal and so ends at the first NUL; a row with a NUL
// byte inside would need a literal that carries its length.
constexpr CssCase kCssCases[] = {
    // Blanks that keep two tokens apart, or are a combinator, stay (as one).
    {"descendant combinator", "div   p{}", false, "div p{}"},
    {"descendant before a class", "a .b{}", false, "a .b{}"},
    {"descendant before an id", "a #c{}", false, "a #c{}"},
    {"descendant before an attribute", "a [x]{}", false, "a [x]{}"},
    {"descendant before a star", "a *{}", false, "a *{}"},
    {"descendant before a pseudo-class", "a :hover{}", false, "a :hover{}"},
    {"blank after ':' in a selector", "a: hover{}", false, "a: hover{}"},
    {"two lengths", "a{margin:1px\n\t 2px}", false, "a{margin:1px 2px}"},
    {"a negative length", "a{margin:1px -2px}", false, "a{margin:1px -2px}"},
    {"calc plus", "a{width:calc(1px + 2px)}", false, "a{width:calc(1px + 2px)}"},
    {"calc minus", "a{width:calc(100% - 10px)}", false, "a{width:calc(100% - 10px)}"},
    {"important", "a{color:red !important}", false, "a{color:red !important}"},
    {"media and a bracket", "@media screen and (max-width: 600px) { a { b: c } }", false,
     "@media screen and (max-width:600px){a{b:c}}"},
    {"supports", "@supports (display: grid) and (not (a: b)) {}", false,
     "@supports (display:grid) and (not (a:b)){}"},
    {"nth-child keeps its inner blanks", "li:nth-child( 2n + 1 ){}", false, "li:nth-child(2n + 1){}"},
    {"blank before ':' in a declaration", "a{color : red}", false, "a{color :red}"},
    // Blanks next to separators go, and after ':' in declarations.
    {"around separators", "a , b  >  c ~ d {  color: red ;  }", false, "a,b>c~d{color:red}"},
    {"around a sibling combinator", "a + b{}", false, "a+b{}"},
    {"lead and trail", "\n  a{b:c}\n  ", false, "a{b:c}"},
    {"after ':' in a rule inside media", "@media print{a:hover{b: c}}", false,
     "@media print{a:hover{b:c}}"},
    {"font-face holds declarations", "@font-face { font-family: x; src: url(a) }", false,
     "@font-face{font-family:x;src:url(a)}"},
    {"keyframes hold rules", "@keyframes k { from { a: b } 50% { a: c } }", false,
     "@keyframes k{from{a:b}50%{a:c}}"},
    {"nested rule", ".a { color: red; .b :hover { c: d } }", false,
     ".a{color:red;.b :hover{c:d}}"},
    {"commas in a value", "a{font-family:a , b;rgb:rgb(1, 2, 3)}", false,
     "a{font-family:a,b;rgb:rgb(1,2,3)}"},
    // The ';' before '}' goes; others stay.
    {"last semicolon", "a{b:c;}", false, "a{b:c}"},
    {"semicolon, blank and comment before '}'", "a{b:c; /* x */ }", false, "a{b:c}"},
    {"semicolons in a row", "a{b:c; ;d:e;;}", false, "a{b:c;d:e}"},
    {"semicolons among rules stay", "@import 'a';; b{} @media x{@import y;}", false,
     "@import 'a';;b{}@media x{@import y;}"},
    {"semicolon at the end of a sheet", "@import 'a.css' ;", false, "@import 'a.css';"},
    // Comments go; where nothing else parts two tokens, "/**/" does.
    {"comment before a brace", "a/* x */{b:c}", false, "a{b:c}"},
    {"comment between blanks", "a /* x */ b{}", false, "a b{}"},
    {"comment parting two lengths", "a{margin:1px/* x */2px}", false, "a{margin:1px/**/2px}"},
    {"comment after ':'", "a{b:/* x */c}", false, "a{b:c}"},
    {"comment at the start and end", "/* lead */a{}/* end */", false, "a{}"},
    {"unclosed comment", "a{}/* open", false, "a{}"},
    {"slash of its own", "a{font:12px / 1.5 x}", false, "a{font:12px / 1.5 x}"},
    {"comment's star is not its closing star", "a{}/*/ b{} */c{}", false, "a{}c{}"},
    {"licence comment stays", "/*! licence */\na { }  /*!x*/ b{}", false,
     "/*! licence */ a{}/*!x*/ b{}"},
    {"end tag never made", "a{b:'<'}</**/style>", false, "a{b:'<'}</**/style>"},
    // "<!--" and "-->" are tokens of their own (CDO, CDC), and none is made.
    {"cdo and cdc stay", "<!--  a { b: c }  -->", false, "<!-- a{b:c}-->"},
    {"no cdc made of two dashes and '>'", "a{}-- >b{} c{d:-- >e}", false, "a{}-- >b{}c{d:-- >e}"},
    {"no cdc made by a comment", "a{}--/**/>b{}", false, "a{}--/**/>b{}"},
    // Strings, url() and custom properties stay byte for byte.
    {"string", "a{content:\"a  ;  } /* x */\"}", false, "a{content:\"a  ;  } /* x */\"}"},
    {"string with an escaped quote", "a{content:'x\\'  y'}", false, "a{content:'x\\'  y'}"},
    {"unclosed string ends at its line", "a{content:'x  \n  y}", false, "a{content:'x  \ny}"},
    {"unclosed string's line break", "a{b:'x\r\n /**/ ;c:d}", false, "a{b:'x\r;c:d}"},
    {"url", "a{background:url( a  b.png )  no-repeat}", false,
     "a{background:url( a  b.png ) no-repeat}"},
    {"url with a quoted bracket", "a{b:url(\"a)  b\")}", false, "a{b:url(\"a)  b\")}"},
    {"url in capitals", "a{b:URL( x )}", false, "a{b:URL( x )}"},
    {"expression", "a{width:expression(f( 1, 2 ) + \"x\");b : c}", false,
     "a{width:expression(f( 1, 2 ) + \"x\");b :c}"},
    {"function ending in url", "a{b:myurl( x )}", false, "a{b:myurl(x)}"},
    {"inside brackets", "a:not( .b ){c:rgb( 1 2 3 ) calc( (1px + 2px) * 2 )}", false,
     "a:not(.b){c:rgb(1 2 3) calc((1px + 2px) * 2)}"},
    {"before a bracket and after one", "@media screen and (x) and ( y ) {a:is(b) c{}}", false,
     "@media screen and (x) and (y){a:is(b) c{}}"},
    {"custom property", "a{ --x:  { a ; b }  ;color: red}", false,
     "a{--x:  { a ; b }  ;color:red}"},
    {"custom property at the end", "a{--x: 1 /* } */ }", false, "a{--x: 1 /* } */ }"},
    {"custom property's string", "a{--x: ';}' ; b: c}", false, "a{--x: ';}' ;b:c}"},
    {"var is no custom property", "a{b:var(--x,  1px)}", false, "a{b:var(--x,1px)}"},
    {"two dashes in a selector", "--a  b{}", false, "--a b{}"},
    // Escapes are names: their bytes and their own blank stay.
    {"hex escape's blank", ".\\31    a{}", false, ".\\31  a{}"},
    {"escaped comma", ".a\\,   b{}", false, ".a\\, b{}"},
    {"escaped semicolon", "a{b:c\\;}", false, "a{b:c\\;}"},
    {"escaped blank", ".a\\  b{}", false, ".a\\  b{}"},
    // Declaration lists (style attributes).
    {"declaration list", " color : red ;  margin: 0 1px ; ", true, "color :red;margin:0 1px"},
    {"custom property in a list", "--x: a  b;--y:c", true, "--x: a  b;--y:c"},
    {"empty list", "  /* x */ ", true, ""},
};

/// The compacted `input` fed in pieces of `piece` bytes.
std::string compact(std::string_view input, bool declarations, std::size_t piece) {
  // A new compactor for each call, so nothing left from one row can reach the next. The reset
  // comes before any feed because it sets how the first byte is read.
  CssCompactor compactor;
  compactor.reset(declarations);
  ByteBuffer out;
  // A piece of 0 would never advance, so callers pass at least 1. Seven bytes in pieces of 3 go in
  // as 3, 3 and 1, the minimum keeping the last feed inside the input.
  for (std::size_t i = 0; i < input.size(); i += piece) {
    compactor.feed(input.data() + i, std::min(piece, input.size() - i), out);
  }
  // Only this call says that no more bytes follow. The end of a piece proves nothing, so blanks or
  // a semicolon at the very end can be judged for good only here.
  compactor.finish(out);
  // Copied into a string because the buffer dies with this function and a view of it would dangle.
  return std::string(std::string_view(out));
}

TEST(CssCompactor, KeepsTheBlanksTokensNeed) {
  for (const CssCase& row : kCssCases) {
    SCOPED_TRACE(row.name);
    // A piece one byte longer than the input gives a single feed and can't be 0, whatever the
    // row's length.
    EXPECT_EQ(compact(row.input, row.declarations, row.input.size() + 1), row.expected);
  }
}

// Rows are run byte by byte and then at each two-piece split, so a construct is interrupted at
// every position. The work grows with the square of a row's length, which is a reason to keep rows
// short.
TEST(CssCompactor, GivesTheSameBytesForAnySplit) {
  for (const CssCase& row : kCssCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(compact(row.input, row.declarations, 1), row.expected);
    // Cuts run from 1 to size - 1, so neither piece is empty: the 7 bytes of "a + b{}" give 6
    // splits. At cut 2 the first piece ends in the blank after 'a', which has to go although the
    // '+' that decides it arrives only with the second feed.
    for (std::size_t cut = 1; cut < row.input.size(); ++cut) {
      CssCompactor compactor;
      compactor.reset(row.declarations);
      ByteBuffer out;
      compactor.feed(row.input.data(), cut, out);
      compactor.feed(row.input.data() + cut, row.input.size() - cut, out);
      compactor.finish(out);
      // The cut is the first piece's length. EXPECT carries on after a mismatch, so one run lists
      // all failing cuts of a row.
      EXPECT_EQ(std::string_view(out), row.expected) << "cut at " << cut;
    }
  }
}

// Compacted output is compacted already: a second pass changes nothing.
TEST(CssCompactor, ChangesNothingOnItsOwnOutput) {
  for (const CssCase& row : kCssCases) {
    SCOPED_TRACE(row.name);
    // 4096 is longer than any expected text here, so each goes in as one feed. A kept blank has to
    // survive again: "a{color :red}" must not lose the one before its colon on the second pass.
    EXPECT_EQ(compact(row.expected, row.declarations, 4096), row.expected);
  }
}

// The first sheet ends inside an open string, and no reset comes before the second. Were the
// string still open, the blanks of "  c  d  " would be copied as they stand; instead they shrink
// to "c d". Both results collect in one buffer, hence the joined text expected. The lengths 6 and
// 8 are counted by hand and must change with the literals.
TEST(CssCompactor, StartsAfreshAfterFinish) {
  CssCompactor compactor;
  compactor.reset(false);
  ByteBuffer out;
  compactor.feed("a{b:'x", 6, out);
  compactor.finish(out);
  compactor.feed("  c  d  ", 8, out);
  compactor.finish(out);
  EXPECT_EQ(std::string_view(out), "a{b:'xc d");
}

// The plain value is compacted as a declaration list: the blank before a colon stays, the one
// after it goes, and so does the last semicolon. The value with character references is refused,
// since the semicolon ending a reference parts no declarations and the two blanks between the
// references belong to a quoted name.
TEST(CompactStyleAttribute, LeavesValuesWithReferencesAlone) {
  ByteBuffer out;
  EXPECT_TRUE(compactStyleAttribute("color: red ; margin : 0;", out));
  EXPECT_EQ(std::string_view(out), "color:red;margin :0");
  // A second buffer, since the first already holds bytes; its being empty afterwards shows that a
  // refusal writes nothing.
  ByteBuffer untouched;
  EXPECT_FALSE(compactStyleAttribute("font-family: &quot;A  B&quot;", untouched));
  EXPECT_TRUE(untouched.empty());
}

}  // namespace
}  // namespace vokra
