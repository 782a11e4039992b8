// `json.ParserNodes`: `vyl:json`'s `Parser.parse`, JSON text into Dynamic, Mapping and Listing values.
#pragma once

#include <string_view>

#include "core/runtime/value.h"

namespace vyl::core::ast {
class VylNode;
}
namespace vyl::core::runtime {
class VmTyped;
}

namespace vyl::core::stdlib::json {

using runtime::Value;

struct ParserNodes {
  // `Parser.parse(source)`: `source` is a String, or a `Resource` (a typed object) whose `text`
  // is parsed. Objects become Dynamics (Mappings with `useMapping`), arrays Listings, numbers
  // Ints when they fit 64 bits and Floats otherwise; every value is converted by the parser's
  // `converters` as it is completed. A syntax error is `jsonParseError` (located at `node`)
  // with the reason and position as hint.
  static Value parse(runtime::VmTyped* parser, const Value& source, const ast::VylNode* node);
  static Value doParse(const ast::VylNode* node, runtime::VmTyped* parser, std::u16string_view text);
};

}  // namespace vyl::core::stdlib::json
