// The shared behaviour of external member nodes: their member's name and the errors they raise.
#include "core/stdlib/external_member_node.h"

#include <typeinfo>

#include "core/ast/expression/primary/receiver_nodes.h"
#include "core/ast/vyl_root_node.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::stdlib {

using runtime::VmClass;
using runtime::VmExceptionBuilder;
using runtime::VmUtils;

// Gives external member nodes a name for their messages and raises their common errors. The name
// comes from the nearest root node above the node in the syntax tree, so it can be found only once
// the node has been placed in a body. The error helpers build on that name and leave by throwing.
std::string ExternalMemberNode::getQualifiedMemberName() const {
  for (const ast::VylNode* n = parent(); n; n = n->parent()) {
    if (auto* root = dynamic_cast<const ast::VylRootNode*>(n)) return root->getName();
  }
  return "<unknown member>";  // a member node always sits in a member body
}

void ExternalMemberNode::unsupported(const Value& receiver) const {
  VmClass* clazz = VmUtils::getClass(receiver);
  std::string className = clazz ? runtime::utf16ToUtf8(clazz->getDisplayName()) : "?";
  throw exceptionBuilder()
      .bug("Node of `" + getQualifiedMemberName() + "` does not handle a receiver of class `" + className + "`.")
      .build();
}

// The types are compared exactly, so a subclass of `GetReceiverNode` does not count. The null test
// must come first, since `typeid` on a dereferenced null pointer throws.
bool ExternalPropertyNode::readsOnlyTheReceiver() const {
  return evaluatesTheReceiverOnly() && receiverNode_ &&
         typeid(*receiverNode_) == typeid(ast::expression::primary::GetReceiverNode);
}

Value ExternalPropertyNode::executeOnReceiver(const Value&) {
  throw exceptionBuilder().bug("`" + getQualifiedMemberName() + "` read without a frame.").build();
}

// The count must be from 1 to 5, because `count - 1` picks the message key.
void ExternalMethodNode::fallbackN(const Value* arguments, int count) const {
  static const char* const kKeys[] = {"methodNotDefined1", "methodNotDefined2", "methodNotDefined3",
                                      "methodNotDefined4", "methodNotDefined5"};
  std::vector<runtime::MessageArgument> args;
  args.emplace_back(getQualifiedMemberName());
  for (int i = 0; i < count; ++i) {
    VmClass* clazz = VmUtils::getClass(arguments[i]);
    args.emplace_back(clazz ? Value::ofHeap(clazz) : Value::null());
  }
  VmExceptionBuilder builder = exceptionBuilder();
  builder.evalError(kKeys[count - 1], std::move(args));
  for (int i = 0; i < count; ++i) {
    // A single argument is labelled without a number; two are labelled "Argument 1" and "Argument
    // 2".
    builder.withProgramValue(count == 1 ? "Argument" : "Argument " + std::to_string(i + 1), arguments[i]);
  }
  throw builder.build();
}

void raiseNotImplemented(const ExternalMemberNode& node) {
  throw node.exceptionBuilder().bug("`" + node.getQualifiedMemberName() + "` is not implemented yet.").build();
}

}  // namespace vyl::core::stdlib
