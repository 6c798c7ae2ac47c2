// What HTML lets a page leave out without changing the document a browser
// builds: optional start and end tags, the '/' of void elements, attribute
// values that are the default, and the values of boolean attributes. Fixed
// tables and small predicates over them; the pass keeps the state they ask
// about (what comes next, the element's parent).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vokra {

/// The elements these tables know; Other stands for every other name.
enum class Element : std::uint8_t {
  Other, A, Address, Area, Article, Aside, Audio, Base, Basefont, Bgsound, Blockquote, Body, Br,
  Button, Caption, Center, Col, Colgroup, Datalist, Dd, Del, Details, Dialog, Dir, Div, Dl, Dt,
  Embed, Fieldset, Figcaption, Figure, Footer, Form, Frameset, H1, H2, H3, H4, H5, H6, Head,
  Header, Hgroup, Hr, Html, Iframe, Img, Input, Ins, Li, Link, Listing, Main, Map, Math, Menu,
  Meta, Nav, Noframes, Noscript, Ol, Optgroup, Option, P, Plaintext, Pre, Rp, Rt, Rtc, Ruby,
  Script, Search, Section, Select, Source, Style, Summary, Svg, Table, Tbody, Td, Template,
  Textarea, Tfoot, Th, Thead, Title, Tr, Track, Ul, Video, Wbr, Xmp,
  kCount  ///< Number of values; not an element.
};

/// Every element's name, in lower case, in the order of Element.
inline constexpr std::array<std::string_view, static_cast<std::size_t>(Element::kCount)>
    kElementNames = {
        "",         "a",        "address",  "area",     "article",    "aside",    "audio",
        "base",     "basefont", "bgsound",  "blockquote", "body",     "br",       "button",
        "caption",  "center",   "col",      "colgroup", "datalist",   "dd",       "del",
        "details",  "dialog",   "dir",      "div",      "dl",         "dt",       "embed",
        "fieldset", "figcaption", "figure", "footer",   "form",       "frameset", "h1",
        "h2",       "h3",       "h4",       "h5",       "h6",         "head",     "header",
        "hgroup",   "hr",       "html",     "iframe",   "img",        "input",    "ins",
        "li",       "link",     "listing",  "main",     "map",        "math",     "menu",
        "meta",     "nav",      "noframes", "noscript", "ol",         "optgroup", "option",
        "p",        "plaintext", "pre",     "rp",       "rt",         "rtc",      "ruby",
        "script",   "search",   "section",  "select",   "source",     "style",    "summary",
        "svg",      "table",    "tbody",    "td",       "template",   "textarea", "tfoot",
        "th",       "thead",    "title",    "tr",       "track",      "ul",       "video",
        "wbr",      "xmp",
};

/// The hash of an upper-case tag name, which tells apart the names these
/// tables do not know.
constexpr std::uint32_t nameHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

/// The open-element entry of a name these tables do not know, by its hash:
/// only whether two such names are the same matters. Always 128 or more.
constexpr std::uint16_t otherCode(std::uint32_t hash) {
  return static_cast<std::uint16_t>(128 + hash % (65536 - 128));
}

/// The open-element entry of the upper-case name `name`: its Element, or
/// otherCode of its hash for a name these tables do not know. Never 0.
constexpr std::uint16_t elementCode(std::string_view name) {
  for (std::size_t e = 1; e < kElementNames.size(); ++e) {
    const std::string_view lower = kElementNames[e];
    bool same = lower.size() == name.size();
    for (std::size_t i = 0; same && i < name.size(); ++i) {
      same = name[i] == (lower[i] >= 'a' && lower[i] <= 'z' ? lower[i] - 32 : lower[i]);
    }
    if (same) return static_cast<std::uint16_t>(e);
  }
  return otherCode(nameHash(name));
}

/// The element named `name` (any letter case), or Other.
Element elementOf(std::string_view name);

/// The lower-case name of `e`; empty for Other.
std::string_view elementName(Element e);

/// A set of elements.
struct ElementSet {
  std::uint64_t bits[2] = {};  ///< Bit e of the 128: element e is in the set.

  /// True when `e` is in the set.
  constexpr bool has(Element e) const {
    const unsigned i = static_cast<unsigned>(e);
    return ((bits[i / 64] >> (i % 64)) & 1u) != 0;
  }
  /// Adds `e`.
  constexpr void add(Element e) {
    const unsigned i = static_cast<unsigned>(e);
    bits[i / 64] |= std::uint64_t{1} << (i % 64);
  }
};
static_assert(static_cast<unsigned>(Element::kCount) <= 128);

/// True for the void elements (area base br col embed hr img input link meta
/// source track wbr): they have no end tag, and a '/' before their '>' is
/// nothing.
bool isVoidElement(Element e);

/// What stands right after a tag in the output.
enum class Next : std::uint8_t {
  StartTag,    ///< A start tag; `element` says whose.
  EndTag,      ///< An end tag; `element` says whose.
  Text,        ///< Text that is not blank.
  Blank,       ///< A blank (tab, line feed, form feed, carriage return, space).
  Comment,     ///< A comment (one that stays).
  EndOfInput,  ///< Nothing.
};

/// A token after a tag: its kind and, for tags, its element.
struct NextToken {
  Next kind = Next::EndOfInput;    ///< What it is.
  Element element = Element::Other;  ///< The tag's element, for StartTag and EndTag.
  std::uint16_t code = 0;  ///< Its entry among the open elements; 0 where not known.
};

/// How an element's end tag may be left out.
enum class EndTagRule : std::uint8_t {
  Never,                 ///< It stays.
  /// It goes unless a blank or a comment follows (html, body, head, colgroup).
  UnlessBlankOrComment,
  BeforeListed,          ///< It goes before the listed start tags, its parent's end, or the end.
};

/// The end tag rule of one element, as data.
struct EndTagOmission {
  EndTagRule rule = EndTagRule::Never;  ///< Which kind of rule.
  ElementSet nextStart;  ///< BeforeListed: start tags right after it that close it.
  /// BeforeListed: the parents whose end tag, right after it, closes it too.
  ElementSet closingParents;
};

/// The end tag rule of `e`.
const EndTagOmission& endTagOmission(Element e);

/// True when the end tag of `e`, which closes the innermost open element,
/// may be left out before `next`; `parent` is the element `e` stands in.
/// A blank, text or comment after it always keeps a BeforeListed end tag:
/// it would move into the element.
bool mayOmitEndTag(Element e, NextToken next, Element parent);

/// True when the start tag of `e` (html, head, body, colgroup, tbody),
/// written without attributes, may be left out before `next`.
/// `omittedBefore` is the element whose end tag was left out right before
/// this tag, or Other: a colgroup or tbody start tag then stays, since the
/// browser would not open a second one.
bool mayOmitStartTag(Element e, NextToken next, Element omittedBefore);

/// True when `attribute` (any letter case) is a boolean attribute of `e`,
/// so that its value may go whatever it is.
bool isBooleanAttribute(Element e, std::string_view attribute);

/// True when `attribute` (any letter case) is a boolean attribute of some
/// element: false tells that isBooleanAttribute is false for every element.
bool isBooleanAttributeName(std::string_view attribute);

/// True when `value`, blanks around it aside, is a JavaScript MIME type
/// essence in any letter case ("text/javascript", "application/ecmascript"
/// and the other fourteen of the standard's list; no parameters).
bool isJavaScriptMimeType(std::string_view value);

/// Which of a SCRIPT's type and language attributes may go.
struct ScriptTypeChoice {
  bool dropType = false;      ///< The type attribute goes.
  bool dropLanguage = false;  ///< The language attribute goes.
};

/// Decides for a SCRIPT with the type and language values given (nullopt
/// for an attribute that is not there) which may go so that the browser
/// still takes it for a classic script, or for what it took it before.
ScriptTypeChoice chooseScriptType(std::optional<std::string_view> type,
                                  std::optional<std::string_view> language);

/// True when `attribute="value"` on `e` is the default and may go: type
/// "text/css" on STYLE, and on LINK when `stylesheet`; media "all" on STYLE
/// and LINK; method "get" on FORM (values in any letter case). SCRIPT's
/// type and language go by chooseScriptType.
bool isDefaultValue(Element e, std::string_view attribute, std::string_view value,
                    bool stylesheet);

/// True when a rel value lists "stylesheet" among its blank-separated words
/// (any letter case).
bool relHasStylesheet(std::string_view rel);

}  // namespace vokra
