// The base module's own external members: constructors of values and the Float constants.
#include "core/stdlib/base/base_nodes.h"

#include <bit>

#include "core/runtime/vm_int_seq.h"
#include "core/runtime/vm_null.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::stdlib::base {

using runtime::VmTyped;

namespace {

// Evaluates the base module's constructors and special constants. Each node evaluates its
// operands, checks that the receiver is a typed object, and only then builds its result; a
// mismatch goes to `unsupported` or, where there are arguments, to `fallback` with the operand
// values. `Regex` also keeps state between calls, a small cache of compiled patterns.
constexpr double kNaN = std::bit_cast<double>(uint64_t{0x7FF8000000000000});
constexpr double kInfinity = std::bit_cast<double>(uint64_t{0x7FF0000000000000});

// The one receiver these members have: the base module object.
bool isModule(const Value& receiver) { return receiver.isKind(runtime::HeapKind::Typed); }

}  // namespace

// The generic form boxes the typed one, so the receiver check lives in `executeFloat` alone.
Value BaseNodes::NaN::executeGeneric(VmFrame& frame) { return Value::ofFloat(executeFloat(frame)); }
double BaseNodes::NaN::executeFloat(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  if (!isModule(receiver)) unsupported(receiver);
  return kNaN;
}

Value BaseNodes::Infinity::executeGeneric(VmFrame& frame) { return Value::ofFloat(executeFloat(frame)); }
double BaseNodes::Infinity::executeFloat(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  if (!isModule(receiver)) unsupported(receiver);
  return kInfinity;
}

Value BaseNodes::Undefined::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  if (!isModule(receiver)) unsupported(receiver);
  // With a valid receiver this is the normal outcome: the member has no value to return and always
  // raises.
  throw exceptionBuilder().undefinedValue().build();
}

Value BaseNodes::Regex::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value pattern = arg1Node_->executeGeneric(frame);
  if (!isModule(receiver) || !pattern.isString()) fallback(receiver, pattern);
  runtime::VmString* text = pattern.asString();
  if (!cacheGivenUp_) {
    for (auto it = cache_.rbegin(); it != cache_.rend(); ++it) {
      // The pointer test settles a repeated literal cheaply; equal text held in another string
      // object still matches through `equals`.
      if (it->pattern.get() == text || it->pattern->equals(*text)) return Value::of(it->regex);
    }
  }
  // Compiled before the cache is changed, so a pattern that raises an error here takes no slot and
  // does not count towards giving up.
  auto compiled = runtime::VmUtils::compilePattern(text->view(), arg1Node_);
  Ref<runtime::VmRegex> regex = runtime::VmRegex::create(std::move(compiled), Ref<runtime::VmString>(text));
  if (!cacheGivenUp_) {
    // With patterns a, b and c stored, a new d finds the size at 3, empties the cache and sets the
    // flag. From then on each call compiles its pattern, a included.
    if (cache_.size() < 3) {
      cache_.push_back({Ref<runtime::VmString>(text), regex});
    } else {
      cache_.clear();
      cacheGivenUp_ = true;
    }
  }
  return Value::of(regex);
}

Value BaseNodes::Null::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value defaultValue = arg1Node_->executeGeneric(frame);
  if (!isModule(receiver)) fallback(receiver, defaultValue);
  // The default is evaluated on each call, before the receiver check, and is moved into the null
  // value.
  return runtime::VmNull::withDefault(std::move(defaultValue));
}

namespace {
// Reports an internal error, not a user error, because reaching it means that a call was built in
// a way the nodes do not expect.
[[noreturn]] void neverExecuted(const ExternalMemberNode& node, const char* name) {
  throw node.exceptionBuilder().bug(std::string("Node `BaseNodes.") + name + "` should never be executed.").build();
}
}  // namespace

// The operands are evaluated and the receiver checked first, so a wrong receiver gets the ordinary
// fallback error and only a module receiver ends in the internal one. `#Name` puts the member's
// name into that message.
#define VYL_LITERAL_FUNCTION_NODE(Name)                                  \
  Value BaseNodes::Name::executeGeneric(VmFrame& frame) {                \
    Value receiver = receiverNode_->executeGeneric(frame);               \
    Value argument = arg1Node_->executeGeneric(frame);                   \
    if (!isModule(receiver)) fallback(receiver, argument);               \
    neverExecuted(*this, #Name);                                         \
  }
VYL_LITERAL_FUNCTION_NODE(List)
VYL_LITERAL_FUNCTION_NODE(Set)
VYL_LITERAL_FUNCTION_NODE(Map)
VYL_LITERAL_FUNCTION_NODE(Bytes)
#undef VYL_LITERAL_FUNCTION_NODE

Value BaseNodes::Pair::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value first = arg1Node_->executeGeneric(frame);
  Value second = arg2Node_->executeGeneric(frame);
  if (!isModule(receiver)) fallback(receiver, first, second);
  return Value::of(runtime::VmPair::create(std::move(first), std::move(second)));
}

Value BaseNodes::IntSeq::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  int64_t start, end;
  try {
    start = arg1Node_->executeInt(frame);
  } catch (ast::UnexpectedResultException& e) {
    // The fallback needs all three operands, so the second bound is still evaluated here. The
    // first comes from `e.result`, since evaluating its node again could repeat work.
    Value second = arg2Node_->executeGeneric(frame);
    fallback(receiver, e.result, second);
  }
  try {
    end = arg2Node_->executeInt(frame);
  } catch (ast::UnexpectedResultException& e) {
    fallback(receiver, Value::ofInt(start), e.result);
  }
  // Tested last, so a bound that is not an Int is handled before a wrong receiver is.
  if (!isModule(receiver)) fallback(receiver, Value::ofInt(start), Value::ofInt(end));
  return Value::of(runtime::VmIntSeq::create(start, end, 1));
}

}  // namespace vyl::core::stdlib::base
