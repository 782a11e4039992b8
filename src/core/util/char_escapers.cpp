// The fixed escapers of the renderers.
#include "core/util/char_escapers.h"

#include <cstdio>
#include <stdexcept>

#include "core/util/hex_digits.h"
#include "core/util/host_errors.h"

#include "core/util/keyed_message_error.h"
#include "core/util/utf8_append.h"

namespace vyl::core::util {
namespace {


// The Jsonnet escapers: controls as "\u00xx" except "\b", "\n", "\f", "\r" (a tab is
// "\u0009"), the backslash, the quote of the string, and U+0080 to U+009F as "\u00xx".
ArrayCharEscaper makeJsonnet(char16_t quote) {
  ArrayCharEscaper::Builder b;
  char buf[8];
  for (int c = 0; c <= 0x9F; ++c) {
    if (c >= 0x20 && c < 0x80) continue;
    std::snprintf(buf, sizeof buf, "\\u%04x", c);
    b.add(static_cast<char16_t>(c), buf);
  }
  b.add(0x08, "\\b").add(0x0A, "\\n").add(0x0C, "\\f").add(0x0D, "\\r");
  b.add(0x5C, "\\\\");
  b.add(quote, quote == u'\'' ? "\\'" : "\\\"");
  return b.build();
}

}  // namespace

XmlCharEscaper::XmlCharEscaper(std::string_view version, bool forAttributes) : version_(version) {
  bool v11 = version == "1.1";
  if (!v11 && version != "1.0") throw IllegalArgumentError(std::string(version));
  setLow(u'"', "&quot;");
  setLow(u'&', "&amp;");
  setLow(u'\'', "&apos;");
  setLow(u'<', "&lt;");
  setLow(u'>', "&gt;");
  setLow(u'\r', "&#13;");
  if (forAttributes) {
    setLow(u'\t', "&#9;");
    setLow(u'\n', "&#10;");
  }
  setLowRejected(0);
  for (char16_t c = 1; c < 0xA0; ++c) {
    bool c0 = c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
    // U+0085 is no restricted character of XML 1.1 but one of its line ends, which a reader
    // turns into a line feed: written raw it would not read back as itself either.
    bool c1 = c >= 0x7F;
    if (!c0 && !c1) continue;
    if (!v11) {
      if (c0) setLowRejected(c);  // XML 1.0 has no way to write these
      continue;
    }
    std::snprintf(references_[c], sizeof references_[c], "&#x%X;", unsigned(c));
    setLow(c, references_[c]);
  }
  // XML 1.1 also reads U+2028 as a line end; the range up to it is asked of `lookupHigh` only
  // in 1.1 documents.
  setHighRange(v11 ? 0x2028 : 0xFFFE, 0xFFFF);
  // Neither version holds a surrogate without its pair, escaped or not; written as "?" the
  // text would read back as another, so it is refused like the other characters above.
  rejectsUnpairedSurrogates_ = true;
}

AbstractCharEscaper::Lookup XmlCharEscaper::lookupHigh(char16_t c) const {
  if (c >= 0xFFFE) return {Action::Reject, {}};
  if (c == 0x2028) return {Action::Replace, "&#x2028;"};
  return {};
}

void XmlCharEscaper::reject(char16_t c) const {
  throw KeyedMessageError::literal("Cannot render character `" + codeUnitName(c) + "` as XML " + version_ +
                                   ": XML documents cannot hold it.");
}

namespace {
// The two XML versions' escapers of one kind, made once.
template <bool ForAttributes>
const XmlCharEscaper& xmlEscaper(std::string_view version) {
  static const XmlCharEscaper v10("1.0", ForAttributes);
  static const XmlCharEscaper v11("1.1", ForAttributes);
  if (version == "1.0") return v10;
  if (version == "1.1") return v11;
  throw IllegalArgumentError(std::string(version));
}
}  // namespace

const XmlCharEscaper& CharEscapers::xml(std::string_view version) { return xmlEscaper<false>(version); }

const XmlCharEscaper& CharEscapers::xml(std::u16string_view version) {
  return xml(std::string_view(toUtf8(version)));
}

const XmlCharEscaper& CharEscapers::xmlAttribute(std::string_view version) { return xmlEscaper<true>(version); }

const XmlCharEscaper& CharEscapers::plist() {
  static const XmlCharEscaper e("1.0");
  return e;
}

const ArrayCharEscaper& CharEscapers::jsonnetSingleQuoted() {
  static const ArrayCharEscaper e = makeJsonnet(u'\'');
  return e;
}

const ArrayCharEscaper& CharEscapers::jsonnetDoubleQuoted() {
  static const ArrayCharEscaper e = makeJsonnet(u'"');
  return e;
}

const ArrayCharEscaper& CharEscapers::protobufTypeName() {
  static const ArrayCharEscaper e = ArrayCharEscaper::Builder().add(u'#', "_").add(u'.', "_").build();
  return e;
}

const JsonEscaper& CharEscapers::json() {
  static const JsonEscaper e;
  return e;
}

}  // namespace vyl::core::util
