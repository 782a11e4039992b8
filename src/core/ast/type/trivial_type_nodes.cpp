// `Any`, `nothing`, `NonNull` and type variables.
#include "core/ast/type/trivial_type_nodes.h"

#include "core/ast/node_arena.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_type_alias.h"

namespace vyl::core::ast::type {

namespace {
[[noreturn]] void needsReflection(const VylNode& node) {
  throw node.exceptionBuilder().bug("Type mirrors need the `vyl:reflect` module, which is not built yet.").build();
}
}  // namespace

VmClass* AnyTypeNode::getVmClass() const { return runtime::baseClass(runtime::BaseModule::ClassId::Any); }
TypeNode* AnyTypeNode::deepCopy() const { return makeNode<AnyTypeNode>(getSourceSection()); }

Value NothingTypeNode::executeLazily(VmFrame&, const Value& value) {
  throw VmTypeMismatchException::Nothing(getSourceSection(), value);
}
Value NothingTypeNode::getMirror() const { needsReflection(*this); }
TypeNode* NothingTypeNode::deepCopy() const { return makeNode<NothingTypeNode>(getSourceSection()); }

Value NonNullTypeAliasTypeNode::executeLazily(VmFrame&, const Value& value) {
  if (value.isNull()) [[unlikely]] constraintException(value, typeAlias_->getConstraintSection());
  return value;
}
Value NonNullTypeAliasTypeNode::getMirror() const { needsReflection(*this); }
TypeNode* NonNullTypeAliasTypeNode::deepCopy() const { return makeNode<NonNullTypeAliasTypeNode>(typeAlias_); }

Value TypeVariableNode::getMirror() const { needsReflection(*this); }
TypeNode* TypeVariableNode::deepCopy() const { return makeNode<TypeVariableNode>(getSourceSection(), typeParameter_); }

}  // namespace vyl::core::ast::type
