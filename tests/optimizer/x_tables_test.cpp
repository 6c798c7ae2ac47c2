// The tables of what a page may leave out, against plain predicates written
// from the HTML standard, and the omission rules, one case that drops and
// one that must not for each.
#include "optimizer/x_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vokra {
namespace {

// Every element name the tables know.
constexpr std::string_view kKnownNames[] = {
    "a",        "address",  "area",     "article",  "aside",      "audio",    "base",
    "basefont", "bgsound",  "blockquote", "body",   "br",         "button",   "caption",
    "center",   "col",      "colgroup", "datalist", "dd",         "del",      "details",
    "dialog",   "dir",      "div",      "dl",       "dt",         "embed",    "fieldset",
    "figcaption", "figure", "footer",   "form",     "frameset",   "h1",       "h2",
    "h3",       "h4",       "h5",       "h6",       "head",       "header",   "hgroup",
    "hr",       "html",     "iframe",   "img",      "input",      "ins",      "li",
    "link",     "listing",  "main",     "map",      "math",       "menu",     "meta",
    "nav",      "noframes", "noscript", "ol",       "optgroup",   "option",   "p",
    "plaintext", "pre",     "rp",       "rt",       "rtc",        "ruby",     "script",
    "search",   "section",  "select",   "source",   "style",      "summary",  "svg",
    "table",    "tbody",    "td",       "template", "textarea",   "tfoot",    "th",
    "thead",    "title",    "tr",       "track",    "ul",         "video",    "wbr",
    "xmp",
};

// Changes just the letters a to z, by subtracting 32 ('a' is 97, 'A' is 65); digits, '-' and bytes
// above 127 pass through, so "h1" becomes "H1". It works on a copy because the names passed in are
// views of constant text. The tests use it to ask each lookup the same question in capitals.
std::string upper(std::string_view s) {
  std::string out(s);
  // The conditional yields an int, since c - 32 is promoted, so the cast back to char is explicit.
  // Where char is signed, bytes above 127 are negative, fail the first comparison and stay as they
  // are.
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return out;
}

// Checks three things about the name lookup: each listed name is known, capitals give the same
// answer, and no two names share an element. The later tests turn names into elements through
// elementOf, so a failure here can make them fail as well; look at this one first.
TEST(ElementNames, EachNameHasItsOwnElementInAnyCase) {
  std::set<Element> seen;
  for (std::string_view name : kKnownNames) {
    SCOPED_TRACE(name);
    const Element e = elementOf(name);
    EXPECT_NE(e, Element::Other);
    EXPECT_EQ(elementOf(upper(name)), e);
    // insert reports false in its second member when the element is already in the set, so a
    // lookup that maps two names to one element fails at the later name, which the trace shows.
    EXPECT_TRUE(seen.insert(e).second);
  }
  // The extra one stands for Element::Other, which the loop above refuses for a listed name. With
  // the 92 names of kKnownNames, kCount has to be 93. An element added to the enumeration without
  // a name in that list therefore fails here, which keeps the loops over kKnownNames complete.
  EXPECT_EQ(seen.size() + 1, static_cast<std::size_t>(Element::kCount));
  // Near misses, each aimed at a lookup that compares too little: "h7" is one past the last
  // heading, "tables" and "lis" extend known names, and "figcaptions" is longer than the longest
  // known name. "span" and "b" are real elements that the tables do not name, and the empty string
  // must be accepted as input and give Other.
  for (std::string_view name : {"", "span", "b", "h7", "tables", "lis", "x-p", "blockquotes",
                                "figcaptions", "xmpp", "aa"}) {
    EXPECT_EQ(elementOf(name), Element::Other) << name;
  }
}

// Checks the predicate in both directions over the known names: the thirteen must be void, and the
// rest, such as "basefont" and "bgsound", must not be.
TEST(VoidElements, AreTheStandardsThirteen) {
  // Each of these names must also stand in kKnownNames, because the loop walks that list; a name
  // found only in this set would go untested.
  const std::set<std::string_view> kVoid = {"area", "base", "br",    "col",    "embed",
                                            "hr",   "img",  "input", "link",   "meta",
                                            "source", "track", "wbr"};
  for (std::string_view name : kKnownNames) {
    EXPECT_EQ(isVoidElement(elementOf(name)), kVoid.count(name) == 1) << name;
  }
  // Other is what unnamed elements such as "span" map to, so a true here would treat ordinary
  // containers as having no end tag.
  EXPECT_FALSE(isVoidElement(Element::Other));
}

// Tries each attribute on each element name, so an attribute that is boolean on too many elements
// fails as surely as one that is missing. "checked", for example, must be true on "input" and
// false on the remaining names, while the rows with an empty set must be false everywhere.
TEST(BooleanAttributes, AreBooleanOnTheirElementsOnly) {
  // Attribute, and the elements it is boolean on ("*": every HTML element).
  const std::vector<std::pair<std::string_view, std::set<std::string_view>>> kBooleans = {
      {"allowfullscreen", {"iframe"}},
      {"async", {"script"}},
      {"autofocus", {"*"}},
      {"autoplay", {"audio", "video"}},
      {"checked", {"input"}},
      {"controls", {"audio", "video"}},
      {"default", {"track"}},
      {"defer", {"script"}},
      {"disabled",
       {"button", "fieldset", "input", "link", "optgroup", "option", "select", "textarea"}},
      {"disablepictureinpicture", {"video"}},
      {"disableremoteplayback", {"audio", "video"}},
      {"formnovalidate", {"button", "input"}},
      {"inert", {"*"}},
      {"ismap", {"img"}},
      {"itemscope", {"*"}},
      {"loop", {"audio", "video"}},
      {"multiple", {"input", "select"}},
      {"muted", {"audio", "video"}},
      {"nomodule", {"script"}},
      {"novalidate", {"form"}},
      {"open", {"details", "dialog"}},
      {"playsinline", {"video"}},
      {"readonly", {"input", "textarea"}},
      {"required", {"input", "select", "textarea"}},
      {"reversed", {"ol"}},
      {"selected", {"option"}},
      // Not boolean: hidden may be "until-found"; the others take values.
      {"hidden", {}},
      {"type", {}},
      {"value", {}},
      {"check", {}},
  };
  // Copied into a vector so that a name outside the tables can be appended. That name maps to
  // Element::Other, which shows that the "*" attributes also hold on elements without an entry of
  // their own.
  std::vector<std::string_view> names(std::begin(kKnownNames), std::end(kKnownNames));
  names.push_back("span");  // an element the tables do not name
  for (const auto& [attribute, elements] : kBooleans) {
    for (std::string_view name : names) {
      SCOPED_TRACE(std::string(attribute) + " on " + std::string(name));
      // SVG and MATH belong to other namespaces, so the "*" of a row does not reach them:
      // "autofocus" is expected on "span" but not on "svg".
      const bool foreign = name == "svg" || name == "math";
      // The set holds either "*" or element names. "loop" on "video" is found by name, "inert" on
      // "div" by the star, and "hidden" has an empty set, so both counts are 0 and the expectation
      // is false.
      const bool expected = !foreign && (elements.count("*") == 1 || elements.count(name) == 1);
      EXPECT_EQ(isBooleanAttribute(elementOf(name), attribute), expected);
      // Attribute names are matched without regard to letter case, so "DISABLED" has to give the
      // same answer as "disabled".
      EXPECT_EQ(isBooleanAttribute(elementOf(name), upper(attribute)), expected);
    }
  }
}

// One question to mayOmitEndTag with its answer. The rows are filled by position, and element and
// parent have the same type, so swapping the two compiles without complaint and asks a different
// question.
struct EndCase {
  std::string_view name;
  Element element;
  // What directly follows the end tag in question: a tag with its element, or a blank, text, a
  // comment or the end of the input.
  NextToken next;
  // The element that contains the one being closed. It matters most when the next token is an end
  // tag: LI before the end of an OL may lose its end tag inside an OL, but not inside a UL, where
  // that end tag belongs to some other list. Other stands for a parent the tables do not name, or
  // for none, as with HTML.
  Element parent;
  bool omitted;
};

// These two helpers and the constants below are constexpr because the case tables built from them
// are constexpr too.
constexpr NextToken start(Element e) { return {Next::StartTag, e}; }
constexpr NextToken end(Element e) { return {Next::EndTag, e}; }
// Tokens that are not tags carry Element::Other, as they have no element to name.
constexpr NextToken kText{Next::Text, Element::Other};
// A blank is a kind of its own and not text, since the answers differ: the end tag of BODY may go
// before text but has to stay before a blank.
constexpr NextToken kBlank{Next::Blank, Element::Other};
constexpr NextToken kComment{Next::Comment, Element::Other};
constexpr NextToken kEnd{Next::EndOfInput, Element::Other};

using E = Element;

// Most rows stand next to one that differs in a single field and has the opposite answer, so a
// condition that is too loose or too strict shows up by name. OPTION before HR is one to keep in
// mind: it is refused inside a DATALIST, although OPTION before OPTION is accepted there. When a
// rule changes, change both sides of its pair.
constexpr EndCase kEndCases[] = {
    {"li before li", E::Li, start(E::Li), E::Ul, true},
    {"li before its list's end", E::Li, end(E::Ol), E::Ol, true},
    {"li before another list's end", E::Li, end(E::Ol), E::Ul, false},
    {"li before a paragraph", E::Li, start(E::P), E::Ul, false},
    {"li before a blank", E::Li, kBlank, E::Ul, false},
    {"li before text", E::Li, kText, E::Ul, false},
    {"li before a comment", E::Li, kComment, E::Ul, false},
    {"li at the end", E::Li, kEnd, E::Ul, true},
    {"p before div", E::P, start(E::Div), E::Body, true},
    {"p before h3", E::P, start(E::H3), E::Body, true},
    {"p before li", E::P, start(E::Li), E::Li, true},
    {"p before table (quirks mode)", E::P, start(E::Table), E::Body, false},
    {"p before form (ignored inside a form)", E::P, start(E::Form), E::Form, false},
    {"p before span", E::P, start(E::Other), E::Body, false},
    {"p before its div's end", E::P, end(E::Div), E::Div, true},
    {"p before its cell's end", E::P, end(E::Td), E::Td, true},
    {"p before the end of an a", E::P, end(E::A), E::A, false},
    {"p before the end of a span", E::P, end(E::Other), E::Other, false},
    {"p before the end of a div it is not in", E::P, end(E::Div), E::Section, false},
    {"p before the body's end", E::P, end(E::Body), E::Body, false},
    {"p at the end", E::P, kEnd, E::Body, true},
    {"dt before dd", E::Dt, start(E::Dd), E::Dl, true},
    {"dt before its list's end", E::Dt, end(E::Dl), E::Dl, false},
    {"dt at the end", E::Dt, kEnd, E::Dl, false},
    {"dd before dt", E::Dd, start(E::Dt), E::Dl, true},
    {"dd before its list's end", E::Dd, end(E::Dl), E::Dl, true},
    {"dd before a paragraph", E::Dd, start(E::P), E::Dl, false},
    {"rt before rp", E::Rt, start(E::Rp), E::Ruby, true},
    {"rp before rt", E::Rp, start(E::Rt), E::Ruby, true},
    {"rt before the ruby's end", E::Rt, end(E::Ruby), E::Ruby, true},
    {"rt outside a ruby", E::Rt, start(E::Rt), E::Div, false},
    {"rp before text", E::Rp, kText, E::Ruby, false},
    {"optgroup before optgroup", E::Optgroup, start(E::Optgroup), E::Select, true},
    {"optgroup before hr", E::Optgroup, start(E::Hr), E::Select, true},
    {"optgroup before option", E::Optgroup, start(E::Option), E::Select, false},
    {"optgroup before the select's end", E::Optgroup, end(E::Select), E::Select, true},
    {"option before option", E::Option, start(E::Option), E::Select, true},
    {"option before optgroup", E::Option, start(E::Optgroup), E::Select, true},
    {"option before the datalist's end", E::Option, end(E::Datalist), E::Datalist, true},
    {"option before text", E::Option, kText, E::Select, false},
    {"option outside a select", E::Option, start(E::Option), E::Div, false},
    {"option before hr in a datalist", E::Option, start(E::Hr), E::Datalist, false},
    {"option before option in a datalist", E::Option, start(E::Option), E::Datalist, true},
    {"optgroup in a datalist", E::Optgroup, start(E::Optgroup), E::Datalist, false},
    {"thead before tbody", E::Thead, start(E::Tbody), E::Table, true},
    {"thead before tr", E::Thead, start(E::Tr), E::Table, false},
    {"thead before the table's end", E::Thead, end(E::Table), E::Table, false},
    {"tbody before tfoot", E::Tbody, start(E::Tfoot), E::Table, true},
    {"tbody before the table's end", E::Tbody, end(E::Table), E::Table, true},
    {"tbody before tr", E::Tbody, start(E::Tr), E::Table, false},
    {"tfoot before the table's end", E::Tfoot, end(E::Table), E::Table, true},
    {"tfoot before tbody", E::Tfoot, start(E::Tbody), E::Table, false},
    {"tr before tr", E::Tr, start(E::Tr), E::Tbody, true},
    {"tr before the body's end", E::Tr, end(E::Tbody), E::Tbody, true},
    {"tr before td", E::Tr, start(E::Td), E::Tbody, false},
    {"td before th", E::Td, start(E::Th), E::Tr, true},
    {"th before td", E::Th, start(E::Td), E::Tr, true},
    {"td before the row's end", E::Td, end(E::Tr), E::Tr, true},
    {"td before the table's end", E::Td, end(E::Table), E::Tr, false},
    {"td before a blank", E::Td, kBlank, E::Tr, false},
    {"html at the end", E::Html, kEnd, E::Other, true},
    {"html before a blank", E::Html, kBlank, E::Other, false},
    {"html before a comment", E::Html, kComment, E::Other, false},
    {"body before html's end", E::Body, end(E::Html), E::Html, true},
    {"body before text", E::Body, kText, E::Html, true},
    {"body before a blank", E::Body, kBlank, E::Html, false},
    {"body before a comment", E::Body, kComment, E::Html, false},
    {"head before body", E::Head, start(E::Body), E::Html, true},
    {"head before a blank", E::Head, kBlank, E::Html, false},
    {"head before a comment", E::Head, kComment, E::Html, false},
    {"head before noscript", E::Head, start(E::Noscript), E::Html, false},
    // After the head's end, what belongs in a head goes back into it, but a
    // comment or a blank right after that element then goes elsewhere.
    {"head before meta", E::Head, start(E::Meta), E::Html, false},
    {"head before script", E::Head, start(E::Script), E::Html, false},
    {"head before a div", E::Head, start(E::Div), E::Html, true},
    {"colgroup before tbody", E::Colgroup, start(E::Tbody), E::Table, true},
    {"colgroup before a blank", E::Colgroup, kBlank, E::Table, false},
    {"colgroup before col", E::Colgroup, start(E::Col), E::Table, false},
    {"colgroup before template", E::Colgroup, start(E::Template), E::Table, false},
    {"caption before tr", E::Caption, start(E::Tr), E::Table, true},
    {"caption before the table's end", E::Caption, end(E::Table), E::Table, true},
    {"caption before a div", E::Caption, start(E::Div), E::Table, false},
    {"caption before text", E::Caption, kText, E::Table, false},
    {"caption before a comment", E::Caption, kComment, E::Table, false},
    {"div never", E::Div, kEnd, E::Body, false},
    {"span never", E::Other, kEnd, E::Body, false},
};

TEST(OptionalEndTags, FollowTheStandardsConditions) {
  for (const EndCase& row : kEndCases) {
    // The rows run in one loop, so the trace is what tells which of them failed; the values alone
    // would not say.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(mayOmitEndTag(row.element, row.next, row.parent), row.omitted);
  }
}

// The P rule is the browser's: every start tag that closes an open P, and no
// other, lets its end tag go (but FORM, which inside a form closes nothing).
TEST(OptionalEndTags, PClosesBeforeExactlyTheTagsThatCloseIt) {
  // FORM and TABLE are absent on purpose of the test: both must come out false, as the rows for
  // them in kEndCases also demand. A name added here must be in kKnownNames too, or the loop will
  // not reach it.
  const std::set<std::string_view> kCloses = {
      "address", "article", "aside",   "blockquote", "center", "details", "dialog", "dir",
      "div",     "dl",      "fieldset", "figcaption", "figure", "footer", "h1",
      "h2",      "h3",      "h4",      "h5",         "h6",     "header",  "hgroup", "hr",
      "li",      "dd",      "dt",      "listing",    "main",   "menu",    "nav",    "ol",
      "p",       "plaintext", "pre",   "search",     "section", "summary", "ul",    "xmp"};
  // The parent stays BODY throughout, so the next start tag is the one thing that varies. Names
  // missing from the set are expected to be false, so the check catches a tag wrongly added to the
  // rule as well as one left out.
  for (std::string_view name : kKnownNames) {
    EXPECT_EQ(mayOmitEndTag(E::P, start(elementOf(name)), E::Body), kCloses.count(name) == 1)
        << name;
  }
}

// One question to mayOmitStartTag with its answer. Here the token in next is the first thing
// inside the element, not what comes after it.
struct StartCase {
  std::string_view name;
  Element element;
  NextToken next;
  // The element whose end tag was left out just before this start tag, or Other if there was none.
  // After a THEAD left open, TBODY must keep its start tag: with both tags gone, the following TR
  // would simply become another row of the THEAD.
  Element omittedBefore;
  bool omitted;
};

// The refusals follow from how a browser fills in missing tags. Without its start tag, a BODY that
// begins with SCRIPT or META would see that element placed in the HEAD. An empty COLGROUP would
// vanish, because a lone end tag creates nothing, whereas an empty BODY is created anyway. TBODY
// may follow a COLGROUP left open, since TR closes the COLGROUP and brings its own TBODY.
constexpr StartCase kStartCases[] = {
    {"html before head", E::Html, start(E::Head), E::Other, true},
    {"html before a blank", E::Html, kBlank, E::Other, false},
    {"html before a comment", E::Html, kComment, E::Other, false},
    {"head before meta", E::Head, start(E::Meta), E::Other, true},
    {"empty head", E::Head, end(E::Head), E::Other, true},
    {"head before a blank", E::Head, kBlank, E::Other, false},
    {"head before text", E::Head, kText, E::Other, false},
    {"head before a comment", E::Head, kComment, E::Other, false},
    {"body before div", E::Body, start(E::Div), E::Other, true},
    {"body before text", E::Body, kText, E::Other, true},
    {"empty body", E::Body, end(E::Body), E::Other, true},
    {"body before a stray end tag", E::Body, end(E::P), E::Other, false},
    {"body before a blank", E::Body, kBlank, E::Other, false},
    {"body before a comment", E::Body, kComment, E::Other, false},
    {"body before script", E::Body, start(E::Script), E::Other, false},
    {"body before style", E::Body, start(E::Style), E::Other, false},
    {"body before meta", E::Body, start(E::Meta), E::Other, false},
    {"body before link", E::Body, start(E::Link), E::Other, false},
    {"body before template", E::Body, start(E::Template), E::Other, false},
    {"body before noscript", E::Body, start(E::Noscript), E::Other, false},
    {"body before title", E::Body, start(E::Title), E::Other, false},
    {"body before base", E::Body, start(E::Base), E::Other, false},
    {"colgroup before col", E::Colgroup, start(E::Col), E::Other, true},
    {"colgroup after a colgroup left open", E::Colgroup, start(E::Col), E::Colgroup, false},
    {"empty colgroup", E::Colgroup, end(E::Colgroup), E::Other, false},
    {"tbody before tr", E::Tbody, start(E::Tr), E::Other, true},
    {"tbody after a colgroup left open", E::Tbody, start(E::Tr), E::Colgroup, true},
    {"tbody after a tbody left open", E::Tbody, start(E::Tr), E::Tbody, false},
    {"tbody after a thead left open", E::Tbody, start(E::Tr), E::Thead, false},
    {"tbody after a tfoot left open", E::Tbody, start(E::Tr), E::Tfoot, false},
    {"tbody before td", E::Tbody, start(E::Td), E::Other, false},
    {"p start never", E::P, kText, E::Other, false},
};

TEST(OptionalStartTags, FollowTheStandardsConditions) {
  for (const StartCase& row : kStartCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(mayOmitStartTag(row.element, row.next, row.omittedBefore), row.omitted);
  }
}

TEST(DefaultValues, JavaScriptMimeTypesAreTheStandardsEssences) {
  // The last two entries show that letter case and blanks around the type do not matter; the
  // others are the essences in their plain form.
  for (std::string_view type :
       {"application/ecmascript", "application/javascript", "application/x-ecmascript",
        "application/x-javascript", "text/ecmascript", "text/javascript", "text/javascript1.0",
        "text/javascript1.1", "text/javascript1.2", "text/javascript1.3", "text/javascript1.4",
        "text/javascript1.5", "text/jscript", "text/livescript", "text/x-ecmascript",
        "text/x-javascript", "Text/JavaScript", " text/javascript\t"}) {
    EXPECT_TRUE(isJavaScriptMimeType(type)) << type;
  }
  // The empty string is refused here even though an empty type attribute may be dropped, so
  // chooseScriptType has to treat emptiness separately. A type with parameters is also refused:
  // browsers compare the whole value, and such a script does not run as a classic one.
  for (std::string_view type : {"", "module", "text/plain", "javascript", "text/javascript2.0",
                                "text/javascript; charset=utf-8", "text/babel", "importmap"}) {
    EXPECT_FALSE(isJavaScriptMimeType(type)) << type;
  }
}

// Covers the choice between the two attributes together, because a browser reads language only
// when type is absent. Dropping one can therefore change what the other means.
TEST(DefaultValues, ScriptTypeAndLanguageGoOnlyWhereTheScriptStaysClassic) {
  struct Row {
    std::string_view name;
    // nullopt means the attribute is absent and "" that it is present but empty. The two differ:
    // an empty type may be dropped, while for an absent one there is nothing to drop and the
    // answer is false.
    std::optional<std::string_view> type, language;
    bool dropType, dropLanguage;
  };
  // With type "text/javascript" and language "vbscript" both must go: if type alone were dropped,
  // the browser would start to read language and the script would no longer run as JavaScript.
  // With type "text/vbscript" the type stays and still hides language, so language can go whatever
  // it says. Language "vbscript" on its own has to stay, as it is what decides.
  const Row kRows[] = {
      {"javascript type", "text/javascript", std::nullopt, true, false},
      {"type in capitals", "TEXT/JAVASCRIPT", std::nullopt, true, false},
      {"empty type", "", std::nullopt, true, false},
      {"module", "module", std::nullopt, false, false},
      {"type with parameters is no script", "text/javascript; charset=utf-8", std::nullopt,
       false, false},
      {"javascript language", std::nullopt, "JavaScript", false, true},
      {"versioned language", std::nullopt, "javascript1.2", false, true},
      {"empty language", std::nullopt, "", false, true},
      {"other language", std::nullopt, "vbscript", false, false},
      {"type decides over language", "text/javascript", "vbscript", true, true},
      {"other type, language unread", "text/vbscript", "javascript", false, true},
      {"neither", std::nullopt, std::nullopt, false, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const ScriptTypeChoice choice = chooseScriptType(row.type, row.language);
    EXPECT_EQ(choice.dropType, row.dropType);
    EXPECT_EQ(choice.dropLanguage, row.dropLanguage);
  }
}

// Asks about one attribute at a time and varies the element, the value and the letter case, so
// that a default of one element is not taken for a default of another.
TEST(DefaultValues, GoOnlyOnTheirElements) {
  struct Row {
    Element element;
    std::string_view attribute, value;
    // stylesheet tells whether the element's rel names a style sheet. It decides the type of a
    // LINK: "text/css" is a default with it and not without it. The rows for STYLE pass false and
    // still expect a default, so the flag must not be required there.
    bool stylesheet, isDefault;
  };
  // Some rows guard against reaching too far: "media" with "all" is no default on IMG, type "text"
  // on INPUT is to be kept, and a SCRIPT type is not settled by this function but by
  // chooseScriptType.
  constexpr Row kRows[] = {
      {E::Style, "type", "text/css", false, true},
      {E::Style, "TYPE", "Text/CSS", false, true},
      {E::Style, "type", "", false, true},
      {E::Style, "type", "text/less", false, false},
      {E::Link, "type", "text/css", true, true},
      {E::Link, "type", "text/css", false, false},
      {E::Link, "type", "image/png", true, false},
      {E::Style, "media", "all", false, true},
      {E::Link, "media", "ALL", false, true},
      {E::Link, "media", "screen", false, false},
      {E::Img, "media", "all", false, false},
      {E::Form, "method", "get", false, true},
      {E::Form, "method", "GET", false, true},
      {E::Form, "method", "post", false, false},
      {E::Input, "type", "text", false, false},
      {E::Script, "type", "text/css", false, false},
      {E::Other, "method", "get", false, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.attribute) + "=" + std::string(row.value));
    EXPECT_EQ(isDefaultValue(row.element, row.attribute, row.value, row.stylesheet),
              row.isDefault);
  }
}

// rel is a list of words parted by blanks, compared without regard to letter case, and the word
// may stand at any place in it.
TEST(DefaultValues, StylesheetIsAWordOfRel) {
  for (std::string_view rel : {"stylesheet", "StyleSheet", "alternate stylesheet",
                               " stylesheet\t", "stylesheet preload"}) {
    EXPECT_TRUE(relHasStylesheet(rel)) << rel;
  }
  // "stylesheets" and "alternate-stylesheet" contain the word without being it, so a plain
  // substring search would wrongly accept them.
  for (std::string_view rel : {"", "icon", "stylesheets", "alternate-stylesheet", "preload"}) {
    EXPECT_FALSE(relHasStylesheet(rel)) << rel;
  }
}

}  // namespace
}  // namespace vokra
