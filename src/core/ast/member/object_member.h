// `member.ObjectMember`: a property, element, entry or method definition of an object.
#pragma once

#include "core/ast/member/member.h"
#include "core/ast/member/member_node.h"
#include "core/runtime/value.h"

namespace vyl::core::ast::member {

// Either it holds a constant value (read without evaluation) or its body root node computes
// the value. Both are set once by the creator, before the member is put into any object.
class ObjectMember final : public Member {
 public:
  static runtime::Ref<ObjectMember> create(SourceSection sourceSection, SourceSection headerSection,
                                           int32_t modifiers, const Identifier* name, std::string qualifiedName) {
    return runtime::Ref<ObjectMember>(new ObjectMember(std::move(sourceSection), std::move(headerSection), modifiers,
                                                       name, std::move(qualifiedName)));
  }

  // The value when the member needs no evaluation; absent otherwise.
  const Value& getConstantValue() const { return constantValue_; }
  bool hasConstantValue() const { return constantValue_.isPresent(); }
  void initConstantValue(Value value) { constantValue_ = std::move(value); }

  MemberNode* memberNode() const { return memberNode_; }
  void initMemberNode(MemberNode* node) { memberNode_ = node; }
  // The root node that computes the value; only asked of members without a constant value.
  VylRootNode* getCallTarget() const { return memberNode_; }

  // The source section of the member's value: its body's section, or, for a constant member,
  // the declaration's text after the header without the leading "=", blanks and (for an
  // entry) "]"; the unavailable section when nothing is left.
  SourceSection getBodySection() const;

  // The default value of a `local` typed object property (absent when its type gives none);
  // the shared empty `Dynamic` for any other member.
  Value getLocalPropertyDefaultValue(VmFrame& frame) const;

  // The name's text (none for elements and entries).
  std::optional<std::string> getCallSignature() const override {
    if (!getName()) return std::nullopt;
    return getName()->toString();
  }

 private:
  using Member::Member;

  Value constantValue_;
  MemberNode* memberNode_ = nullptr;  // lives in the context's node arena
};

}  // namespace vyl::core::ast::member
