// `yaml.ParserNodes`: `vyl:yaml`'s `Parser.parse` and `parseAll`, YAML documents into language values.
#pragma once

#include <string>
#include <string_view>

#include "core/runtime/value.h"

namespace vyl::core::ast {
class VylNode;
}
namespace vyl::core::runtime {
class VmTyped;
}

namespace vyl::core::stdlib::yaml {

using runtime::Value;

struct ParserNodes {
  // `Parser.parse(source)`: the one document of `source` (a String, or a `Resource` whose
  // `text` is parsed and whose `uri` names it in messages); null for no document. The value
  // is converted at an empty path, so only class converters reach it.
  static Value parse(runtime::VmTyped* parser, const Value& source, const ast::VylNode* node);
  // `Parser.parseAll(source)`: a List of every document, each converted at the top-level path.
  static Value parseAll(runtime::VmTyped* parser, const Value& source, const ast::VylNode* node);

  // The largest number of aliases to sequences and mappings that one document may use.
  static int32_t getMaxCollectionAliases(runtime::VmTyped* parser);

  // The most code points of input read, over the whole text.
  static constexpr int64_t kMaxCodePoints = 3 * 1024 * 1024;
};

}  // namespace vyl::core::stdlib::yaml
