// Attribute values: gathered apart from the tag, then appended to it without
// their quotes where nothing in them needs the quotes.
#include <cstring>

#include "optimizer/byte_class.h"
#include "optimizer/stages.h"

namespace vokra {
namespace {

/// The value that just ended belongs to an attribute named ALT, in any case,
/// preceded by a space.
bool isAltValue(const ByteBuffer& t) {
  const std::size_t n = t.size();
  return n >= 4 && t[n - 4] == ' ' && toUpper(static_cast<unsigned char>(t[n - 3])) == 'A' &&
         toUpper(static_cast<unsigned char>(t[n - 2])) == 'L' &&
         toUpper(static_cast<unsigned char>(t[n - 1])) == 'T';
}

/// Drops the ALT attribute whose value just ended: its name and the space
/// before it leave the tag, and the value is not appended. `keepBlank`
/// keeps the space, where what follows the value would otherwise join the
/// attribute before it (src=a.svg/ would read as a.svg/).
void dropAltAttribute(OptimizerState& s, ByteBuffer& tag, bool keepBlank = false) {
  dropTail(tag, keepBlank ? 3 : 4);
  s.attrValue.clear();
}

/// Appends the ALT value `value` without its blanks (tabs, line feeds, form
/// feeds, spaces) and quotes.
void appendSqueezed(ByteBuffer& tag, std::string_view value) {
  const std::size_t start = tag.size();
  for (char c : value) {
    if (c != '\t' && c != '\n' && c != '\f' && c != ' ' && c != '>' && c != '"' && c != '\'') {
      tag.push_back(c);
    }
  }
  // A bare '=' would make the next attribute the value.
  if (tag.size() == start + 1) tag += "\"\"";
}

/// Values shorter than this are copied to the tag without their quotes; a
/// longer one loses its quotes in place and is handed over, so it is never
/// held twice.
constexpr std::size_t kCopiedValueSize = 4096;

/// Closes the quoted value `value`, from its '=' through its closing quote,
/// and appends it to the tag, shortened where allowed. `gathered` tells
/// that `value` is attrValue, which may then be handed over whole.
void endQuotedValue(OptimizerState& s, std::string_view value, bool gathered, ByteBuffer& tag) {
  s.attrQuote = 0;
  s.attrQuoted = 0;
  s.attrOtherQuote = 0;
  // Whether the value is ALT's matters only to the two ALT options.
  const bool alt = (s.options.dropAlt || s.options.squeezeAltSpaces) && isAltValue(tag);
  if (s.options.dropAlt && alt) {
    const int after = s.next;
    const bool separated = after == '\t' || after == '\n' || after == '\r' || after == '\f' ||
                           after == ' ' || after == '>';
    dropAltAttribute(s, tag, !separated);
    return;
  }
  const bool empty = value.size() == 3;
  // Quotes stay when the value is not followed by whitespace or '>': without
  // them it would run into what follows (src="a.gif"/ would read as a.gif/).
  const bool separated = hasClass(s.next, kNameEnd);
  const bool large = gathered && value.size() >= kCopiedValueSize;
  if (!empty && separated && s.attrPlain) {
    // Strip the quotes: '=' and what stood between them.
    s.lastOut = static_cast<unsigned char>(value[value.size() - 2]);
    if (!gathered) {
      // The value stands in the read block, which can be read sixteen
      // bytes past any of its bytes: one check of room, and wide copies
      // that may run into the room's slack, where a call to copy each
      // short value would cost more than the copy.
      const std::size_t count = value.size() - 3;
      char* to = tag.room(count + 17);
      to[0] = '=';
      for (std::size_t i = 0; i < count; i += 16) std::memcpy(to + 1 + i, value.data() + 2 + i, 16);
      tag.setEnd(to + 1 + count);
      s.attrValue.clear();
      return;
    }
    if (!large) {
      tag.push_back('=');
      tag.append(value.data() + 2, value.size() - 3);
      s.attrValue.clear();
      return;
    }
    s.attrValue.pop_back();
    s.attrValue.erase(1, 1);
    tag.take(s.attrValue);
  } else if (!empty && separated && alt && s.options.squeezeAltSpaces) {
    appendSqueezed(tag, value);
  } else if (large) {
    tag.take(s.attrValue);
  } else {
    tag.append(value);
    s.attrValue.clear();
  }
}

}  // namespace

void startAttributeValue(OptimizerState& s) {
  if (s.cur != '=' || s.attrQuote != 0) return;
  s.attrValue.clear();
  s.valueTail = OutputTail{};
  if (s.next == '"' || s.next == '\'') {
    s.attrQuote = s.next;
    s.attrQuoted = 1;
    s.attrPlain = 1;
    s.attrOtherQuote = s.next == '"' ? '\'' : '"';
  } else {
    s.attrQuote = 1;
    s.attrQuoted = 0;
    if (isWhitespace(s.next)) s.spacedEquals = 1;
  }
}

void routeAttributeCharacter(OptimizerState& s) {
  s.attrValue.push_back(static_cast<char>(s.cur));
  s.lastOut = s.cur;
  // The value's own bytes, after its '=' and opening quote.
  if (s.options.decodeCharRefs && s.attrValue.size() > 1u + s.attrQuoted) {
    s.valueTail.push(static_cast<unsigned char>(s.cur));
  }
  if (s.cur == '\t' || s.cur == '\n' || s.cur == '\f' || s.cur == ' ' || s.cur == '>' ||
      s.cur == s.attrOtherQuote) {
    s.attrPlain = 0;
  }
}

void endAttributeValue(OptimizerState& s) {
  if (s.attrQuote == 0) return;
  if (s.attrQuoted) {
    // The first quote after the opening one closes the value.
    if (s.cur == s.attrQuote && s.attrValue.size() > 2) endQuotedValue(s, s.attrValue, true, s.tagText);
    return;
  }
  if (!hasClass(s.next, kNameEnd)) return;
  s.attrQuote = 0;
  s.attrQuoted = 0;
  if (s.options.dropAlt && isAltValue(s.tagText)) dropAltAttribute(s, s.tagText);
  s.tagText.take(s.attrValue);
}

void endValueAt(OptimizerState& s, std::string_view value, ByteBuffer& tag) {
  if (s.attrQuoted) {
    endQuotedValue(s, value, false, tag);
    return;
  }
  s.attrQuote = 0;
  s.attrQuoted = 0;
  if (s.options.dropAlt && isAltValue(tag)) {
    dropAltAttribute(s, tag);
  } else {
    tag.append(value);
  }
}

}  // namespace vokra
