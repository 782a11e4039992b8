// The fixed escapers that the renderers share, and `XmlCharEscaper` for XML text.
#pragma once

#include <string>
#include <string_view>

#include "core/util/char_escaper.h"

namespace vyl::core::util {

// The escaper of XML text and attribute values: the five entities of "\"", "&", "'", "<" and
// ">". XML cannot hold every character: U+0000, U+FFFE, U+FFFF and, in XML 1.0, the C0 controls
// other than tab, line feed and carriage return make a document ill-formed, so escaping such a
// text fails with a literal `KeyedMessageError`: "Cannot render character `U+001B` as XML 1.0:
// XML documents cannot hold it." XML 1.1 holds the other C0 controls and U+007F to U+009F only
// as character references, which it writes ("&#x1B;").
//
// A reader turns a raw carriage return (alone or before a line feed) into a line feed, and in an
// attribute value turns tab, line feed and carriage return into blanks, so the escaper writes
// those characters as references ("&#13;"; in attributes also "&#9;" and "&#10;") wherever they
// would otherwise not read back as themselves. An XML 1.1 reader does the same with U+0085 and
// U+2028, which 1.1 documents therefore hold as "&#x85;" and "&#x2028;".
class XmlCharEscaper : public AbstractCharEscaper {
 public:
  // `version` is "1.0" or "1.1"; `forAttributes` selects the escaping of attribute values.
  explicit XmlCharEscaper(std::string_view version, bool forAttributes = false);

  const std::string& version() const { return version_; }

 protected:
  Lookup lookupHigh(char16_t c) const override;
  [[noreturn]] void reject(char16_t c) const override;

 private:
  std::string version_;
  char references_[0xA0][8]{};
};

// The shared, immutable escapers of the renderers.
struct CharEscapers {
  // XML renderer, by its `xmlVersion` ("1.0" or "1.1"; any other text is an invalid argument).
  static const XmlCharEscaper& xml(std::string_view version);
  static const XmlCharEscaper& xml(std::u16string_view version);
  // XML renderer, attribute values between quotation marks.
  static const XmlCharEscaper& xmlAttribute(std::string_view version);
  // Property-list renderer: keys, property names and strings (XML 1.0).
  static const XmlCharEscaper& plist();
  // Jsonnet strings in apostrophes, and in quotation marks.
  static const ArrayCharEscaper& jsonnetSingleQuoted();
  static const ArrayCharEscaper& jsonnetDoubleQuoted();
  // Protocol Buffers type names: "#" and "." become "_".
  static const ArrayCharEscaper& protobufTypeName();
  // The JSON escaper, for renderers that need no instance of their own.
  static const JsonEscaper& json();
};

}  // namespace vyl::core::util
