// Forwarding and reporting of wrapped evaluations.
#include "core/ast/expression_node_wrapper.h"

#include "core/ast/node_arena.h"

namespace vyl::core::ast {

// Places a wrapper around a node so that a probe sees each evaluation. `instrument` swaps the
// wrapper into the tree, and each execute method runs the delegate's method of the same type
// through `forward`. That reports entry, then the result boxed as a `Value` or the exception, and
// gives the caller the unboxed result or the same exception.
ExpressionNode* ExpressionNode::createWrapper(InstrumentationProbe* probe) {
  return makeNode<ExpressionNodeWrapper>(this, probe);
}

ExpressionNode* ExpressionNodeWrapper::instrument(ExpressionNode* node, InstrumentationProbe* probe) {
  if (!node->isInstrumentable()) return node;
  ExpressionNode* wrapper = node->createWrapper(probe);
  // The node must be replaced while it still hangs under its old parent; only then does the
  // wrapper adopt it, which its constructor leaves undone.
  node->replace(wrapper);
  wrapper->adopt(node);
  return wrapper;
}

template <class T, class Eval, class Box>
T ExpressionNodeWrapper::forward(VmFrame& frame, Eval eval, Box box) {
  bool reported = false;
  try {
    probe_->onEnter(frame);
    T result = eval();
    // Set before the call, so that if `onReturnValue` itself throws, the handlers below know it
    // was already called for this evaluation.
    reported = true;
    probe_->onReturnValue(frame, box(result));
    return result;
  } catch (const UnexpectedResultException& signal) {
    // A typed evaluation met another type: report the carried value, then pass the signal on
    // so that the parent re-specialises exactly as without the wrapper.
    if (!reported) probe_->onReturnValue(frame, signal.result);
    probe_->onReturnExceptional(frame, std::current_exception(), true);
    throw;
  } catch (...) {
    probe_->onReturnExceptional(frame, std::current_exception(), reported);
    throw;
  }
}

Value ExpressionNodeWrapper::executeGeneric(VmFrame& frame) {
  return forward<Value>(frame, [&] { return delegate_->executeGeneric(frame); }, [](const Value& v) { return v; });
}

int64_t ExpressionNodeWrapper::executeInt(VmFrame& frame) {
  return forward<int64_t>(frame, [&] { return delegate_->executeInt(frame); },
                          [](int64_t v) { return Value::ofInt(v); });
}

double ExpressionNodeWrapper::executeFloat(VmFrame& frame) {
  return forward<double>(frame, [&] { return delegate_->executeFloat(frame); },
                         [](double v) { return Value::ofFloat(v); });
}

bool ExpressionNodeWrapper::executeBoolean(VmFrame& frame) {
  return forward<bool>(frame, [&] { return delegate_->executeBoolean(frame); },
                       [](bool v) { return Value::ofBoolean(v); });
}

}  // namespace vyl::core::ast
