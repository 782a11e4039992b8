// Property members: a constant value, or the body root node that the property's kind needs.
#include "core/ast/member/member_body_nodes.h"
#include "core/ast/member/object_member.h"
#include "core/ast/member/typed_property_nodes.h"
#include "core/ast/node_arena.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_utils_build.h"

namespace vyl::core::runtime {

using ast::member::ObjectMember;
using ast::member::VmModifier;

namespace {

// A body known while the tree is built becomes the member's constant value.
const ast::ConstantNode* asConstant(ast::ExpressionNode* body) { return dynamic_cast<const ast::ConstantNode*>(body); }

}  // namespace

// The member is created before its body node because each node constructor takes it as an
// argument. It then receives either a constant value or a member node, not both.
Ref<ObjectMember> createObjectProperty(SourceSection section, SourceSection headerSection, const Identifier* name,
                                       std::string qualifiedName, const FrameDescriptor& descriptor, int32_t modifiers,
                                       ast::ExpressionNode* body, ast::member::PropertyTypeNode* propertyTypeNode) {
  Ref<ObjectMember> m = ObjectMember::create(std::move(section), std::move(headerSection), modifiers, name,
                                             std::move(qualifiedName));
  bool isLocal = VmModifier::isLocal(modifiers);
  // A typed local such as `local x: Int = 5` skips this shortcut, so its type node goes into the
  // body node. `local x = 5` and a non-local `x = 5` store the value directly. A null body casts
  // to null and also falls through.
  if (const ast::ConstantNode* constant = asConstant(body); constant && (!isLocal || !propertyTypeNode)) {
    m->initConstantValue(constant->getValue());
    return m;
  }
  ast::member::MemberNode* node;
  // The type annotation is tested before locality, so a typed local gets a `TypedPropertyNode`,
  // and the `isLocal` branch only sees locals without a type.
  if (propertyTypeNode) {
    node = ast::makeNode<ast::member::TypedPropertyNode>(descriptor, m, body, propertyTypeNode);
  } else if (isLocal) {
    node = ast::makeNode<ast::member::UntypedObjectMemberNode>(descriptor, m, body);
  } else {
    node = ast::makeNode<ast::member::TypeCheckedPropertyNode>(descriptor, m, body);
  }
  m->initMemberNode(node);
  return m;
}

// The type arrives unresolved and is handed to the node as it is; nothing is resolved while the
// member is built.
Ref<ObjectMember> createLocalObjectProperty(SourceSection section, SourceSection headerSection, const Identifier* name,
                                            std::string qualifiedName, const FrameDescriptor& descriptor,
                                            int32_t modifiers, ast::ExpressionNode* body,
                                            ast::type::UnresolvedTypeNode* unresolvedTypeNode) {
  Ref<ObjectMember> m = ObjectMember::create(std::move(section), std::move(headerSection), modifiers, name,
                                             std::move(qualifiedName));
  bool isLocal = VmModifier::isLocal(modifiers);
  // An annotation rules out the constant only when the local modifier is set; a non-local constant
  // is stored even with one.
  if (const ast::ConstantNode* constant = asConstant(body); constant && (!isLocal || !unresolvedTypeNode)) {
    m->initConstantValue(constant->getValue());
    return m;
  }
  // Only the annotation picks the node here, not locality. The cast gives both branches the common
  // type `MemberNode*`, since pointers to two different node classes have none of their own.
  ast::member::MemberNode* node =
      unresolvedTypeNode
          ? static_cast<ast::member::MemberNode*>(
                ast::makeNode<ast::member::LocalTypedPropertyNode>(descriptor, m, body, unresolvedTypeNode))
          : ast::makeNode<ast::member::UntypedObjectMemberNode>(descriptor, m, body);
  m->initMemberNode(node);
  return m;
}

}  // namespace vyl::core::runtime
