#include "optimizer/x_tables.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace vokra {
namespace {

using E = Element;

constexpr std::size_t kElements = static_cast<std::size_t>(E::kCount);
constexpr const auto& kNames = kElementNames;

// The names are in the order of Element, which is alphabetical: that lets
// elementOf search them by halves, and catches a name left out.
static_assert([] {
  for (std::size_t i = 2; i < kElements; ++i) {
    if (!(kNames[i - 1] < kNames[i])) return false;
  }
  return kNames[kElements - 1] == "xmp";
}());

constexpr std::size_t kLongestName = 10;  // "blockquote", "figcaption"

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

/// True when `text` is `word` (lower case) in any letter case.
constexpr bool sameWord(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != word[i]) return false;
  }
  return true;
}

constexpr bool isBlank(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

constexpr std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

constexpr ElementSet setOf(std::initializer_list<Element> elements) {
  ElementSet set;
  for (Element e : elements) set.add(e);
  return set;
}

// The start tags that close an open P in the browser's tree building
// (TABLE only in no-quirks mode, and FORM not inside a form, where it is
// ignored, so both are left out), and the end tags that close it when they
// end its parent.
constexpr ElementSet kClosesP = setOf({
    E::Address, E::Article, E::Aside, E::Blockquote, E::Center, E::Details, E::Dialog, E::Dir,
    E::Div, E::Dl, E::Fieldset, E::Figcaption, E::Figure, E::Footer, E::H1, E::H2,
    E::H3, E::H4, E::H5, E::H6, E::Header, E::Hgroup, E::Hr, E::Li, E::Dd, E::Dt, E::Listing,
    E::Main, E::Menu, E::Nav, E::Ol, E::P, E::Plaintext, E::Pre, E::Search, E::Section,
    E::Summary, E::Ul, E::Xmp,
});
// BODY and HTML are not among the parents: after their end tag, text still
// goes into the innermost open element, which would then be the P.
constexpr ElementSet kParentsClosingP = setOf({
    E::Address, E::Article, E::Aside, E::Blockquote, E::Center, E::Dd, E::Details, E::Dialog,
    E::Dir, E::Div, E::Dl, E::Dt, E::Fieldset, E::Figcaption, E::Figure, E::Footer, E::Form,
    E::Header, E::Hgroup, E::Li, E::Listing, E::Main, E::Menu, E::Nav, E::Ol, E::Pre,
    E::Search, E::Section, E::Summary, E::Td, E::Th, E::Ul,
});

constexpr EndTagOmission listed(ElementSet next, ElementSet parents) {
  return {EndTagRule::BeforeListed, next, parents};
}

/// The end tag rules, by element.
constexpr auto kEndTags = [] {
  std::array<EndTagOmission, kElements> rules{};
  // The standard lets the ends of html and body go unless a comment
  // follows; a blank and then a comment would put the blank elsewhere too,
  // and the pass decides at the blank, so a blank keeps them as well.
  rules[static_cast<std::size_t>(E::Html)].rule = EndTagRule::UnlessBlankOrComment;
  rules[static_cast<std::size_t>(E::Body)].rule = EndTagRule::UnlessBlankOrComment;
  rules[static_cast<std::size_t>(E::Head)].rule = EndTagRule::UnlessBlankOrComment;
  rules[static_cast<std::size_t>(E::Colgroup)].rule = EndTagRule::UnlessBlankOrComment;
  auto set = [&rules](Element e, EndTagOmission rule) {
    rules[static_cast<std::size_t>(e)] = rule;
  };
  // What the standard allows after a caption is table content; text or an
  // element of another kind would go into the caption instead of before
  // the table, so only table content lets its end go.
  set(E::Caption, listed(setOf({E::Caption, E::Col, E::Colgroup, E::Tbody, E::Td, E::Tfoot, E::Th,
                                E::Thead, E::Tr}),
                         setOf({E::Table})));
  set(E::P, listed(kClosesP, kParentsClosingP));
  set(E::Li, listed(setOf({E::Li}), setOf({E::Ul, E::Ol, E::Menu, E::Dir})));
  // A dt must be followed by its dd: the standard does not let its parent's end close it.
  set(E::Dt, listed(setOf({E::Dt, E::Dd}), {}));
  set(E::Dd, listed(setOf({E::Dd, E::Dt}), setOf({E::Dl, E::Div})));
  set(E::Rt, listed(setOf({E::Rt, E::Rp}), setOf({E::Ruby, E::Rtc})));
  set(E::Rp, listed(setOf({E::Rt, E::Rp}), setOf({E::Ruby, E::Rtc})));
  set(E::Optgroup, listed(setOf({E::Optgroup, E::Hr}), setOf({E::Select})));
  set(E::Option, listed(setOf({E::Option, E::Optgroup, E::Hr}),
                        setOf({E::Select, E::Datalist, E::Optgroup})));
  set(E::Thead, listed(setOf({E::Tbody, E::Tfoot}), {}));
  set(E::Tbody, listed(setOf({E::Tbody, E::Tfoot}), setOf({E::Table})));
  set(E::Tfoot, listed({}, setOf({E::Table})));
  set(E::Tr, listed(setOf({E::Tr}), setOf({E::Tbody, E::Thead, E::Tfoot, E::Table})));
  set(E::Td, listed(setOf({E::Td, E::Th}), setOf({E::Tr})));
  set(E::Th, listed(setOf({E::Td, E::Th}), setOf({E::Tr})));
  return rules;
}();

constexpr ElementSet kVoid = setOf({
    E::Area, E::Base, E::Br, E::Col, E::Embed, E::Hr, E::Img, E::Input, E::Link, E::Meta,
    E::Source, E::Track, E::Wbr,
});

// Start tags that, right after an omitted <body>, the browser would put
// into the head (or read as a frameset) instead of the body.
constexpr ElementSet kKeepsBodyStart = setOf({
    E::Base, E::Basefont, E::Bgsound, E::Frameset, E::Link, E::Meta, E::Noframes, E::Noscript,
    E::Script, E::Style, E::Template, E::Title,
});

/// A boolean attribute and the elements it is boolean on.
struct BooleanAttribute {
  std::string_view name;
  bool global;
  ElementSet elements;
};

constexpr BooleanAttribute kBooleans[] = {
    {"allowfullscreen", false, setOf({E::Iframe})},
    {"async", false, setOf({E::Script})},
    {"autofocus", true, {}},
    {"autoplay", false, setOf({E::Audio, E::Video})},
    {"checked", false, setOf({E::Input})},
    {"controls", false, setOf({E::Audio, E::Video})},
    {"default", false, setOf({E::Track})},
    {"defer", false, setOf({E::Script})},
    {"disabled", false,
     setOf({E::Button, E::Fieldset, E::Input, E::Link, E::Optgroup, E::Option, E::Select,
            E::Textarea})},
    {"disablepictureinpicture", false, setOf({E::Video})},
    {"disableremoteplayback", false, setOf({E::Audio, E::Video})},
    {"formnovalidate", false, setOf({E::Button, E::Input})},
    {"inert", true, {}},
    {"ismap", false, setOf({E::Img})},
    {"itemscope", true, {}},
    {"loop", false, setOf({E::Audio, E::Video})},
    {"multiple", false, setOf({E::Input, E::Select})},
    {"muted", false, setOf({E::Audio, E::Video})},
    {"nomodule", false, setOf({E::Script})},
    {"novalidate", false, setOf({E::Form})},
    {"open", false, setOf({E::Details, E::Dialog})},
    {"playsinline", false, setOf({E::Video})},
    {"readonly", false, setOf({E::Input, E::Textarea})},
    {"required", false, setOf({E::Input, E::Select, E::Textarea})},
    {"reversed", false, setOf({E::Ol})},
    {"selected", false, setOf({E::Option})},
};

// The standard's JavaScript MIME type essences, as "type/subtype".
constexpr std::string_view kJavaScriptTypes[] = {
    "application/ecmascript", "application/javascript", "application/x-ecmascript",
    "application/x-javascript", "text/ecmascript",      "text/javascript",
    "text/javascript1.0",     "text/javascript1.1",     "text/javascript1.2",
    "text/javascript1.3",     "text/javascript1.4",     "text/javascript1.5",
    "text/jscript",           "text/livescript",        "text/x-ecmascript",
    "text/x-javascript",
};

}  // namespace

Element elementOf(std::string_view name) {
  if (name.empty() || name.size() > kLongestName) return E::Other;
  char buffer[kLongestName];
  for (std::size_t i = 0; i < name.size(); ++i) buffer[i] = lower(name[i]);
  const std::string_view key(buffer, name.size());
  const auto found = std::lower_bound(kNames.begin() + 1, kNames.end(), key);
  if (found == kNames.end() || *found != key) return E::Other;
  return static_cast<Element>(found - kNames.begin());
}

std::string_view elementName(Element e) { return kNames[static_cast<std::size_t>(e)]; }

bool isVoidElement(Element e) { return kVoid.has(e); }

const EndTagOmission& endTagOmission(Element e) { return kEndTags[static_cast<std::size_t>(e)]; }

bool mayOmitEndTag(Element e, NextToken next, Element parent) {
  const EndTagOmission& omission = endTagOmission(e);
  switch (omission.rule) {
    case EndTagRule::Never:
      return false;
    case EndTagRule::UnlessBlankOrComment:
      if (next.kind == Next::Comment || next.kind == Next::Blank) return false;
      if (next.kind != Next::StartTag) return true;
      // A noscript after the head's end goes into the body, one in the head
      // stays there; the other elements of a head go into it either way, but
      // a comment or a blank after them goes into the head only where its
      // end tag was left out. A col or template after a colgroup's end gets
      // a colgroup of its own or goes into the table.
      if (e == E::Head) return !kKeepsBodyStart.has(next.element);
      if (e == E::Colgroup) return next.element != E::Col && next.element != E::Template;
      return true;
    case EndTagRule::BeforeListed:
      break;
  }
  // Outside their own parents these start tags close nothing: a ruby's
  // annotations, a select's options and groups (in a datalist, option and
  // optgroup close an option, and only there).
  const bool siblingCloses =
      ((e == E::Rt || e == E::Rp) && (parent == E::Ruby || parent == E::Rtc)) ||
      (e == E::Optgroup && parent == E::Select) ||
      (e == E::Option && (parent == E::Select || parent == E::Optgroup ||
                          (parent == E::Datalist && next.element != E::Hr))) ||
      (e != E::Rt && e != E::Rp && e != E::Optgroup && e != E::Option);
  switch (next.kind) {
    case Next::StartTag:
      return siblingCloses && omission.nextStart.has(next.element);
    case Next::EndTag:
      return next.element == parent && omission.closingParents.has(parent);
    case Next::EndOfInput:
      // Everything ends with the input; the standard lets a dt or a thead
      // end only before its sibling, and so do we.
      return e != E::Dt && e != E::Thead;
    default:
      return false;
  }
}

bool mayOmitStartTag(Element e, NextToken next, Element omittedBefore) {
  switch (e) {
    case E::Html:
      // A comment after it would go into the document instead of the
      // html element; so would one after a blank.
      if (next.kind == Next::EndTag) {
        // Before the html element an end tag but these is dropped, and a
        // comment after it would go into the document.
        return next.element == E::Head || next.element == E::Body || next.element == E::Html ||
               next.element == E::Br;
      }
      return next.kind != Next::Comment && next.kind != Next::Blank;
    case E::Head:
      // Empty, or an element first: a blank would become the head's text.
      return next.kind == Next::StartTag || next.kind == Next::EndOfInput ||
             (next.kind == Next::EndTag && next.element == E::Head);
    case E::Body:
      if (next.kind == Next::Blank || next.kind == Next::Comment) return false;
      // Before the body an end tag but body's or html's is dropped, where in
      // the body "</p>" would make a paragraph.
      if (next.kind == Next::EndTag) return next.element == E::Body || next.element == E::Html;
      return next.kind != Next::StartTag || !kKeepsBodyStart.has(next.element);
    case E::Colgroup:
      return next.kind == Next::StartTag && next.element == E::Col &&
             omittedBefore != E::Colgroup;
    case E::Tbody:
      return next.kind == Next::StartTag && next.element == E::Tr &&
             omittedBefore != E::Tbody && omittedBefore != E::Thead && omittedBefore != E::Tfoot;
    default:
      return false;
  }
}

bool isBooleanAttribute(Element e, std::string_view attribute) {
  // SVG and MathML attributes are not HTML's.
  if (e == E::Svg || e == E::Math) return false;
  for (const BooleanAttribute& b : kBooleans) {
    if (sameWord(attribute, b.name)) return b.global || b.elements.has(e);
  }
  return false;
}

bool isBooleanAttributeName(std::string_view attribute) {
  return std::any_of(std::begin(kBooleans), std::end(kBooleans),
                     [attribute](const BooleanAttribute& b) { return sameWord(attribute, b.name); });
}

bool isJavaScriptMimeType(std::string_view value) {
  const std::string_view type = trimmed(value);
  return std::any_of(std::begin(kJavaScriptTypes), std::end(kJavaScriptTypes),
                     [type](std::string_view known) { return sameWord(type, known); });
}

ScriptTypeChoice chooseScriptType(std::optional<std::string_view> type,
                                  std::optional<std::string_view> language) {
  ScriptTypeChoice choice;
  if (type) {
    // With a type, language is never read. An empty type, or a JavaScript
    // one, is what no type and no language give.
    choice.dropLanguage = language.has_value();
    choice.dropType = type->empty() || isJavaScriptMimeType(*type);
    return choice;
  }
  if (language) {
    // Without a type the browser reads "text/" followed by the language.
    const std::string_view name = *language;
    bool javaScript = name.empty();
    for (std::string_view known : kJavaScriptTypes) {
      if (known.substr(0, 5) == "text/" && sameWord(name, known.substr(5))) javaScript = true;
    }
    choice.dropLanguage = javaScript;
  }
  return choice;
}

bool isDefaultValue(Element e, std::string_view attribute, std::string_view value,
                    bool stylesheet) {
  if (sameWord(attribute, "type")) {
    return (e == E::Style && (value.empty() || sameWord(value, "text/css"))) ||
           (e == E::Link && stylesheet && sameWord(value, "text/css"));
  }
  if (sameWord(attribute, "media")) {
    return (e == E::Style || e == E::Link) && sameWord(value, "all");
  }
  if (sameWord(attribute, "method")) return e == E::Form && sameWord(value, "get");
  return false;
}

bool relHasStylesheet(std::string_view rel) {
  while (!rel.empty()) {
    while (!rel.empty() && isBlank(rel.front())) rel.remove_prefix(1);
    std::size_t end = 0;
    while (end < rel.size() && !isBlank(rel[end])) ++end;
    if (sameWord(rel.substr(0, end), "stylesheet")) return true;
    rel.remove_prefix(end);
  }
  return false;
}

}  // namespace vokra
