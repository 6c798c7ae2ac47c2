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
#include <optional>
#include <string_view>

#include "optimizer/css.h"
#include "optimizer/stages.h"
#include "optimizer/x_tables.h"

namespace vokra {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

/// The blanks a tokenizer skips between the parts of a tag.
constexpr bool isTagBlank(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

/// One attribute of the tag text, by offsets into it.
struct Attribute {
  std::size_t lead = 0;     ///< The first blank before it; `start` when none.
  std::size_t start = 0;    ///< Its name.
  std::size_t nameEnd = 0;  ///< After its name.
  std::size_t valueStart = kNone;  ///< Its value without quotes; kNone without one.
  std::size_t valueEnd = kNone;
  char quote = 0;           ///< The value's quote, 0 when unquoted.
  std::size_t end = 0;      ///< After the attribute, closing quote included.

  std::string_view name(std::string_view tag) const { return tag.substr(start, nameEnd - start); }
  std::string_view value(std::string_view tag) const {
    return valueStart == kNone ? std::string_view() : tag.substr(valueStart, valueEnd - valueStart);
  }
};

/// Tags with more attributes than this are left as they are.
constexpr std::size_t kMaxAttributes = 64;

/// A start tag read as a tokenizer reads it.
struct StartTag {
  std::size_t nameEnd = 0;
  Attribute attributes[kMaxAttributes];
  std::size_t count = 0;
  std::size_t slash = kNone;  ///< The '/' right before the '>', when it closes the tag.
  std::size_t slashLead = 0;  ///< The first blank before that '/'.
};

/// Reads the start tag `tag` ("<" to ">"); false when it reads in a way
/// that is better left alone.
bool readStartTag(std::string_view tag, StartTag& out) {
  const std::size_t n = tag.size();
  std::size_t i = 1;
  while (i < n && !isTagBlank(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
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
    while (i < n && !isTagBlank(tag[i]) && tag[i] != '/' && tag[i] != '>' &&
           (tag[i] != '=' || i == a.start)) {
      if (tag[i] == '"' || tag[i] == '\'' || tag[i] == '<' || tag[i] == '=') return false;
      ++i;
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
      while (j < n && !isTagBlank(tag[j]) && tag[j] != '>') ++j;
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
           isDefaultValue(e, name, value, stylesheet));
      if (isDefault) {
        fate = Fate::Drop;
      } else if (a.valueStart != kNone && (value.empty() || isBooleanAttribute(e, name))) {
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

void reduceStartTag(OptimizerState& s, ByteBuffer& text, std::size_t start) {
  const std::string_view tag = std::string_view(text).substr(start);
  if (tag.size() < 3 || s.ssiTag || tag[1] == '?' || tag[1] == '!') return;
  const bool endTag = tag[1] == '/';
  const std::size_t nameStart = endTag ? 2 : 1;
  std::size_t nameEnd = nameStart;
  while (nameEnd < tag.size() && !isTagBlank(tag[nameEnd]) && tag[nameEnd] != '/' &&
         tag[nameEnd] != '>') {
    ++nameEnd;
  }
  const Element e = elementOf(tag.substr(nameStart, nameEnd - nameStart));
  // Where the tag stands: SVG and MathML read tags their own way, and a
  // NOSCRIPT holds its content as text when scripts run.
  if (endTag) {
    if (e == Element::Svg && s.svgDepth > 0) --s.svgDepth;
    if (e == Element::Math && s.mathDepth > 0) --s.mathDepth;
    if (e == Element::Noscript && s.svgDepth == 0 && s.mathDepth == 0) s.inNoscript = 0;
    return;
  }
  StartTag parsed;
  const bool readable = readStartTag(tag, parsed);
  if (e == Element::Svg || e == Element::Math) {
    // "<svg/>" opens nothing; one that reads oddly counts as open.
    if (!readable || parsed.slash == kNone) ++(e == Element::Svg ? s.svgDepth : s.mathDepth);
    return;
  }
  if (s.svgDepth != 0 || s.mathDepth != 0 || s.inNoscript || s.afterPlaintext ||
      s.preformatted) {
    return;
  }
  if (e == Element::Noscript) s.inNoscript = 1;
  if (e == Element::Plaintext) s.afterPlaintext = 1;
  if (!readable) return;
  Fate fates[kMaxAttributes];
  if (!decide(s, tag, parsed, e, fates)) return;
  const bool dropSlash = s.options.dropVoidSlash && parsed.slash != kNone && isVoidElement(e);
  if (!rewrite(tag, parsed, fates, dropSlash, s.options.dropDefaultAttributes, s.scratch,
               s.cssScratch)) {
    return;
  }
  text.resize(start);
  text += s.scratch;
}

}  // namespace vokra
