// `XmlValidator`: whether a text is an XML 1.0 or XML 1.1 Name.
#pragma once

#include <string_view>

namespace vyl::core::util::xml {

// Validators hold no state and are shared; each looks every UTF-16 unit up in a fixed table
// of 65,536 bytes (bit value 4: name-start character, 8: name character).
class XmlValidator {
 public:
  // The validator of "1.0" or "1.1" (compared exactly); any other text is an invalid argument
  // whose message is the text.
  static const XmlValidator& create(std::string_view version);
  static const XmlValidator& create(std::u16string_view version);

  virtual ~XmlValidator() = default;
  // True when the whole text is a Name under the validator's XML version. Never fails.
  virtual bool isValidName(std::u16string_view name) const = 0;
};

// The character classes of Appendix B of XML 1.0 up to its fourth edition (Letter, "_" and ":"
// start a name; digits, ".", "-", combining characters and extenders may follow). They lie in
// the Basic Multilingual Plane, so a name with a surrogate pair is never valid.
class Xml10Validator final : public XmlValidator {
 public:
  bool isValidName(std::u16string_view name) const override;
};

// The NameStartChar and NameChar productions of XML 1.1, with U+10000 to U+EFFFF as
// surrogate pairs.
class Xml11Validator final : public XmlValidator {
 public:
  bool isValidName(std::u16string_view name) const override;
};

}  // namespace vyl::core::util::xml
