// The root-node boundary between host failures and evaluation errors.
#include "core/ast/vyl_root_node.h"

#include <new>

#include "core/ast/type/type_node.h"

namespace vyl::core::ast {

Value VylRootNode::execute(VmFrame& frame) {
  try {
    return executeImpl(frame);
  } catch (...) {
    leaveAsRoot();
  }
}

void VylRootNode::leaveAsRoot() {
  try {
    throw;
  } catch (const type::VmTypeMismatchException& mismatch) {
    // A failed type check becomes the error that reports it, once, at the innermost root.
    runtime::VmException e = mismatch.toVmException();
    e.leaveRoot(this);
    throw e;
  } catch (runtime::VmException& e) {
    // An evaluation error (stack overflow included) passes unchanged; the frame is recorded.
    e.leaveRoot(this);
    throw;
  } catch (const std::bad_alloc&) {
    throw;  // running out of memory is not an evaluation error
  } catch (const UnexpectedResultException&) {
    // A typed evaluation's signal must be caught by the parent that asked for it.
    runtime::VmException bug = exceptionBuilder().bug("Unexpected typed result escaped its node.").build();
    bug.leaveRoot(this);
    throw bug;
  } catch (const std::exception& e) {
    std::string message = e.what();
    runtime::VmException bug = exceptionBuilder()
                                   .bug(message.empty() ? "None (cause has no message)" : message)
                                   .withCause(std::current_exception(), message)
                                   .build();
    bug.leaveRoot(this);
    throw bug;
  }
}

}  // namespace vyl::core::ast
