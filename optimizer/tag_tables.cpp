#include "optimizer/tag_tables.h"

#include <algorithm>
#include <array>

#include "optimizer/x_tables.h"

namespace vokra {
namespace {

/// A key and its traits.
struct KeyTraits {
  std::string_view key;
  std::uint32_t traits;
};

// Inline elements: a line break next to them reads as a space, so the line
// joint keeps one. Most are listed with both keys; a few only with the key
// that can stand inside running text. LI is here too: menus and breadcrumbs
// are list items that style sheets set inline, and there the break between
// two items is the space that keeps their texts apart; where the items stay
// blocks the space shows as nothing.
constexpr std::string_view kInlineBoth[] = {
    "A",      "ABBR",    "ACRONYM",  "APPLET", "AUDIO",   "B",        "BDI",
    "BDO",    "BIG",     "BLINK",    "BUTTON", "CANVAS",  "CITE",     "CODE",
    "DATA",   "DEL",     "DFN",      "EM",     "FONT",    "I",        "IFRAME",
    "INS",    "KBD",     "LABEL",    "LI",     "MAP",    "MARK",    "MATH",     "METER",
    "NOBR",   "NOEMBED", "NOLAYER",  "NOSCRIPT", "OBJECT", "OUTPUT",  "PICTURE",
    "PLAINTEXT", "PROGRESS", "Q",    "RUBY",   "S",       "SAMP",     "SELECT",
    "SLOT",   "SMALL",   "SPAN",     "STRIKE", "STRONG",  "SUB",      "SUP",
    "SVG",    "TEXTAREA", "TIME",    "TT",     "U",       "VAR",      "VIDEO",
};
constexpr std::string_view kInlineOpeningOnly[] = {
    "BASEFONT", "EMBED", "IMG", "INPUT", "SPACER", "WBR",
};

// Keys the tag end acts on, beside their inline-ness.
constexpr KeyTraits kActionKeys[] = {
    {"<PRE>", kOpensPre},           {"</PRE>", kClosesPre},
    {"<XMP>", kOpensXmp},           {"</XMP>", kClosesXmp},
    {"<TEXTAREA>", kOpensTextarea}, {"</TEXTAREA>", kClosesTextarea},
    {"<SCRIPT>", kStartsScript},    {"<STRONG>", kStrongTag},
    {"</STRONG>", kStrongEnd},      {"<EM>", kEmTag},
    {"</EM>", kEmEnd},              {"<META>", kMetaTag},
    {"</P>", kClosesP},             {"</LI>", kClosesLi},
    {"<P>", kOpensParagraph},       {"<LI>", kOpensListItem | kEndsListItem},
    {"</UL>", kEndsListItem},       {"</OL>", kEndsListItem},
    {"</MENU>", kEndsListItem},     {"</DIR>", kEndsListItem},
    {"<TABLE>", kTableTag},
    {"<STYLE>", kStartsRawText},    {"<TITLE>", kStartsRawText},
    {"<TEXTAREA>", kStartsRawText}, {"<XMP>", kStartsRawText},
    {"<IFRAME>", kStartsRawText},   {"<NOEMBED>", kStartsRawText},
    {"<NOFRAMES>", kStartsRawText},
    {"<FORM>", kReadAgain},         {"<LINK>", kReadAgain},
    {"<MATH>", kReadAgain},         {"<NOSCRIPT>", kReadAgain},
    {"<PLAINTEXT>", kReadAgain},    {"<SCRIPT>", kReadAgain},
    {"<STYLE>", kReadAgain},        {"<SVG>", kReadAgain},
};

// Images and controls: each is one box on the line, like a word, so the
// spaces beside it show. Most such elements end with their end tag.
constexpr std::string_view kBoxStartKeys[] = {"<IMG>", "<INPUT>", "<EMBED>"};
constexpr std::string_view kBoxEndNames[] = {
    "SELECT", "BUTTON", "TEXTAREA", "IFRAME", "OBJECT", "APPLET",  "VIDEO",
    "AUDIO",  "CANVAS", "SVG",      "MATH",   "METER",  "PROGRESS",
};

// Tags before which a browser's tree building closes an open paragraph.
// TABLE is left out: it closes one only in no-quirks mode.
constexpr std::string_view kParagraphEndingStarts[] = {
    "ADDRESS", "ARTICLE", "ASIDE",  "BLOCKQUOTE", "CENTER",  "DETAILS", "DIALOG",
    "DIR",     "DIV",     "DL",     "FIELDSET",   "FIGCAPTION", "FIGURE", "FOOTER",
    "FORM",    "H1",      "H2",     "H3",         "H4",      "H5",      "H6",
    "HEADER",  "HGROUP",  "HR",     "LI",         "DD",      "DT",      "LISTING",
    "MAIN",    "MENU",    "NAV",    "OL",         "P",       "PLAINTEXT", "PRE",
    "SEARCH",  "SECTION", "SUMMARY", "UL",        "XMP",
};
constexpr std::string_view kParagraphEndingEnds[] = {
    "ADDRESS", "ARTICLE", "ASIDE",    "BLOCKQUOTE", "BODY",   "CENTER",  "DD",
    "DETAILS", "DIALOG",  "DIR",      "DIV",        "DL",     "DT",      "FIELDSET",
    "FIGCAPTION", "FIGURE", "FOOTER", "FORM",       "HEADER", "HGROUP",  "HTML",
    "LI",      "LISTING", "MAIN",     "MENU",       "NAV",    "OL",      "PRE",
    "SEARCH",  "SECTION", "SUMMARY",  "TD",         "TH",     "UL",
};

// The elements whose content a browser reads as text: in them only their
// own end tag opens.
constexpr std::string_view kRawTextNames[] = {
    "STYLE", "TITLE", "TEXTAREA", "XMP", "IFRAME", "NOEMBED", "NOFRAMES",
};

constexpr std::size_t kMaxKey = 13;  // "</BLOCKQUOTE>", "</FIGCAPTION>"
constexpr std::size_t kSlots = 1024;

/// A key stored in the hash table; an empty slot has no first byte.
struct Slot {
  KeyWords key;
  TagInfo info;
};

/// The words of a key of up to 16 bytes.
constexpr KeyWords wordsOf(std::string_view key) {
  KeyWords words;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(key[i]));
    (i < 8 ? words.lo : words.hi) |= byte << (8 * (i % 8));
  }
  return words;
}

/// Mixes both words: the listed keys then need few probes, most of them one.
constexpr std::size_t hashKey(KeyWords key) {
  return static_cast<std::size_t>(((key.lo * 0x9e3779b97f4a7c15u) ^ (key.hi * 0xc2b2ae3d27d4eb4fu)) >>
                                  54);
}
static_assert(std::size_t{1} << 10 == kSlots);

constexpr bool sameKey(const Slot& slot, KeyWords key) {
  return slot.key.lo == key.lo && slot.key.hi == key.hi;
}

/// Adds `traits` to the slot of `key`, making one when needed.
constexpr void add(std::array<Slot, kSlots>& slots, std::string_view key, std::uint32_t traits) {
  const KeyWords words = wordsOf(key);
  std::size_t i = hashKey(words);
  while (slots[i].key.lo != 0 && !sameKey(slots[i], words)) i = (i + 1) % kSlots;
  if (slots[i].key.lo == 0) {
    slots[i].key = words;
    const std::size_t from = key[1] == '/' ? 2 : 1;
    slots[i].info.code = elementCode(key.substr(from, key.size() - from - 1));
  }
  slots[i].info.traits |= traits;
}

/// Writes "<" or "</", `name` and ">" into `out`.
constexpr std::string_view makeKey(std::array<char, kMaxKey>& out, std::string_view name,
                                   bool closing) {
  std::size_t n = 0;
  out[n++] = '<';
  if (closing) out[n++] = '/';
  for (char c : name) out[n++] = c;
  out[n++] = '>';
  return {out.data(), n};
}

// Every listed key in one open-addressing table, so a tag end costs one
// hash and one comparison.
constexpr auto kSlotTable = [] {
  std::array<Slot, kSlots> slots{};
  std::array<char, kMaxKey> key{};
  for (std::string_view name : kInlineBoth) {
    add(slots, makeKey(key, name, false), kInlineTag);
    add(slots, makeKey(key, name, true), kInlineTag);
  }
  for (std::string_view name : kInlineOpeningOnly) add(slots, makeKey(key, name, false), kInlineTag);
  for (const KeyTraits& action : kActionKeys) add(slots, action.key, action.traits);
  for (std::string_view boxKey : kBoxStartKeys) add(slots, boxKey, kBox);
  for (std::string_view name : kBoxEndNames) add(slots, makeKey(key, name, true), kBox);
  for (std::string_view name : kParagraphEndingStarts) {
    add(slots, makeKey(key, name, false), kEndsParagraph);
  }
  for (std::string_view name : kParagraphEndingEnds) {
    add(slots, makeKey(key, name, true), kEndsParagraph);
  }
  // Every element x follows, so that a tag's one lookup finds its element.
  for (std::size_t e = 1; e < kElementNames.size(); ++e) {
    std::array<char, kMaxKey> upper{};
    const std::string_view lower = kElementNames[e];
    for (std::size_t i = 0; i < lower.size(); ++i) {
      upper[i] = lower[i] >= 'a' && lower[i] <= 'z' ? static_cast<char>(lower[i] - 32) : lower[i];
    }
    add(slots, makeKey(key, {upper.data(), lower.size()}, false), 0);
    add(slots, makeKey(key, {upper.data(), lower.size()}, true), 0);
  }
  return slots;
}();

// Known server-side include directives, as tag keys.
constexpr std::array<std::string_view, 11> kSsiDirectives = {
    "<!--#CONFIG>",   "<!--#ECHO>",    "<!--#EXEC>",     "<!--#FSIZE>",
    "<!--#FLASTMOD>", "<!--#INCLUDE>", "<!--#PRINTENV>", "<!--#IF>",
    "<!--#ELIF>",     "<!--#ELSE>",    "<!--#ENDIF>",
};

}  // namespace

TagInfo tagInfo(KeyWords key) {
  for (std::size_t i = hashKey(key); kSlotTable[i].key.lo != 0; i = (i + 1) % kSlots) {
    if (sameKey(kSlotTable[i], key)) return kSlotTable[i].info;
  }
  return {};
}

TagInfo tagInfo(std::string_view key) {
  if (key.size() > kMaxKey || key.size() < 3) return {};
  return tagInfo(wordsOf(key));
}

std::string_view rawTextName(std::string_view key) {
  const std::string_view name = key.substr(1, key.size() - 2);
  for (std::string_view listed : kRawTextNames) {
    if (listed == name) return listed;
  }
  return {};
}

bool isSsiDirective(std::string_view key) {
  return std::find(kSsiDirectives.begin(), kSsiDirectives.end(), key) != kSsiDirectives.end();
}

}  // namespace vokra
