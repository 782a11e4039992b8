// `YamlEscaper`: the escapes of double-quoted YAML scalars.
#pragma once

#include "core/util/char_escaper.h"

namespace vyl::core::util::yaml {

// "\0", "\a", "\b", "\t", "\n", "\v", "\f", "\r", "\e", "\"", "\\", "\N" (U+0085), "\_" (U+00A0),
// "\L" (U+2028), "\P" (U+2029) and "\xNN" for the other C0 controls. DEL and the C1 controls
// are written "\x7f" to "\x9f", and U+FFFE and U+FFFF "\ufffe" and "\uffff": YAML readers
// reject them raw. The byte order mark is written "\ufeff": a reader drops it raw at the start
// of a document. A surrogate without its pair is written as its "\u" escape ("\ud800"). One
// shared instance serves every emitter.
class YamlEscaper : public AbstractCharEscaper {
 public:
  static const YamlEscaper& instance();

  // The number of slots of the table indexed by code unit.
  static constexpr size_t kTableSize = 161;

 protected:
  Lookup lookupHigh(char16_t c) const override;

 private:
  YamlEscaper();
  char hexEscapes_[kTableSize][5]{};
};

}  // namespace vyl::core::util::yaml
