// Function-type checks: a function value, of the right parameter count where the type says.
#include "core/ast/type/function_type_nodes.h"

#include "core/ast/node_arena.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_function.h"
#include "core/stdlib/reflect/mirror_factories.h"

namespace vyl::core::ast::type {

using stdlib::reflect::MirrorFactories;

using Id = runtime::BaseModule::ClassId;

namespace {
// The sizes are compared first, so b[i] stays in range. The comparison goes position by position:
// the lists (A, B) and (B, A) differ, and two empty lists match.
bool allEquivalent(const std::vector<TypeNode*>& a, const std::vector<TypeNode*>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!a[i]->isEquivalentTo(b[i])) return false;
  return true;
}

// Copies each node with its whole subtree and keeps the order. The copied type needs children of
// its own, because its constructor adopts the nodes it is given.
std::vector<TypeNode*> copies(const std::vector<TypeNode*>& nodes) {
  std::vector<TypeNode*> result;
  result.reserve(nodes.size());
  for (TypeNode* n : nodes) result.push_back(n->deepCopy());
  return result;
}
}  // namespace

// The other two execution modes forward here, so lazy and eager checks give the same answer. A
// passing value is returned itself, with no view or wrapper around it.
Value FunctionTypeNodeBase::executeLazily(VmFrame&, const Value& value) {
  if (accepts(value)) [[likely]] return value;
  throw typeMismatch(value, expectedClass());
}

VmClass* FunctionClassTypeNode::expectedClass() const { return runtime::baseClass(Id::Function); }

Value FunctionClassTypeNode::getTypeArgumentMirrors() const { return getMirrors({typeArgumentNode_}); }

bool FunctionClassTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  // The cast gives null for any other node class, so `Function<R>` does not match `Function0<R>`
  // here, even with the same R.
  auto* o = dynamic_cast<const FunctionClassTypeNode*>(other);
  return o && typeArgumentNode_->isEquivalentTo(o->typeArgumentNode_);
}

TypeNode* FunctionClassTypeNode::deepCopy() const {
  return makeNode<FunctionClassTypeNode>(getSourceSection(), typeArgumentNode_->deepCopy());
}

VmClass* FunctionNTypeNodeBase::expectedClass() const {
  runtime::BaseModule* base = runtime::BaseModule::current();
  if (!base) throw exceptionBuilder().bug("Function classes need the base module.").build();
  // Resolution refuses types of more than five parameters, so the count has a class.
  return base->getFunctionNClass(parameterCount());
}

// The count must match exactly: a function of one parameter fails a type that asks for zero or for
// two. The null test comes first because a value of another kind has no count to read.
bool FunctionNTypeNodeBase::accepts(const Value& value) const {
  auto* function = value.dyn<runtime::VmFunction>();
  return function && function->getParameterCount() == parameterCount();
}

FunctionNClassTypeNode::FunctionNClassTypeNode(SourceSection section, std::vector<TypeNode*> typeArgumentNodes)
    : FunctionNTypeNodeBase(std::move(section)), typeArgumentNodes_(std::move(typeArgumentNodes)) {
  // Goes over the member, since the parameter was emptied by the move above.
  for (TypeNode* n : typeArgumentNodes_) adopt(n);
}

Value FunctionNClassTypeNode::getTypeArgumentMirrors() const { return getMirrors(typeArgumentNodes_); }

// The result type is the last element of the list, so comparing the lists covers it too.
// `Function1<A, R>` and `(A) -> R` accept the same values, but are different node classes and do
// not match here.
bool FunctionNClassTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const FunctionNClassTypeNode*>(other);
  return o && allEquivalent(typeArgumentNodes_, o->typeArgumentNodes_);
}

TypeNode* FunctionNClassTypeNode::deepCopy() const {
  return makeNode<FunctionNClassTypeNode>(getSourceSection(), copies(typeArgumentNodes_));
}

FunctionTypeNode::FunctionTypeNode(SourceSection section, std::vector<TypeNode*> parameterTypeNodes,
                                   TypeNode* returnTypeNode)
    : FunctionNTypeNodeBase(std::move(section)),
      parameterTypeNodes_(std::move(parameterTypeNodes)),
      returnTypeNode_(adopt(returnTypeNode)) {
  for (TypeNode* n : parameterTypeNodes_) adopt(n);
}

Value FunctionTypeNode::getMirror() const {
  return Value::of(MirrorFactories::functionType(getMirrors(parameterTypeNodes_), returnTypeNode_->getMirror()));
}

bool FunctionTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const FunctionTypeNode*>(other);
  // The parameter list leaves out the result type, which therefore needs its own comparison.
  return o && returnTypeNode_->isEquivalentTo(o->returnTypeNode_) &&
         allEquivalent(parameterTypeNodes_, o->parameterTypeNodes_);
}

TypeNode* FunctionTypeNode::deepCopy() const {
  return makeNode<FunctionTypeNode>(getSourceSection(), copies(parameterTypeNodes_), returnTypeNode_->deepCopy());
}

}  // namespace vyl::core::ast::type
