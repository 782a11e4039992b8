// Nullable types, string-literal types, unions of string literals and general unions.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/ast/node_arena.h"
#include "core/ast/type/type_node.h"

namespace vyl::core::ast::type {

// `T?`: any null passes unchanged (also one carrying a default); anything else goes to `T`.
class NullableTypeNode final : public WriteFrameSlotTypeNode {
 public:
  NullableTypeNode(SourceSection section, TypeNode* elementTypeNode)
      : WriteFrameSlotTypeNode(std::move(section)), elementTypeNode_(adopt(elementTypeNode)) {}
  Value executeLazily(VmFrame& frame, const Value& value) override;
  Value executeEagerly(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  // The inner type's default as a null that carries it; the plain null without one.
  Value createDefaultValue(VmFrame& frame, const SourceSection& headerSection,
                           const std::string& qualifiedName) override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  bool acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const override;
  Value getMirror() const override;
  VTypePtr exportAs(TypeLink link) const override;
  TypeNode* deepCopy() const override;
  TypeNode* elementTypeNode() const { return elementTypeNode_; }
  VYL_NODE_CHILDREN(elementTypeNode_)

 protected:
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override { f(elementTypeNode_); }

 private:
  TypeNode* elementTypeNode_;
};

// `"text"`: a string of exactly these characters.
class StringLiteralTypeNode final : public ObjectSlotTypeNode {
 public:
  StringLiteralTypeNode(SourceSection section, std::u16string literal)
      : ObjectSlotTypeNode(std::move(section)), literal_(std::move(literal)) {}
  Value execute(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  Value createDefaultValue(VmFrame&, const SourceSection&, const std::string&) override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  Value getMirror() const override;
  VTypePtr exportAs(TypeLink link) const override;
  TypeNode* deepCopy() const override;
  const std::u16string& literal() const { return literal_; }

 private:
  std::u16string literal_;
};

// `"a" | "b" | ...`: a string equal to one of the literals. The literals are kept once each,
// in source order; the default is the literal of the member marked `*`, counted as written
// (a repeated literal counts twice).
class UnionOfStringLiteralsTypeNode final : public ObjectSlotTypeNode {
 public:
  // `literalsAsWritten` are the members in source order, repeats included; `defaultIndex`
  // indexes them (-1: no member is marked).
  UnionOfStringLiteralsTypeNode(SourceSection section, int32_t defaultIndex,
                                const std::vector<std::u16string>& literalsAsWritten);
  Value execute(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override {
    return contains(value) ? QuickAnswer::Pass : QuickAnswer::Fail;
  }
  Value createDefaultValue(VmFrame&, const SourceSection&, const std::string&) override;
  // Order does not matter.
  bool doIsEquivalentTo(const TypeNode* other) const override;
  Value getMirror() const override;
  VTypePtr exportAs(TypeLink link) const override;
  TypeNode* deepCopy() const override;

  bool contains(const Value& value) const;
  bool containsText(std::u16string_view text) const;
  // One `StringLiteralType` mirror per literal, in the set's order.
  Value getElementTypeMirrors() const;
  const std::vector<std::u16string>& stringLiterals() const { return literals_->list; }
  // The marked member's literal, or null.
  const std::u16string* unionDefault() const { return hasDefault_ ? &unionDefault_ : nullptr; }

 private:
  // The literals and their lookup, shared by the copies of a node (each use of an alias checks
  // with a copy of its body): a copy costs nothing in the literals' number, and two copies are
  // seen to be equivalent at once. A long enum of literals is looked up by hash, a short one is
  // scanned; `index` holds views of `list`, whose texts stay in place.
  struct Literals {
    explicit Literals(std::vector<std::u16string> literals);
    std::vector<std::u16string> list;
    std::unordered_set<std::u16string_view> index;  // empty for a short union
  };
  UnionOfStringLiteralsTypeNode(SourceSection section, std::shared_ptr<const Literals> literals, bool hasDefault,
                                std::u16string unionDefault)
      : ObjectSlotTypeNode(std::move(section)),
        literals_(std::move(literals)),
        hasDefault_(hasDefault),
        unionDefault_(std::move(unionDefault)) {}
  friend class ast::NodeArena;

  std::shared_ptr<const Literals> literals_;
  bool hasDefault_ = false;
  std::u16string unionDefault_;
};

// `A | B | ...`: the first member in source order that accepts the value wins, and its result
// is the union's (a member may hand back a wrapped listing). A lazy check tries every member
// eagerly when two members are parametric types of one class, which a shallow check could not
// tell apart. When every member fails, the union raises one mismatch holding all failures.
class UnionTypeNode final : public WriteFrameSlotTypeNode {
 public:
  UnionTypeNode(SourceSection section, int32_t defaultIndex, std::vector<TypeNode*> elementTypeNodes);
  Value executeLazily(VmFrame& frame, const Value& value) override;
  Value executeEagerly(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  // The marked member's default; none without a marked member.
  Value createDefaultValue(VmFrame& frame, const SourceSection& headerSection,
                           const std::string& qualifiedName) override;
  bool isNoopTypeCheck() const override;
  // Same members in the same order.
  bool doIsEquivalentTo(const TypeNode* other) const override;
  bool acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const override;
  Value getMirror() const override;
  VTypePtr exportAs(TypeLink link) const override;
  TypeNode* deepCopy() const override;

  // Whether two members (also inside nullable members and nested unions) are parametric
  // types of the same class.
  bool shouldEagerCheck() const;
  const std::vector<TypeNode*>& elementTypeNodes() const { return elementTypeNodes_; }
  int32_t defaultIndex() const { return defaultIndex_; }
  VYL_NODE_CHILDREN(elementTypeNodes_)

 protected:
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override {
    for (TypeNode*& n : elementTypeNodes_) f(n);
  }

 private:
  Value check(VmFrame& frame, const Value& value, bool eager);

  // For a union of many members whose answer is the value's class alone (a final class, `Int`,
  // `String`, `Boolean`, `Float`, `Number`): the first such member for each class, and the
  // other members in order. A check then tries only the other members before the first that
  // accepts the value's class, which is all that trying every member in order reaches: each
  // member skipped would have failed at a glance. Those members are never replaced (only
  // type variables are), so the index made at construction stays right.
  struct ClassIndex {
    static constexpr uint32_t kNone = UINT32_MAX;
    std::unordered_map<const void*, uint32_t> firstByClass;
    std::vector<uint32_t> others;
    uint32_t firstFor(const Value& value) const;
  };
  void buildClassIndex();

  int32_t defaultIndex_;
  std::vector<TypeNode*> elementTypeNodes_;
  std::unique_ptr<const ClassIndex> classIndex_;
  mutable int8_t shouldEagerCheck_ = -1;  // computed on the first lazy check
};

}  // namespace vyl::core::ast::type
