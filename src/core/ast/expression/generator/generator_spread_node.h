// `GeneratorSpreadNode`: `...expr` and `...?expr` in an object body.
#pragma once

#include "core/ast/expression/generator/generator_member_node.h"

namespace vyl::core::runtime {
class VmObject;
}

namespace vyl::core::ast::expression::generator {

// Adds the members of the spread value to the body: a dynamic object's, listing's or mapping's
// visible members (elements renumbered after the body's), one element per item of a List, Set,
// IntSeq or Bytes, one entry per entry of a Map. The parent decides which kinds of member the
// body accepts; a refused kind fails at the spread, and so does a key the body already holds.
// `...?` adds nothing for null.
class GeneratorSpreadNode final : public GeneratorMemberNode {
 public:
  GeneratorSpreadNode(SourceSection section, ExpressionNode* iterableNode, bool nullable);
  void execute(VmFrame& frame, const Value& parent, ObjectData& data) override;
  // A key already present, reported at the spread with the key that clashes.
  runtime::VmException duplicateDefinition(const MemberKey& key, const ObjectMember& member,
                                           const ObjectData& data) const override;
  VYL_NODE_CHILDREN(iterableNode_)

 private:
  enum class Target : uint8_t { Dynamic, Listing, Mapping, Typed };

  void spreadObject(VmFrame& frame, Target target, VmClass* targetClass, ObjectData& data, runtime::VmObject* value);
  // Elements from the itemCount items of a List, Set, IntSeq or Bytes; refused by mapping and
  // typed targets.
  template <class EachItem>
  void spreadItems(VmFrame& frame, VmClass* targetClass, ObjectData& data, const Value& value,
                   unsigned __int128 itemCount, EachItem&& eachItem);
  void spreadMap(VmFrame& frame, VmClass* targetClass, ObjectData& data, const Value& value);

  [[noreturn]] void cannotHaveMember(VmClass* targetClass, const ObjectMember& member, const ObjectData& data) const;
  [[noreturn]] void cannotSpread(const Value& value, VmClass* targetClass, const char* hint) const;
  [[noreturn]] void cannotIterate(const Value& value) const;

  ExpressionNode* iterableNode_;
  bool nullable_;
};

}  // namespace vyl::core::ast::expression::generator
