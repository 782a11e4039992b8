// The cases of the relational operators, the member comparators and their wrappers.
#include "core/ast/expression/binary/comparison_nodes.h"

#include "core/ast/node_arena.h"
#include "core/runtime/vm_data_size.h"

namespace vyl::core::ast::expression::binary {

namespace detail {

// Decides how two values relate for the four relational operators, and builds comparators and
// their wrappers. relateValues picks a case by operand kinds, records it in the caller's flags and
// applies the relation; a pair that no case accepts leaves the flags untouched and gives an absent
// result, which compareValues turns into the node's fallback.
template <Relation kRelation>
std::optional<bool> relateValues(uint32_t& flags, const Value& left, const Value& right) {
  using R = Relate<kRelation>;
  switch (numberPair(left, right)) {
    case kIntInt:
      flags |= kIntInt;
      return R::numbers(left.asInt(), right.asInt());
    case kIntFloat:
      flags |= kIntFloat;
      // The conversion can round: Int 9007199254740993 against Float 9007199254740992.0 becomes
      // 9007199254740992.0, so `>` is false and `>=` is true.
      return R::numbers(static_cast<double>(left.asInt()), right.asFloat());
    case kFloatInt:
      flags |= kFloatInt;
      return R::numbers(left.asFloat(), static_cast<double>(right.asInt()));
    case kFloatFloat:
      flags |= kFloatFloat;
      return R::numbers(left.asFloat(), right.asFloat());
    default:
      break;
  }
  if (left.isString() && right.isString()) {
    flags |= kOtherCase;
    return R::ordering(left.asString()->compare(*right.asString()));
  }
  // A duration on the left with any other kind on the right skips the data size branch and ends as
  // absent.
  if (auto* l = left.dyn<runtime::VmDuration>()) {
    if (auto* r = right.dyn<runtime::VmDuration>()) {
      flags |= kOtherCase;
      return R::ordering(l->compareTo(*r));
    }
  } else if (auto* l = left.dyn<runtime::VmDataSize>()) {
    if (auto* r = right.dyn<runtime::VmDataSize>()) {
      flags |= kOtherCase;
      return R::ordering(l->compareTo(*r));
    }
  }
  return std::nullopt;
}

// The template's body is visible only in this source, while compareValues in the header calls it,
// so each relation used there needs its instantiation or linking fails.
template std::optional<bool> relateValues<Relation::Less>(uint32_t&, const Value&, const Value&);
template std::optional<bool> relateValues<Relation::LessOrEqual>(uint32_t&, const Value&, const Value&);
template std::optional<bool> relateValues<Relation::Greater>(uint32_t&, const Value&, const Value&);
template std::optional<bool> relateValues<Relation::GreaterOrEqual>(uint32_t&, const Value&, const Value&);

}  // namespace detail

std::optional<bool> relateForOrdering(const Value& left, const Value& right, bool greater) {
  // No node stands behind this call, so the recorded case is dropped.
  uint32_t unusedFlags = 0;
  return greater ? detail::relateValues<Relation::Greater>(unusedFlags, left, right)
                 : detail::relateValues<Relation::Less>(unusedFlags, left, right);
}

LessThanNode* LessThanNode::createComparator() {
  return makeNode<LessThanNode>(SourceSection::unavailable(), nullptr, nullptr);
}

GreaterThanNode* GreaterThanNode::createComparator() {
  return makeNode<GreaterThanNode>(SourceSection::unavailable(), nullptr, nullptr);
}

// This node becomes the delegate and keeps recording cases in its own flags.
ExpressionNode* LessThanNode::createWrapper(InstrumentationProbe* probe) {
  return makeNode<ComparatorNodeWrapper<LessThanNode>>(this, probe);
}

ExpressionNode* GreaterThanNode::createWrapper(InstrumentationProbe* probe) {
  return makeNode<ComparatorNodeWrapper<GreaterThanNode>>(this, probe);
}

}  // namespace vyl::core::ast::expression::binary
