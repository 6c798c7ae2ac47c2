#include "optimizer/tag_tables.h"

#include <algorithm>
#include <array>

namespace vokra {
namespace {

/// A key and its traits.
struct KeyTraits {
  std::string_view key;
  std::uint16_t traits;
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
    {"</P>", kClosesPOrLi},         {"</LI>", kClosesPOrLi},
    {"<STYLE>", kStartsRawText},    {"<TITLE>", kStartsRawText},
    {"<TEXTAREA>", kStartsRawText}, {"<XMP>", kStartsRawText},
    {"<IFRAME>", kStartsRawText},   {"<NOEMBED>", kStartsRawText},
    {"<NOFRAMES>", kStartsRawText},
};

// The elements whose content a browser reads as text: in them only their
// own end tag opens.
constexpr std::string_view kRawTextNames[] = {
    "STYLE", "TITLE", "TEXTAREA", "XMP", "IFRAME", "NOEMBED", "NOFRAMES",
};

constexpr std::size_t kMaxKey = 12;  // "</PLAINTEXT>"
constexpr std::size_t kSlots = 512;

/// A key stored in the hash table.
struct Slot {
  std::array<char, kMaxKey> key{};
  std::uint8_t size = 0;
  std::uint16_t traits = 0;
};

/// Mixes the length and three bytes of a key of at least three bytes: the
/// listed keys then need at most three probes, most of them one.
constexpr std::uint32_t hashKey(std::string_view key) {
  auto at = [key](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(key[i])); };
  const auto n = static_cast<std::uint32_t>(key.size());
  return n * 0x9e37u ^ at(1) * 0x3bu ^ at(2) * 0x1f3u ^ at(n - 2) * 0x65u;
}

constexpr bool sameKey(const Slot& slot, std::string_view key) {
  if (slot.size != key.size()) return false;
  // Keys are a few bytes: a plain loop beats a call.
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (slot.key[i] != key[i]) return false;
  }
  return true;
}

/// Adds `traits` to the slot of `key`, making one when needed.
constexpr void add(std::array<Slot, kSlots>& slots, std::string_view key, std::uint16_t traits) {
  std::size_t i = hashKey(key) % kSlots;
  while (slots[i].size != 0 && !sameKey(slots[i], key)) i = (i + 1) % kSlots;
  std::copy(key.begin(), key.end(), slots[i].key.begin());
  slots[i].size = static_cast<std::uint8_t>(key.size());
  slots[i].traits |= traits;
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
  return slots;
}();

// Known server-side include directives, as tag keys.
constexpr std::array<std::string_view, 11> kSsiDirectives = {
    "<!--#CONFIG>",   "<!--#ECHO>",    "<!--#EXEC>",     "<!--#FSIZE>",
    "<!--#FLASTMOD>", "<!--#INCLUDE>", "<!--#PRINTENV>", "<!--#IF>",
    "<!--#ELIF>",     "<!--#ELSE>",    "<!--#ENDIF>",
};

}  // namespace

std::uint16_t tagTraits(std::string_view key) {
  if (key.size() > kMaxKey || key.size() < 3) return 0;
  for (std::size_t i = hashKey(key) % kSlots; kSlotTable[i].size != 0; i = (i + 1) % kSlots) {
    if (sameKey(kSlotTable[i], key)) return kSlotTable[i].traits;
  }
  return 0;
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
