// The escape table of double-quoted YAML scalars.
#include "core/util/yaml/yaml_escaper.h"

namespace vyl::core::util::yaml {

YamlEscaper::YamlEscaper() {
  constexpr char hex[] = "0123456789abcdef";
  for (int c = 0; c < int(kTableSize); ++c) {
    bool c0 = c < 0x20, c1 = c >= 0x7F && c <= 0x9F;
    if (!c0 && !c1) continue;
    char* e = hexEscapes_[c];
    e[0] = '\\', e[1] = 'x', e[2] = hex[c >> 4], e[3] = hex[c & 0xF];
    setLow(static_cast<char16_t>(c), std::string_view(e, 4));
  }
  setLow(0x00, "\\0");
  setLow(0x07, "\\a");
  setLow(0x08, "\\b");
  setLow(0x09, "\\t");
  setLow(0x0A, "\\n");
  setLow(0x0B, "\\v");
  setLow(0x0C, "\\f");
  setLow(0x0D, "\\r");
  setLow(0x1B, "\\e");
  setLow(0x22, "\\\"");
  setLow(0x5C, "\\\\");
  setLow(0x85, "\\N");
  setLow(0xA0, "\\_");
  setHighRange(0x2028, 0xFFFF);
  // A surrogate without its pair has no UTF-8 form; its "\u" escape keeps the unit itself,
  // as the JSON escaper does, where a "?" would make the document hold another text.
  escapesUnpairedSurrogates_ = true;
}

const YamlEscaper& YamlEscaper::instance() {
  static const YamlEscaper escaper;
  return escaper;
}

AbstractCharEscaper::Lookup YamlEscaper::lookupHigh(char16_t c) const {
  switch (c) {
    case 0x2028: return {Action::Replace, "\\L"};
    case 0x2029: return {Action::Replace, "\\P"};
    case 0xFEFF: return {Action::Replace, "\\ufeff"};
    case 0xFFFE: return {Action::Replace, "\\ufffe"};
    case 0xFFFF: return {Action::Replace, "\\uffff"};
    default: return {};
  }
}

}  // namespace vyl::core::util::yaml
