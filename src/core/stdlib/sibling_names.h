// `SiblingNames`: interned identifiers of the member names of a parsed document, found by
// comparing each name with the one its position had in the object before at the same depth.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/runtime/identifier.h"

namespace vyl::core::stdlib {

// The objects of an array of records name their members alike and in the same order, so the
// name at a position is most often the one that the position had in the object before at the
// same depth: compared with that, it is found without the intern table's hash and lock.
// Positions past the first few hundred (an object used as a table of distinct keys) are not
// kept. A parser calls `enter` when an object starts and names its members in order.
class SiblingNames {
 public:
  void enter(size_t depth) {
    if (byDepth_.size() <= depth) byDepth_.resize(depth + 1);
  }

  // The identifier of `name`, the member at `position` of an object `depth` objects deep.
  const runtime::Identifier* at(size_t depth, size_t position, std::u16string_view name) {
    if (position >= kKeptPositions) return runtime::Identifier::get(name);
    std::vector<const runtime::Identifier*>& seen = byDepth_[depth];
    if (position < seen.size()) {
      if (!seen[position] || seen[position]->name() != name) seen[position] = runtime::Identifier::get(name);
      return seen[position];
    }
    seen.resize(position);  // positions without a name (keys that are not strings) stay empty
    seen.push_back(runtime::Identifier::get(name));
    return seen.back();
  }

 private:
  static constexpr size_t kKeptPositions = 256;
  std::vector<std::vector<const runtime::Identifier*>> byDepth_;  // per depth, per position
};

}  // namespace vyl::core::stdlib
