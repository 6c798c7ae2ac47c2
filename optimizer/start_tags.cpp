// What a start tag may leave out under x without changing the document a
// browser builds: attributes with their default value, the value of an empty
// or a boolean attribute, the '/' of a void element and the quotes only that
// '/' forced, and the blanks and comments of the CSS in a style attribute.
//
// The tag is read again from its text as the pass wrote it, the way a
// browser's tokenizer reads it, and written anew where something goes. A tag
// that reads in any way out of the ordinary (a quote or '<' in a name, a '/'
// inside it, very many attributes) is left as it is. Nothing is done in SVG,
// MathML, pre-formatted text, NOSCRIPT (its content is text where scripts
// run) or after PLAINTEXT.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "optimizer/css.h"
#include "optimizer/stages.h"
#include "optimizer/x_tables.h"

namespace vokra {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

/// What a byte is to readStartTag, as bits: one load a byte in its scans.
enum TagByte : std::uint8_t {
  kTagBlank = 1 << 0,   ///< tab, line feed, form feed, carriage return, space
  kTagSlash = 1 << 1,   ///< '/'
  kTagClose = 1 << 2,   ///< '>'
  kTagEquals = 1 << 3,  ///< '='
  kTagOdd = 1 << 4,     ///< '"', '\'' and '<': a name with one is left alone
};

constexpr std::array<std::uint8_t, 256> kTagBytes = [] {
  std::array<std::uint8_t, 256> bytes{};
  for (unsigned char c : std::string_view("\t\n\f\r ")) bytes[c] = kTagBlank;
  bytes['/'] = kTagSlash;
  bytes['>'] = kTagClose;
  bytes['='] = kTagEquals;
  bytes['"'] = bytes['\''] = bytes['<'] = kTagOdd;
  return bytes;
}();

/// The TagByte bits of `c`.
constexpr std::uint8_t tagByte(char c) { return kTagBytes[static_cast<unsigned char>(c)]; }

/// The blanks a tokenizer skips between the parts of a tag.
constexpr bool isTagBlank(char c) { return (tagByte(c) & kTagBlank) != 0; }

static_assert([] {
  for (int c = 0; c < 256; ++c) {
    const bool blank = c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
    if (isTagBlank(static_cast<char>(c)) != blank) return false;
  }
  return true;
}());

/// One attribute of the tag text, by offsets into it. Without initial
/// values: a tag's table of them is set up afresh for every tag, and only
/// as far as it is filled.
struct Attribute {
  std::size_t lead;        ///< The first blank before it; `start` when none.
  std::size_t start;       ///< Its name.
  std::size_t nameEnd;     ///< After its name.
  std::size_t valueStart;  ///< Its value without quotes; kNone without one.
  std::size_t valueEnd;
  char quote;              ///< The value's quote, 0 when unquoted.
  std::size_t end;         ///< After the attribute, closing quote included.

  std::string_view name(std::string_view tag) const { return tag.substr(start, nameEnd - start); }
  std::string_view value(std::string_view tag) const {
    return valueStart == kNone ? std::string_view() : tag.substr(valueStart, valueEnd - valueStart);
  }
};

/// Tags with more attributes than this are left as they are.
constexpr std::size_t kMaxAttributes = 64;

/// A start tag read as a tokenizer reads it.
struct StartTag {
  std::size_t nameEnd;
  Attribute attributes[kMaxAttributes];
  std::size_t count;
  std::size_t slash;      ///< The '/' right before the '>', when it closes the tag; else kNone.
  std::size_t slashLead;  ///< The first blank before that '/'.
};

/// Reads the start tag `tag` ("<" to ">"); false when it reads in a way
/// that is better left alone.
bool readStartTag(std::string_view tag, StartTag& out) {
  const std::size_t n = tag.size();
  std::size_t i = 1;
  while (i < n && !(tagByte(tag[i]) & (kTagBlank | kTagSlash | kTagClose))) ++i;
  out.nameEnd = i;
  out.count = 0;
  out.slash = kNone;
  for (;;) {
    const std::size_t lead = i;
    while (i < n && isTagBlank(tag[i])) ++i;
    if (i >= n) return false;
    if (tag[i] == '>') return i == n - 1;
    if (tag[i] == '/') {
      if (i + 2 != n || tag[i + 1] != '>') return false;  // a '/' that only separates
      out.slash = i;
      out.slashLead = lead;
      return true;
    }
    if (out.count == kMaxAttributes) return false;
    Attribute& a = out.attributes[out.count++];
    a.lead = lead;
    a.start = i;
    // A name ends at a blank, '/', '>' or an '=' after its first byte.
    for (; i < n; ++i) {
      const std::uint8_t byte = tagByte(tag[i]);
      if (byte & (kTagBlank | kTagSlash | kTagClose)) break;
      if (byte & kTagEquals) {
        if (i == a.start) return false;
        break;
      }
      if (byte & kTagOdd) return false;
    }
    a.nameEnd = a.end = i;
    a.valueStart = a.valueEnd = kNone;
    a.quote = 0;
    std::size_t j = i;
    while (j < n && isTagBlank(tag[j])) ++j;
    if (j >= n || tag[j] != '=') continue;  // no value: the blanks lead the next part
    ++j;
    while (j < n && isTagBlank(tag[j])) ++j;
    if (j >= n || tag[j] == '>') return false;
    if (tag[j] == '"' || tag[j] == '\'') {
      const std::size_t close = tag.find(tag[j], j + 1);
      if (close == kNone) return false;
      a.quote = tag[j];
      a.valueStart = j + 1;
      a.valueEnd = close;
      i = close + 1;
    } else {
      a.valueStart = j;
      while (j < n && !(tagByte(tag[j]) & (kTagBlank | kTagClose))) ++j;
      a.valueEnd = j;
      i = j;
    }
    a.end = i;
  }
}

/// True when two attribute names are the same, letters compared without case.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (toUpper(static_cast<unsigned char>(a[i])) != toUpper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

/// True when a value may stand without quotes before a blank or '>', by
/// the rule the pass strips quotes with, so that a second pass agrees.
bool isPlainValue(std::string_view value) {
  if (value.empty()) return false;
  for (char c : value) {
    if (isTagBlank(c) || c == '>' || c == '"' || c == '\'') return false;
  }
  return true;
}

/// Shapes of a set of names: for each first and each last letter (a to z),
/// the lengths of the names of the set with it, as bits. Most names of a
/// tag (href, class, src, id) are told apart by these alone, before a list
/// is searched.
struct NameShapes {
  /// Letter i of the alphabet is entry i + 1; entry 0 stands for every
  /// other byte and holds no lengths.
  std::array<std::uint32_t, 27> first{};
  std::array<std::uint32_t, 27> last{};

  /// The entry of byte `c`: its letter's place, any case, or 0.
  static constexpr std::array<std::uint8_t, 256> kLetters = [] {
    std::array<std::uint8_t, 256> letters{};
    for (int c = 'a'; c <= 'z'; ++c) {
      letters[c] = letters[c - 32] = static_cast<std::uint8_t>(c - 'a' + 1);
    }
    return letters;
  }();
  static constexpr unsigned letterOf(char c) { return kLetters[static_cast<unsigned char>(c)]; }

  constexpr void add(std::string_view name) {
    first[letterOf(name.front())] |= std::uint32_t{1} << name.size();
    last[letterOf(name.back())] |= std::uint32_t{1} << name.size();
  }
  /// False when `name` (any letter case) is surely none of the set.
  bool mayHold(std::string_view name) const {
    if (name.size() - 1 >= 31) return false;  // empty, or longer than any
    return (((first[letterOf(name.front())] & last[letterOf(name.back())]) >> name.size()) & 1u) !=
           0;
  }
};

constexpr std::string_view kBooleanNames[] = {
    "allowfullscreen", "async", "autofocus", "autoplay", "checked", "controls", "default",
    "defer", "disabled", "disablepictureinpicture", "disableremoteplayback", "formnovalidate",
    "inert", "ismap", "itemscope", "loop", "multiple", "muted", "nomodule", "novalidate", "open",
    "playsinline", "readonly", "required", "reversed", "selected"};

constexpr NameShapes kBooleanShapes = [] {
  NameShapes shapes;
  for (std::string_view name : kBooleanNames) shapes.add(name);
  return shapes;
}();

/// The names an attribute may have for x to act on it whatever its value:
/// the boolean ones, style, and alt (which the ALT options change).
constexpr NameShapes kActingShapes = [] {
  NameShapes shapes = kBooleanShapes;
  shapes.add("style");
  shapes.add("alt");
  return shapes;
}();

/// False when `name` cannot be a boolean attribute; true when it may be.
bool mayBeBoolean(std::string_view name) { return kBooleanShapes.mayHold(name); }

/// True for the elements some of whose attributes have default values.
bool hasDefaults(std::string_view name) {
  switch (name.size()) {
    case 4:
      return sameName(name, "link") || sameName(name, "form");
    case 5:
      return sameName(name, "style");
    case 6:
      return sameName(name, "script");
    default:
      return false;
  }
}

/// True when `name` is `word` (lower case), or begins with it and a '/',
/// where reduceStartTag's reading of a name stops.
[[gnu::always_inline]] inline bool nameIs(std::string_view name, std::string_view word) {
  if (name.size() < word.size() || (name.size() > word.size() && name[word.size()] != '/')) {
    return false;
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (toUpper(static_cast<unsigned char>(name[i])) != toUpper(word[i])) return false;
  }
  return true;
}

/// True when an attribute called `name`, whose value begins at `value` (the
/// byte after its '='), may lose something: a boolean attribute's value, a
/// style attribute's CSS, an empty value; and, since the ALT options may
/// leave an ALT value empty, any ALT value under them.
/// Kept inline: it runs for every attribute of a start tag under x, and
/// the names it must look up are few.
[[gnu::always_inline]] inline bool attributeMayChange(const Options& o, std::string_view name,
                                                      const char* value) {
  if ((value[0] == '"' || value[0] == '\'') && value[1] == value[0]) return true;
  if (!kActingShapes.mayHold(name)) return false;
  return (mayBeBoolean(name) && isBooleanAttributeName(name)) || sameName(name, "style") ||
         ((o.dropAlt || o.squeezeAltSpaces) && sameName(name, "alt"));
}

/// False when the start tag `tag`, whose name ends at `nameEnd`, surely
/// holds nothing to leave out: most tags. The pass writes one space before
/// each attribute, so the names after spaces are looked at, found by one
/// scan each; a space inside a quoted value only costs a look more. A name
/// right after a closing quote is not seen, and its tag stays as it is,
/// in every pass alike.
bool mayShorten(const Options& o, std::string_view tag, std::size_t nameEnd) {
  const std::size_t n = tag.size();
  if (tag[n - 2] == '/' || hasDefaults(tag.substr(1, nameEnd - 1))) return true;
  const char* const begin = tag.data();
  const char* const end = begin + n;
  for (const char* p = begin + nameEnd; p < end;) {
    p = static_cast<const char*>(std::memchr(p, ' ', static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
    const char* name = ++p;
    while (p < end && *p != '=' && *p != ' ' && *p != '>') ++p;
    if (p >= end || *p != '=' || p == name) continue;
    const std::string_view attribute(name, static_cast<std::size_t>(p - name));
    if (attributeMayChange(o, attribute, p + 1)) return true;
  }
  return false;
}

/// What becomes of one attribute.
enum class Fate : std::uint8_t { Keep, Drop, DropValue, Rewrite };

/// Appends `value` to `out` after its '=': without quotes where it is
/// plain and a blank or the '>' follows, else quoted with a quote it does
/// not hold; false when it holds both quotes.
bool appendValue(ByteBuffer& out, std::string_view value, bool separated) {
  if (separated && isPlainValue(value)) {
    out += value;
    return true;
  }
  const char quote = value.find('"') == kNone ? '"' : value.find('\'') == kNone ? '\'' : 0;
  if (quote == 0) return false;
  out.push_back(quote);
  out += value;
  out.push_back(quote);
  return true;
}

/// Decides the fate of every attribute of `parsed`, the tag `tag` of
/// element `e`; `fates` gets one per attribute. True when anything changes.
bool decide(const OptimizerState& s, std::string_view tag, const StartTag& parsed, Element e,
            Fate* fates) {
  const Options& o = s.options;
  bool duplicate = false;
  std::optional<std::string_view> scriptType, scriptLanguage;
  bool stylesheet = false;
  for (std::size_t i = 0; i < parsed.count; ++i) {
    const Attribute& a = parsed.attributes[i];
    const std::string_view name = a.name(tag);
    for (std::size_t k = 0; k < i && !duplicate; ++k) {
      duplicate = sameName(parsed.attributes[k].name(tag), name);
    }
    if (e == Element::Script && sameName(name, "type") && !scriptType) scriptType = a.value(tag);
    if (e == Element::Script && sameName(name, "language") && !scriptLanguage) {
      scriptLanguage = a.value(tag);
    }
    if (e == Element::Link && sameName(name, "rel") && relHasStylesheet(a.value(tag))) {
      stylesheet = true;
    }
  }
  ScriptTypeChoice script;
  if (e == Element::Script) script = chooseScriptType(scriptType, scriptLanguage);
  bool changed = o.dropVoidSlash && parsed.slash != kNone && isVoidElement(e);
  for (std::size_t i = 0; i < parsed.count; ++i) {
    const Attribute& a = parsed.attributes[i];
    const std::string_view name = a.name(tag);
    const std::string_view value = a.value(tag);
    Fate fate = Fate::Keep;
    if (o.dropDefaultAttributes) {
      // With a name twice, the first one counts: dropping it would let the
      // second one count instead.
      const bool isDefault =
          !duplicate && a.valueStart != kNone &&
          ((e == Element::Script && ((sameName(name, "type") && script.dropType) ||
                                     (sameName(name, "language") && script.dropLanguage))) ||
           ((e == Element::Style || e == Element::Link || e == Element::Form) &&
            isDefaultValue(e, name, value, stylesheet)));
      if (isDefault) {
        fate = Fate::Drop;
      } else if (a.valueStart != kNone &&
                 (value.empty() || (mayBeBoolean(name) && isBooleanAttribute(e, name)))) {
        fate = Fate::DropValue;
      }
    }
    // A reference may stand for a quote or a ';', and an include or a
    // script's markup is not CSS.
    if (fate == Fate::Keep && o.compactCss && !value.empty() && sameName(name, "style") &&
        value.find('&') == kNone && value.find('<') == kNone) {
      fate = Fate::Rewrite;
    }
    fates[i] = fate;
    changed = changed || fate != Fate::Keep;
  }
  return changed;
}

/// Writes the tag anew into `out` with the fates decided; false when it
/// cannot be written (a compacted value that holds both quotes).
/// `dropEmpty` writes a value that compacts to nothing as no value.
bool rewrite(std::string_view tag, const StartTag& parsed, const Fate* fates, bool dropSlash,
             bool dropEmpty, ByteBuffer& out, ByteBuffer& css) {
  out = tag.substr(0, parsed.nameEnd);
  const std::size_t tail = dropSlash ? parsed.slashLead : tag.size() - 1;
  for (std::size_t i = 0; i < parsed.count; ++i) {
    const Attribute& a = parsed.attributes[i];
    // What follows the attribute once the tag is written: a name right
    // after it needs a blank between.
    const char after = a.end >= tail ? '>' : tag[a.end];
    const bool separated = after == '>' || isTagBlank(after);
    const bool last = i + 1 == parsed.count;
    switch (fates[i]) {
      case Fate::Drop:
        // Its blank stays before a name or a '/' (a=v/ would read as "v/").
        if (!separated) out.push_back(' ');
        break;
      case Fate::DropValue:
        out += tag.substr(a.lead, a.nameEnd - a.lead);
        if (!separated && after != '/') out.push_back(' ');
        break;
      case Fate::Rewrite: {
        out += tag.substr(a.lead, a.valueStart - (a.quote ? 1 : 0) - a.lead);
        css.clear();
        compactStyleAttribute(a.value(tag), css);
        if (css.empty() && dropEmpty) {
          // As `style=""` would go the next time.
          out.resize(out.size() - (a.valueStart - (a.quote ? 1 : 0) - a.nameEnd));
          if (!separated && after != '/') out.push_back(' ');
        } else if (!appendValue(out, css, separated)) {
          return false;
        }
        break;
      }
      case Fate::Keep:
        if (last && dropSlash && a.quote != 0) {
          // The '/' forced the quotes of the value before it.
          const std::string_view value = a.value(tag);
          if (isPlainValue(value)) {
            out += tag.substr(a.lead, a.valueStart - 1 - a.lead);
            out += value;
          } else {
            out += tag.substr(a.lead, a.end - a.lead);
          }
        } else {
          out += tag.substr(a.lead, a.end - a.lead);
        }
        break;
    }
  }
  const std::size_t rest = parsed.count == 0 ? parsed.nameEnd : parsed.attributes[parsed.count - 1].end;
  if (dropSlash) {
    out.push_back('>');
  } else {
    out += tag.substr(rest);
  }
  return true;
}

}  // namespace

bool reduceStartTag(OptimizerState& s, ByteBuffer& text, std::size_t start) {
  const std::string_view tag = std::string_view(text).substr(start);
  if (tag.size() < 3 || s.ssiTag || tag[1] == '?' || tag[1] == '!') return false;
  const bool endTag = tag[1] == '/';
  const std::size_t nameStart = endTag ? 2 : 1;
  std::size_t nameEnd = nameStart;
  while (nameEnd < tag.size() && !isTagBlank(tag[nameEnd]) && tag[nameEnd] != '/' &&
         tag[nameEnd] != '>') {
    ++nameEnd;
  }
  const std::string_view name = tag.substr(nameStart, nameEnd - nameStart);
  // Where the tag stands: SVG and MathML read tags their own way, and a
  // NOSCRIPT holds its content as text when scripts run. Most tags are
  // none of these, which their length tells at once.
  const std::size_t length = name.size();
  const bool svg = length == 3 && sameName(name, "svg");
  const bool math = length == 4 && sameName(name, "math");
  const bool noscript = length == 8 && sameName(name, "noscript");
  if (endTag) {
    if (svg && s.svgDepth > 0) --s.svgDepth;
    if (math && s.mathDepth > 0) --s.mathDepth;
    if (noscript) s.inNoscript = 0;
    return false;
  }
  const bool bare = nameEnd + 1 == tag.size();  // nothing between the name and the '>'
  StartTag parsed;
  if (svg || math) {
    // "<svg/>" opens nothing; one that reads oddly counts as open.
    if (bare || !readStartTag(tag, parsed) || parsed.slash == kNone) {
      ++(svg ? s.svgDepth : s.mathDepth);
    }
    return false;
  }
  const bool plaintext = length == 9 && sameName(name, "plaintext");
  if (s.svgDepth != 0 || s.mathDepth != 0 || s.inNoscript || s.afterPlaintext ||
      s.preformatted) {
    // A NOSCRIPT or a PLAINTEXT in pre-formatted text holds what follows as
    // text all the same, also after the PRE's end tag; so does one in SVG
    // or MathML that a tag before it had ended for a browser. Taken so,
    // everything after them is left as written.
    if (noscript) s.inNoscript = 1;
    if (plaintext) s.afterPlaintext = 1;
    return false;
  }
  if (noscript) s.inNoscript = 1;
  if (plaintext) s.afterPlaintext = 1;
  if (bare || !mayShorten(s.options, tag, nameEnd) || !readStartTag(tag, parsed)) return false;
  const Element e = elementOf(name);
  Fate fates[kMaxAttributes];
  if (!decide(s, tag, parsed, e, fates)) return false;
  const bool dropSlash = s.options.dropVoidSlash && parsed.slash != kNone && isVoidElement(e);
  if (!rewrite(tag, parsed, fates, dropSlash, s.options.dropDefaultAttributes, s.scratch,
               s.cssScratch)) {
    return false;
  }
  text.resize(start);
  text += s.scratch;
  return dropSlash && parsed.slash == parsed.nameEnd;
}

// The one-scan tag step reads a start tag off the page as reduceStartTag
// reads the text written of it: the same name, and the same attributes with
// the same values but for quotes dropped and letters upper-cased. Its shape
// has no form feed (a blank to readStartTag, which would see two names
// where the step sees one), and a '/' only where readStartTag gives up or
// a name is cut short at it, which nameIs follows. The ALT options may
// change an ALT value; attributeMayChange counts that. So where no part is
// found here that may change, decide finds none either.

namespace {

/// The part of plainStartTagMayChange that looks at the tag's name: the
/// elements whose start tags reduceStartTag follows, those whose
/// attributes may have default values, and a '/' before the '>'.
bool nameMayChange(std::string_view name, int beforeClose) {
  if (beforeClose == '/') return true;
  switch (toUpper(static_cast<unsigned char>(name[0]))) {
    case 'F':
      return nameIs(name, "form");
    case 'L':
      return nameIs(name, "link");
    case 'M':
      return nameIs(name, "math");
    case 'N':
      return nameIs(name, "noscript");
    case 'P':
      return nameIs(name, "plaintext");
    case 'S':
      return nameIs(name, "svg") || nameIs(name, "style") || nameIs(name, "script");
    default:
      return false;
  }
}

}  // namespace

bool plainStartTagMayChange(const Options& options, const PlainTag& tag, TagInfo info) {
  auto text = [](const unsigned char* from, const unsigned char* to) {
    return std::string_view(reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from));
  };
  // A name the tag tables hold is told by its traits; another (one with a
  // '/' in it, or unknown) is looked at.
  if (info.code != 0 ? (info.traits & kReadAgain) != 0 || tag.close[-1] == '/'
                     : nameMayChange(text(tag.name, tag.nameEnd), tag.close[-1])) {
    return true;
  }
  const unsigned char* p = tag.nameEnd;  // the space before the next attribute
  for (std::size_t i = 0; i < tag.attributes; ++i) {
    const PlainAttribute& attribute = tag.attribute[i];
    if (attribute.valueEnd == nullptr) {
      p = attribute.nameEnd;
      continue;
    }
    const std::string_view name = text(p + 1, attribute.nameEnd);
    if (attributeMayChange(options, name, reinterpret_cast<const char*>(attribute.nameEnd) + 1)) {
      return true;
    }
    p = attribute.valueEnd;
  }
  return false;
}

}  // namespace vokra
