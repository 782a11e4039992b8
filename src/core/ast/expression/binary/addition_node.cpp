// The cases of `+` beyond numbers.
#include "core/ast/expression/binary/addition_node.h"

#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_collection.h"
#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_map.h"

namespace vyl::core::ast::expression::binary {

using runtime::HeapKind;

// Tries numbers first, then two Strings, then pairs of heap objects. `run` calls this while
// `flags_` holds no single typed case, and `typed` calls it when an operand answers with another
// kind. Each case below the numbers sets `kOtherCase` before computing, so later runs read both
// operands through `executeGeneric`.
Value AdditionNode::evalValues(const Value& left, const Value& right) {
  // Case flags are nonzero, so 0 can mean "not two numbers". After a first `1 + 2`, `flags_` is
  // `kIntInt` and the next run goes straight to `opIntInt`.
  if (uint32_t pair = numberPair(left, right)) return evalNumbers(pair, left, right);
  if (left.isString() && right.isString()) {
    flags_ |= kOtherCase;
    runtime::VmString* l = left.asString();
    runtime::VmString* r = right.asString();
    // An empty side hands back the other operand itself, without a join.
    if (l->isEmpty()) return right;
    if (r->isEmpty()) return left;
    // Refused here rather than where the string is made, so that the report points at the `+`.
    if (uint64_t{l->length()} + r->length() > runtime::VmString::kMaxLength) [[unlikely]] {
      throw exceptionBuilder().adhocEvalError(runtime::VmString::kTooLongMessage).build();
    }
    return Value::ofString(runtime::VmString::join(*l, *r));
  }
  if (left.isObject() && right.isObject()) {
    HeapKind lk = left.heap()->heapKind();
    HeapKind rk = right.heap()->heapKind();
    if (lk == HeapKind::Duration && rk == HeapKind::Duration) {
      flags_ |= kOtherCase;
      return Value::of(left.as<runtime::VmDuration>()->add(*right.as<runtime::VmDuration>()));
    }
    if (lk == HeapKind::DataSize && rk == HeapKind::DataSize) {
      flags_ |= kOtherCase;
      return Value::of(left.as<runtime::VmDataSize>()->add(*right.as<runtime::VmDataSize>()));
    }
    // Each side is tested on its own, so a List and a Set may be mixed in either order.
    bool lc = lk == HeapKind::List || lk == HeapKind::Set;
    bool rc = rk == HeapKind::List || rk == HeapKind::Set;
    if (lc && rc) {
      flags_ |= kOtherCase;
      return Value::of(left.as<runtime::VmCollection>()->concatenate(*right.as<runtime::VmCollection>()));
    }
    if (lk == HeapKind::Map && rk == HeapKind::Map) {
      flags_ |= kOtherCase;
      return Value::of(left.as<runtime::VmMap>()->concatenate(*right.as<runtime::VmMap>()));
    }
    if (lk == HeapKind::Bytes && rk == HeapKind::Bytes) {
      flags_ |= kOtherCase;
      return Value::of(left.as<runtime::VmBytes>()->concatenate(*right.as<runtime::VmBytes>()));
    }
  }
  // Mixed pairs such as a Duration and a DataSize end here; `fallback` does not return, so no
  // value is needed after it.
  fallback(left, right);
}

}  // namespace vyl::core::ast::expression::binary
