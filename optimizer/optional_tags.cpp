// Optional tags (x): the start and end tags that HTML lets a page leave out,
// because a browser's tree building puts the element's start or end in the
// same place without them.
//
// Whether a tag may go depends on the token after it in the output and on
// the element it stands in. So the pass follows the open elements as a
// browser's tree building has them, with the ends that the page leaves out
// (a "<li>" ends an open LI, a "<td>" an open cell, a "<tr>" opens a TBODY),
// and a tag that may go is written and waits in the one slot that d's
// closing P and LI wait in, until the next tag, text, comment or the end
// decides it. A tag left out still ends or opens its element here, so the
// tags around it are decided as they would be on the next pass, which sees
// it missing. Closing P and LI tags go by d's own rules.
//
// Nothing goes where the elements are not followed well enough: inside
// SVG, MathML, NOSCRIPT, TEMPLATE and pre-formatted text, after PLAINTEXT,
// in a SELECT that holds other elements, or past kOpenElements levels.
#include <algorithm>
#include <array>
#include <string_view>

#include "optimizer/stages.h"
#include "optimizer/x_tables.h"

namespace vokra {
namespace {

using E = Element;

constexpr std::uint16_t codeOf(Element e) { return static_cast<std::uint16_t>(e); }

/// The element an entry of openElements stands for; Other for a name the
/// tables do not know.
constexpr Element elementOfCode(std::uint16_t code) {
  return code < 128 ? static_cast<Element>(code) : E::Other;
}

constexpr ElementSet setOf(std::initializer_list<Element> elements) {
  ElementSet set;
  for (Element e : elements) set.add(e);
  return set;
}

// The elements whose tags a browser's tree building treats in their own
// way ("special"): an end tag of another element does not close them.
constexpr ElementSet kSpecial = setOf({
    E::Address, E::Area, E::Article, E::Aside, E::Base, E::Basefont, E::Bgsound, E::Blockquote,
    E::Body, E::Br, E::Button, E::Caption, E::Center, E::Col, E::Colgroup, E::Dd, E::Details,
    E::Dir, E::Div, E::Dl, E::Dt, E::Embed, E::Fieldset, E::Figcaption, E::Figure, E::Footer,
    E::Form, E::Frameset, E::H1, E::H2, E::H3, E::H4, E::H5, E::H6, E::Head, E::Header,
    E::Hgroup, E::Hr, E::Html, E::Iframe, E::Img, E::Input, E::Li, E::Link, E::Listing, E::Main,
    E::Menu, E::Meta, E::Nav, E::Noframes, E::Noscript, E::Ol, E::P, E::Plaintext, E::Pre,
    E::Script, E::Search, E::Section, E::Select, E::Source, E::Style, E::Summary, E::Table,
    E::Tbody, E::Td, E::Template, E::Textarea, E::Tfoot, E::Th, E::Thead, E::Title, E::Tr,
    E::Track, E::Ul, E::Wbr, E::Xmp,
});

// The elements whose end tag closes them when they are in scope, with
// whatever is open inside them.
constexpr ElementSet kScopedEnd = setOf({
    E::Address, E::Article, E::Aside, E::Blockquote, E::Button, E::Center, E::Details,
    E::Dialog, E::Dir, E::Div, E::Dl, E::Fieldset, E::Figcaption, E::Figure, E::Footer, E::Form,
    E::Header, E::Hgroup, E::Listing, E::Main, E::Menu, E::Nav, E::Ol, E::Pre, E::Search,
    E::Section, E::Summary, E::Ul, E::Dd, E::Dt, E::H1, E::H2, E::H3, E::H4, E::H5, E::H6,
    E::Select, E::Template,
});

// The element types that bound the scopes a closing tag looks in.
constexpr ElementSet kDefaultScope =
    setOf({E::Html, E::Table, E::Td, E::Th, E::Caption, E::Template, E::Svg, E::Math});
constexpr ElementSet kButtonScope = setOf(
    {E::Html, E::Table, E::Td, E::Th, E::Caption, E::Template, E::Svg, E::Math, E::Button});
constexpr ElementSet kListItemScope = setOf(
    {E::Html, E::Table, E::Td, E::Th, E::Caption, E::Template, E::Svg, E::Math, E::Ol, E::Ul});
constexpr ElementSet kTableScope = setOf({E::Html, E::Table, E::Template});

// The parts of a table whose end tags may go, and the ones a table's
// "</table>" ends with the rows in them.
constexpr ElementSet kTableParts = setOf({E::Caption, E::Colgroup, E::Tbody, E::Thead, E::Tfoot,
                                          E::Tr, E::Td, E::Th, E::Table});
constexpr ElementSet kSections = setOf({E::Tbody, E::Thead, E::Tfoot});
// The parts of a table that whatever ends them ends with all they hold.
constexpr ElementSet kCellsAndRows =
    setOf({E::Caption, E::Tbody, E::Thead, E::Tfoot, E::Tr, E::Td, E::Th});

// Start tags that close an open P (LI, DD and DT are handled apart; TABLE
// does only in no-quirks mode, so the P stays open here).
constexpr ElementSet kClosesParagraph = setOf({
    E::Address, E::Article, E::Aside, E::Blockquote, E::Center, E::Details, E::Dialog, E::Dir,
    E::Div, E::Dl, E::Fieldset, E::Figcaption, E::Figure, E::Footer, E::Form, E::H1, E::H2,
    E::H3, E::H4, E::H5, E::H6, E::Header, E::Hgroup, E::Hr, E::Listing, E::Main, E::Menu,
    E::Nav, E::Ol, E::P, E::Plaintext, E::Pre, E::Search, E::Section, E::Summary, E::Ul, E::Xmp,
});
constexpr ElementSet kHeadings = setOf({E::H1, E::H2, E::H3, E::H4, E::H5, E::H6});

// Start tags that go into the head while no body has begun.
constexpr ElementSet kHeadContent = setOf({E::Base, E::Basefont, E::Bgsound, E::Link, E::Meta,
                                           E::Noframes, E::Noscript, E::Script, E::Style,
                                           E::Template, E::Title});

// The elements whose end tag x may leave out (P and LI go by d's rules).
constexpr ElementSet kOptionalEnd = setOf({E::Dt, E::Dd, E::Rt, E::Rp, E::Optgroup, E::Option,
                                           E::Colgroup, E::Caption, E::Thead, E::Tbody, E::Tfoot,
                                           E::Tr, E::Td, E::Th, E::Head, E::Body, E::Html});

// Elements that a tag may close implicitly before an RT or RP.
constexpr ElementSet kImpliedEnds = setOf(
    {E::Dd, E::Dt, E::Li, E::Optgroup, E::Option, E::P, E::Rp, E::Rt, E::Rtc});

/// The elements by the hash of their names: every tag is looked up, and
/// most names are found at the first probe.
struct ElementTable {
  static constexpr std::size_t kSlots = 512;
  static constexpr std::size_t kLongest = 12;
  std::uint8_t slot[kSlots] = {};  ///< An Element, 0 (Other) for none.
  std::uint8_t length[kSlots] = {};
  char upper[kSlots][kLongest] = {};  ///< Its name in upper case.

  ElementTable() {
    for (unsigned e = 1; e < static_cast<unsigned>(E::kCount); ++e) {
      char name[kLongest] = {};
      const std::string_view lower = elementName(static_cast<Element>(e));
      for (std::size_t i = 0; i < lower.size(); ++i) {
        name[i] = static_cast<char>(lower[i] >= 'a' && lower[i] <= 'z' ? lower[i] - 32 : lower[i]);
      }
      std::size_t i = nameHash({name, lower.size()}) % kSlots;
      while (slot[i] != 0) i = (i + 1) % kSlots;
      slot[i] = static_cast<std::uint8_t>(e);
      length[i] = static_cast<std::uint8_t>(lower.size());
      std::copy(name, name + kLongest, upper[i]);
    }
  }

  /// The element of the upper-case `name` whose hash is `hash`.
  Element find(std::string_view name, std::uint32_t hash) const {
    for (std::size_t i = hash % kSlots; slot[i] != 0; i = (i + 1) % kSlots) {
      if (length[i] == name.size() && std::string_view(upper[i], length[i]) == name) {
        return static_cast<Element>(slot[i]);
      }
    }
    return E::Other;
  }
};

const ElementTable kElementTable;

// The formatting elements but A: a browser opens them again inside what
// follows when something else closed them, which an end tag that closes
// only the innermost element (an RT's, an RP's or an OPTION's) does not see.
constexpr std::uint16_t kFormatting[] = {
    otherCode(nameHash("B")),      otherCode(nameHash("BIG")),   otherCode(nameHash("CODE")),
    otherCode(nameHash("EM")),     otherCode(nameHash("FONT")),  otherCode(nameHash("I")),
    otherCode(nameHash("NOBR")),   otherCode(nameHash("S")),     otherCode(nameHash("SMALL")),
    otherCode(nameHash("STRIKE")), otherCode(nameHash("STRONG")), otherCode(nameHash("TT")),
    otherCode(nameHash("U")),      codeOf(E::A),
};

constexpr bool isFormatting(std::uint16_t code) {
  for (std::uint16_t formatting : kFormatting) {
    if (code == formatting) return true;
  }
  return false;
}

// Elements that bound a P's button scope as a table cell does, which the
// tables here know only by their names' hashes.
constexpr std::uint16_t kScopeBarriers[] = {
    otherCode(nameHash("APPLET")),
    otherCode(nameHash("MARQUEE")),
    otherCode(nameHash("OBJECT")),
};

constexpr bool isScopeBarrier(std::uint16_t code) {
  for (std::uint16_t barrier : kScopeBarriers) {
    if (code == barrier) return true;
  }
  return false;
}

// The elements whose end tag goes only where nothing has been reopened
// inside them.
constexpr ElementSet kClosedAlone = setOf({E::Rt, E::Rp, E::Option, E::Optgroup});

constexpr ElementSet unionOf(std::initializer_list<ElementSet> sets) {
  ElementSet all;
  for (const ElementSet& set : sets) {
    all.bits[0] |= set.bits[0];
    all.bits[1] |= set.bits[1];
  }
  return all;
}

// The elements that some rule here names: every set above, and the
// elements the steps below test for one by one. The others (and every
// name the tables do not know) are plain: their start tag opens them and
// their end tag closes them, no more (trackPlainTag).
constexpr ElementSet kSingledOut = unionOf({
    kSpecial, kScopedEnd, kDefaultScope, kButtonScope, kListItemScope, kTableScope, kTableParts,
    kSections, kCellsAndRows, kClosesParagraph, kHeadings, kHeadContent, kOptionalEnd,
    kImpliedEnds, kClosedAlone,
    setOf({E::Html, E::Head, E::Body, E::Frameset, E::Select, E::Option, E::Optgroup, E::Li,
           E::Dd, E::Dt, E::Button, E::Form, E::Rt, E::Rp, E::Rtc, E::Ruby, E::Caption,
           E::Colgroup, E::Tbody, E::Thead, E::Tfoot, E::Tr, E::Td, E::Th, E::Svg, E::Math,
           E::Template, E::P, E::Table, E::Script, E::Noscript, E::Plaintext,
           // The void elements: a start tag opens none.
           E::Area, E::Base, E::Br, E::Col, E::Embed, E::Hr, E::Img, E::Input, E::Link, E::Meta,
           E::Source, E::Track, E::Wbr}),
});

constexpr ElementSet minus(ElementSet set, const ElementSet& taken) {
  set.bits[0] &= ~taken.bits[0];
  set.bits[1] &= ~taken.bits[1];
  return set;
}

// Start tags that, in the body with no P open, only open their element: the
// blocks that close a P, less those the steps single out for more.
constexpr ElementSet kBlockStarts = minus(
    kClosesParagraph,
    setOf({E::Form, E::H1, E::H2, E::H3, E::H4, E::H5, E::H6, E::Hr, E::Plaintext}));
// Void start tags that, in the body, open nothing and close nothing. (HR
// closes a P, and COL belongs to a table.)
constexpr ElementSet kPlainVoids = setOf({E::Area, E::Base, E::Br, E::Embed, E::Img, E::Input,
                                          E::Link, E::Meta, E::Source, E::Track, E::Wbr});
// End tags that, closing the innermost element, do no more among the open
// elements: not those that may wait under x (a closing P or LI waits by d's
// rules, apart), nor those of the elements the steps follow apart or that
// end nothing.
constexpr ElementSet kPlainEnds = minus(
    minus(kSingledOut, kOptionalEnd),
    setOf({E::Html, E::Head, E::Body, E::Br, E::Template, E::Svg, E::Math, E::Noscript,
           E::Frameset, E::Plaintext}));

// End tags that x may leave out and that, closing the innermost element,
// do no more among the open elements: the ends of the body and the
// document end nothing, the head's and RT's, RP's, OPTION's and
// OPTGROUP's are followed apart.
constexpr ElementSet kWaitingEnds =
    minus(kOptionalEnd, setOf({E::Html, E::Head, E::Body, E::Rt, E::Rp, E::Option, E::Optgroup}));

// Head content that, in the head or the body, only opens its element (or,
// void, nothing): a NOSCRIPT and a TEMPLATE are followed apart.
constexpr ElementSet kHeadSteps =
    setOf({E::Base, E::Link, E::Meta, E::Script, E::Style, E::Title});

constexpr std::array<std::uint16_t, 128> kTreeStepTable = [] {
  std::array<std::uint16_t, 128> steps{};
  for (unsigned code = 0; code < 128; ++code) {
    const auto e = static_cast<Element>(code);
    if (code >= static_cast<unsigned>(E::kCount) || !kSingledOut.has(e)) {
      steps[code] = kStepStart | kStepPush | kStepEnd;
      continue;
    }
    std::uint16_t step = kPlainEnds.has(e) ? kStepEnd : 0;
    if (kBlockStarts.has(e)) step |= kStepStart | kStepPush | kStepClosesP;
    if (kHeadings.has(e)) step |= kStepStart | kStepPush | kStepClosesP | kStepHeading;
    if (e == E::Li || e == E::Dd || e == E::Dt) {
      step |= kStepStart | kStepPush | kStepClosesP | kStepInList;
    }
    if (e == E::Hr) step |= kStepStart | kStepClosesP;
    if (kPlainVoids.has(e)) step |= kStepStart;
    if (kWaitingEnds.has(e)) step |= kStepEndWaits;
    if (e == E::Td || e == E::Th || e == E::Tr) step |= kStepStart | kStepPush | kStepInTable;
    if (kHeadSteps.has(e)) step |= kStepStart | kStepInHead | (kPlainVoids.has(e) ? 0 : kStepPush);
    steps[code] = step;
  }
  steps[0] = 0;  // a name the tag tables do not hold: the steps find it
  return steps;
}();

}  // namespace

const std::array<std::uint16_t, 128> kTreeSteps = kTreeStepTable;

SettledTag settledTag(const OptimizerState& s, std::uint16_t code) {
  SettledTag tag;
  std::string_view key(s.tagKey);
  if (code != 0) {
    // A key of the tag tables: "<NAME>" or "</NAME>".
    tag.named = true;
    tag.end = key[1] == '/';
    tag.code = code;
    tag.element = elementOfCode(code);
    tag.nameLength = key.size() - 2 - tag.end;
    return tag;
  }
  if (key.size() < 3 || key[0] != '<') return tag;
  std::size_t from = 1;
  if (key[1] == '/') {
    tag.end = true;
    from = 2;
  }
  if (key.back() == '>') key.remove_suffix(1);
  const std::string_view name = key.substr(from);
  // "<?xml", "<!--#include" and "</ x" are read as comments.
  if (name.empty() || name[0] < 'A' || name[0] > 'Z') return tag;
  tag.named = true;
  tag.nameLength = name.size();
  const std::uint32_t hash = nameHash(name);
  tag.element = kElementTable.find(name, hash);
  // A name the tables do not know goes by its hash: only whether two such
  // names are the same matters.
  tag.code = tag.element != E::Other ? codeOf(tag.element) : otherCode(hash);
  return tag;
}

namespace {

Element topElement(const OptimizerState& s) {
  return s.openDepth == 0 ? E::Other : elementOfCode(s.openElements[s.openDepth - 1]);
}

void push(OptimizerState& s, std::uint16_t code) {
  if (s.openDepth == OptimizerState::kOpenElements) {
    s.openLost = 1;
    return;
  }
  s.openElements[s.openDepth++] = code;
  if (code < 128) ++s.openCounts[code];
  if (code == codeOf(E::Template)) ++s.templateDepth;
}

/// Closes the entry at `index` and every one above it.
void popTo(OptimizerState& s, int index) {
  for (int i = index; i < s.openDepth; ++i) {
    const std::uint16_t code = s.openElements[i];
    // A formatting element closed by another's end stays in the browser's
    // list, to be opened again.
    if (i > index && isFormatting(code)) s.formattingLeft = 1;
    if (code < 128) --s.openCounts[code];
    if (code == codeOf(E::Template)) --s.templateDepth;
  }
  s.openDepth = index;
}

void popTop(OptimizerState& s) { popTo(s, s.openDepth - 1); }

/// The innermost entry `code` below the first element of `barriers`, or -1.
int findInScope(const OptimizerState& s, std::uint16_t code, const ElementSet& barriers) {
  if (code < 128 && s.openCounts[code] == 0) return -1;
  for (int i = s.openDepth - 1; i >= 0; --i) {
    if (s.openElements[i] == code) return i;
    if (barriers.has(elementOfCode(s.openElements[i]))) return -1;
  }
  return -1;
}

/// Whether a closing P or LI that d's rules let wait may go: only where the
/// tag that would end its element in its place builds the same tree. A
/// "<li>" stops at a special element (a DL, a TABLE) open inside the item
/// and opens the new item inside it; a P out of scope is one the closing
/// tag creates; and blanks after the closing tag, which decide nothing,
/// would reopen a formatting element that it closed (or one still waiting
/// to be reopened) outside the element instead of inside it.
bool closingPLiMayGo(const OptimizerState& s, const SettledTag& tag) {
  const bool item = tag.element == E::Li;
  const int at = findInScope(s, tag.code, item ? kListItemScope : kButtonScope);
  if (at < 0) return item;  // a stray "</li>" is ignored, a stray "</p>" makes a P
  if (s.formattingLeft) return false;
  for (int i = at + 1; i < s.openDepth; ++i) {
    const std::uint16_t code = s.openElements[i];
    if (isFormatting(code) || isScopeBarrier(code)) return false;
    const Element open = elementOfCode(code);
    if (item && kSpecial.has(open) && open != E::Address && open != E::Div && open != E::P) {
      return false;
    }
  }
  return true;
}

void ensureHtml(OptimizerState& s) {
  if (s.openDepth == 0) push(s, codeOf(E::Html));
}

/// What a start tag that belongs in the body implies before it: the HTML
/// element, the end of the head, the body.
void ensureBody(OptimizerState& s) {
  ensureHtml(s);
  if (topElement(s) == E::Head) popTop(s);
  if (!s.bodySeen) {
    push(s, codeOf(E::Body));
    s.bodySeen = s.headSeen = 1;
  }
}

/// Follows a start tag. Returns false when it opens nothing (ignored, or
/// void); `omitted` gets a TBODY, THEAD, TFOOT or COLGROUP it closed
/// implicitly, whose end tag the page left out.
bool openElement(OptimizerState& s, const SettledTag& tag, Element& omitted) {
  const Element e = tag.element;
  switch (e) {
    case E::Html:
      if (s.openDepth != 0) return false;
      push(s, tag.code);
      return true;
    case E::Head:
      if (s.headSeen || s.bodySeen) return false;
      ensureHtml(s);
      push(s, tag.code);
      s.headSeen = 1;
      return true;
    case E::Body:
      if (s.bodySeen) return false;
      ensureHtml(s);
      if (topElement(s) == E::Head) popTop(s);
      push(s, tag.code);
      s.bodySeen = s.headSeen = 1;
      return true;
    case E::Frameset:
      s.openLost = 1;
      return false;
    default:
      break;
  }
  if (kHeadContent.has(e) && !s.bodySeen) {
    ensureHtml(s);
    if (!s.headSeen) {
      push(s, codeOf(E::Head));
      s.headSeen = 1;
    }
  } else {
    ensureBody(s);
  }
  if (findInScope(s, codeOf(E::Select), kTableScope) >= 0) {
    // In a select only options, groups and scripts are read as elements
    // the same way everywhere.
    const Element top = topElement(s);
    if (e == E::Option || e == E::Optgroup || e == E::Hr) {
      if (top == E::Option) popTop(s);
      if (e != E::Option && topElement(s) == E::Optgroup) popTop(s);
      if (e == E::Hr) return false;
      push(s, tag.code);
      return true;
    }
    if (e != E::Script && e != E::Template) {
      s.openLost = 1;
      return false;
    }
  }
  switch (e) {
    case E::Li:
    case E::Dd:
    case E::Dt:
      for (int i = s.openDepth - 1; i >= 0; --i) {
        const Element open = elementOfCode(s.openElements[i]);
        const bool same = e == E::Li ? open == E::Li : (open == E::Dd || open == E::Dt);
        if (same) {
          popTo(s, i);
          break;
        }
        if (kSpecial.has(open) && open != E::Address && open != E::Div && open != E::P) break;
      }
      if (const int p = findInScope(s, codeOf(E::P), kButtonScope); p >= 0) popTo(s, p);
      break;
    case E::Button:
      if (const int b = findInScope(s, tag.code, kDefaultScope); b >= 0) popTo(s, b);
      break;
    case E::Form:
      if (findInScope(s, tag.code, kTableScope) >= 0) return false;  // a form in a form is ignored
      if (const int p = findInScope(s, codeOf(E::P), kButtonScope); p >= 0) popTo(s, p);
      break;
    case E::Option:
    case E::Optgroup:
      if (topElement(s) == E::Option) popTop(s);
      break;
    case E::Rt:
    case E::Rp:
    case E::Rtc:
      if (findInScope(s, codeOf(E::Ruby), kDefaultScope) >= 0) {
        while (kImpliedEnds.has(topElement(s)) && (e == E::Rtc || topElement(s) != E::Rtc)) {
          popTop(s);
        }
      }
      break;
    case E::Caption:
    case E::Colgroup:
    case E::Col:
    case E::Tbody:
    case E::Thead:
    case E::Tfoot: {
      const int table = findInScope(s, codeOf(E::Table), kTableScope);
      if (table < 0) return false;  // outside a table these are ignored
      if (e == E::Col && topElement(s) == E::Colgroup) return false;
      if (table + 1 < s.openDepth) {
        const Element closed = elementOfCode(s.openElements[table + 1]);
        if (kSections.has(closed) || closed == E::Colgroup) omitted = closed;
      }
      popTo(s, table + 1);
      if (e == E::Col) {
        push(s, codeOf(E::Colgroup));
        return false;
      }
      break;
    }
    case E::Tr:
    case E::Td:
    case E::Th: {
      const int table = findInScope(s, codeOf(E::Table), kTableScope);
      if (table < 0) return false;
      int row = -1;
      int section = -1;
      for (int i = s.openDepth - 1; i > table; --i) {
        const Element open = elementOfCode(s.openElements[i]);
        if (open == E::Tr && row < 0 && section < 0) row = i;
        if (kSections.has(open) && section < 0) section = i;
      }
      if (e != E::Tr && row >= 0) {
        popTo(s, row + 1);
        break;
      }
      if (section >= 0) {
        popTo(s, section + 1);
      } else {
        popTo(s, table + 1);
        push(s, codeOf(E::Tbody));
      }
      if (e != E::Tr) push(s, codeOf(E::Tr));
      break;
    }
    default:
      if (kClosesParagraph.has(e)) {
        if (const int p = findInScope(s, codeOf(E::P), kButtonScope); p >= 0) popTo(s, p);
        if (kHeadings.has(e) && kHeadings.has(topElement(s))) popTop(s);
      }
      break;
  }
  if (isVoidElement(e)) return false;
  push(s, tag.code);
  return true;
}

/// Follows an end tag.
void closeElement(OptimizerState& s, const SettledTag& tag) {
  const Element e = tag.element;
  // Most end tags close the innermost element, which each rule below finds
  // first; only these four do something else.
  if (s.openDepth > 0 && s.openElements[s.openDepth - 1] == tag.code && e != E::Html &&
      e != E::Br && e != E::Head && e != E::Body) {
    popTop(s);
    return;
  }
  int at = -1;
  switch (e) {
    case E::Html:
      s.bodyEnded = 1;
      return;
    case E::Br:
      return;
    case E::Head:
      if (topElement(s) == E::Head) {
        popTop(s);
      } else if (!s.headSeen && !s.bodySeen) {
        ensureHtml(s);
        s.headSeen = 1;
      }
      return;
    case E::Body:
      s.bodyEnded = 1;
      return;  // a browser only stops reading into the body, which stays open
    case E::P:
      at = findInScope(s, tag.code, kButtonScope);
      break;
    case E::Li:
      at = findInScope(s, tag.code, kListItemScope);
      break;
    default:
      if (kTableParts.has(e)) {
        at = findInScope(s, tag.code, kTableScope);
      } else if (kScopedEnd.has(e)) {
        at = findInScope(s, tag.code, kDefaultScope);
      } else {
        // Any other end tag closes its element unless a special one is
        // open inside it.
        for (int i = s.openDepth - 1; i >= 0; --i) {
          if (s.openElements[i] == tag.code) {
            at = i;
            // A formatting element's end with others inside it: the
            // browser's adoption of them rebuilds the elements its own way.
            if (i != s.openDepth - 1 && isFormatting(tag.code)) s.formattingLeft = 1;
            break;
          }
          if (kSpecial.has(elementOfCode(s.openElements[i]))) break;
        }
      }
      break;
  }
  if (at >= 0) popTo(s, at);
}

/// Lets the tag that lineBuf holds from `at` on wait.
void wait(OptimizerState& s, Element e, Element other, bool start, std::size_t at) {
  s.waitingClose = kWaitsOptional;
  s.waitingInOut = 0;
  s.waitingAt = at;
  s.waitingLength = s.lineBuf.size() - at;
  s.waitingElement = e;
  s.waitingParent = other;
  s.waitingStart = start;
}

/// Decides the waiting tag by the token after it; `at`, when given, is
/// where the deciding tag begins in lineBuf, and moves back with a drop.
void decide(OptimizerState& s, NextToken next, std::size_t* at) {
  const Element e = s.waitingElement;
  bool omit = false;
  if (next.kind == Next::EndTag && next.element != E::Body && next.element != E::Html &&
      next.element != E::Head &&
      next.element != E::Br && next.code != 0 && findInScope(s, next.code, ElementSet{}) < 0) {
    // An end tag of nothing open is dropped by the browser or makes an
    // element of its own: the token after it is the one that would decide.
    keepWaitingClose(s);
    return;
  }
  if (s.waitingStart) {
    omit = mayOmitStartTag(e, next, s.waitingParent);
  } else {
    Element parent = s.waitingParent;
    if (next.kind == Next::EndTag && next.element == E::Table && parent != E::Table &&
        kTableParts.has(e)) {
      // "</table>" ends the sections between a row and the table too.
      int i = s.openDepth - 1;
      while (i >= 0 && kSections.has(elementOfCode(s.openElements[i]))) --i;
      if (i >= 0 && s.openElements[i] == codeOf(E::Table)) parent = E::Table;
    }
    omit = mayOmitEndTag(e, next, parent);
    // A HEAD start tag after the body's end takes the page back into the
    // body and stays (see dropsRepeatedStart); so does the end before it.
    if ((e == E::Body || e == E::Html) && next.kind == Next::StartTag && next.element == E::Head) {
      omit = false;
    }
  }
  if (!omit) {
    keepWaitingClose(s);
    return;
  }
  if (at != nullptr && !s.waitingInOut) *at -= s.waitingLength;
  if (!s.waitingInOut && s.waitingAt == 0) s.lineOpensWithDropped = 1;
  if (!s.waitingStart) s.omittedBefore = e;
  if (!s.waitingStart && (e == E::Body || e == E::Html)) s.bodyEnded = 0;  // as without it
  dropWaitingClose(s);
}

}  // namespace

void decideOptionalByTag(OptimizerState& s, const SettledTag& tag, std::size_t& at) {
  NextToken next;
  if (tag.named) {
    next.kind = tag.end ? Next::EndTag : Next::StartTag;
    next.element = tag.element;
    next.code = tag.code;
  } else {
    next.kind = Next::Comment;
  }
  decide(s, next, &at);
}

void decideOptionalByText(OptimizerState& s) {
  if (isWhitespace(s.cur)) {
    keepWaitingClose(s);  // a blank after it keeps every one of them
    return;
  }
  // "<!" opens a comment, an include or a declaration: a comment that
  // stays decides at its start, one that goes decides nothing, and a
  // declaration is kept before.
  if (s.cur == '<' && s.next == '!') return;
  if (s.cur == '!' && s.prev1 == '<') {
    if (s.next != '-') keepWaitingClose(s);
    return;
  }
  if (s.cur == '-' && s.prev1 == '!' && s.prev2 == '<' && s.next == '-') return;
  NextToken next;
  next.kind = Next::Text;
  decide(s, next, nullptr);
}

bool dropsRepeatedStart(OptimizerState& s, const SettledTag& tag, std::size_t at) {
  // "<HTML>", "<HEAD>" and "<BODY>" are the keys of six bytes that begin
  // with "<H" or "<B".
  if (s.tagKey.size() != 6 || (s.tagKey[1] != 'H' && s.tagKey[1] != 'B')) return false;
  if (s.openLost || s.opaqueDepth != 0 || s.templateDepth != 0 || s.preformatted) return false;
  if (!tag.named || tag.end || s.lineBuf.size() != at + tag.nameLength + 2) return false;
  // After the body's end a HEAD start tag takes the page back into the
  // body, and a BODY start tag keeps a later FRAMESET from replacing it.
  const bool repeated = (tag.element == E::Html && s.openDepth != 0) ||
                        (tag.element == E::Head && (s.headSeen || s.bodySeen) && !s.bodyEnded);
  if (!repeated) return false;
  // A tag waiting before it (but a BODY start tag, which this one leaves
  // as it is) would be decided by what follows this one, which this one
  // may change: it stays and decides. Where text stands before it on its
  // line, the blanks of a line break after it would join that text
  // instead of going with the tag.
  if (s.waitingClose != 0 && !(s.waitingStart && s.waitingElement == E::Body)) return false;
  if (at != 0 && s.lineBuf[at - 1] != '>') return false;
  // In a table such a tag is no mere error: it ends a column group.
  if (findInScope(s, codeOf(E::Table), kTableScope) >= 0) return false;
  s.lineBuf.resize(at);
  if (at == 0) s.lineOpensWithDropped = 1;
  return true;
}

bool endsWaitingPLi(const OptimizerState& s, const SettledTag& tag) {
  if (s.openLost || s.opaqueDepth != 0) return false;
  const Element e = tag.element;
  // After the body's end whatever follows goes into the innermost open
  // element, and a closing FORM takes out the form alone.
  if (!tag.named) return false;
  // A form start tag in a form is dropped, and closes no paragraph.
  if (!tag.end) return e != E::Form || findInScope(s, tag.code, kTableScope) < 0;
  if (e == E::Body || e == E::Html || e == E::Form) return false;
  const ElementSet& scope = e == E::Li   ? kListItemScope
                            : e == E::P  ? kButtonScope
                            : kTableParts.has(e) ? kTableScope
                                                 : kDefaultScope;
  return findInScope(s, tag.code, scope) >= 0;
}

void decideOptionalAtEnd(OptimizerState& s) { decide(s, NextToken{}, nullptr); }

void trackOptionalTag(OptimizerState& s, const SettledTag& tag, std::size_t at, bool keptBefore) {
  const int opaqueBefore = s.opaqueDepth;
  s.opaqueDepth = s.svgDepth + s.mathDepth + s.inNoscript + s.afterPlaintext;
  const Element omittedHere = s.omittedBefore;
  s.omittedBefore = E::Other;
  if (s.openLost) {
    // Where the elements are not followed nothing tells that a closing P
    // or LI may go.
    if (s.mendClosingPLi && s.waitingClose > 0 && !s.waitingInOut && s.waitingAt == at) {
      keepWaitingClose(s);
    }
    return;
  }
  if (!tag.named) return;
  // Any other tag after the body's end takes the page back into the body.
  if (tag.element != E::Html && !(tag.end && tag.element == E::Body)) s.bodyEnded = 0;
  if (opaqueBefore != 0) {
    // Inside SVG, MathML, NOSCRIPT or after PLAINTEXT: only the tag that
    // ends it counts.
    if (s.opaqueDepth == 0 && tag.end) closeElement(s, tag);
    return;
  }
  if ((tag.element == E::Svg || tag.element == E::Math) && !tag.end && s.opaqueDepth == 0) {
    return;  // "<svg/>": opens nothing
  }
  const Element e = tag.element;
  // Only the tags of these elements may go at all (P and LI go by d's rules).
  const bool mayGo = tag.end ? kOptionalEnd.has(e)
                             : e == E::Html || e == E::Head || e == E::Body || e == E::Colgroup ||
                                   e == E::Tbody;
  // Only a tag written as its name alone may go, and only where the
  // elements are followed and nothing is pre-formatted.
  const bool plain = s.lineBuf.size() - at == tag.nameLength + (tag.end ? 3 : 2);
  // A tag that made the waiting tag before it stay stays too: the next
  // pass sees the two side by side again.
  const bool mayWait = mayGo && plain && s.opaqueDepth == 0 && s.waitingClose == 0 &&
                       !s.preformatted && s.templateDepth == 0 && !keptBefore;
  if (tag.end) {
    // The element must be the one open innermost; a cell, a row, a section
    // or a caption may hold others still open, which whatever ends it in a
    // browser ends with it.
    int open = -1;
    Element parent = E::Other;
    if (mayWait) {
      open = s.openDepth > 0 && s.openElements[s.openDepth - 1] == tag.code ? s.openDepth - 1 : -1;
      if (open < 0 && kCellsAndRows.has(e)) open = findInScope(s, tag.code, kTableScope);
      // The ends of the body and the document end nothing that is open, and
      // what follows them goes where it would without them.
      if (e == E::Body || e == E::Html) {
        const Element top = topElement(s);
        // Before the body is open, "</html>" opens it, and head content
        // after it goes there rather than into the head: it stays.
        open = top == E::Body || (top == E::Html && e == E::Html && s.bodySeen) ? s.openDepth - 1
                                                                                : -1;
      }
      if (open > 0) parent = elementOfCode(s.openElements[open - 1]);
    }
    // d's rules let this tag wait; under x alone the tree decides whether
    // it may go.
    const bool pOrLi = tag.element == E::P || tag.element == E::Li;
    if (pOrLi && s.mendClosingPLi && s.waitingClose > 0 && !s.waitingInOut &&
        s.waitingAt == at && !closingPLiMayGo(s, tag)) {
      keepWaitingClose(s);
    }
    closeElement(s, tag);
    const bool reopened = s.formattingLeft && kClosedAlone.has(tag.element);
    if (mayWait && open >= 0 && kOptionalEnd.has(tag.element) && !s.openLost && !reopened) {
      wait(s, tag.element, parent, false, at);
    }
    return;
  }
  // Each of these may go only where it opens its element.
  const bool opens = mayWait && ((e == E::Html && s.openDepth == 0) ||
                                 (e == E::Head && !s.headSeen && !s.bodySeen) ||
                                 (e == E::Body && !s.bodySeen) || e == E::Colgroup ||
                                 e == E::Tbody);
  Element omitted = omittedHere;
  const bool pushed = openElement(s, tag, omitted);
  if (mayWait && opens && pushed && !s.openLost && topElement(s) == e) {
    wait(s, e, omitted, true, at);
  }
}

}  // namespace vokra
