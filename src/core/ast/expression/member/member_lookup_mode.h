// `MemberLookupMode`: how the AST builder found the name that a read or call node uses.
#pragma once

#include <cstdint>

namespace vyl::core::ast::expression::member {

// Every mode but `EXPLICIT_RECEIVER` gives a node's not-found error its scope form.
enum class MemberLookupMode : uint8_t {
  IMPLICIT_LOCAL,
  IMPLICIT_LEXICAL,
  IMPLICIT_BASE,
  IMPLICIT_THIS,
  EXPLICIT_RECEIVER,
};

inline bool isImplicitLookup(MemberLookupMode mode) { return mode != MemberLookupMode::EXPLICIT_RECEIVER; }

}  // namespace vyl::core::ast::expression::member
