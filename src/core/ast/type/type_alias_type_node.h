// `TypeAliasTypeNode`: one use of a type alias, with its own copy of the alias body.
#pragma once

#include <string>
#include <vector>

#include "core/ast/node_arena.h"
#include "core/ast/type/trivial_type_nodes.h"
#include "core/ast/type/type_node.h"
#include "core/runtime/vm_type_alias.h"
#include "core/ast/vyl_root_node.h"
#include "core/runtime/heap_object.h"

namespace vyl::core::ast::type {

// The use's copy of the alias body has the use's type arguments in place of the alias's type
// parameters (the unknown type where the use gives none). Checks run the copy with the
// frame's receiver and owner switched to those of the module that declares the alias, so
// names in the body (in its constraints, say) mean what they mean there; the caller's are
// back on every exit.
class TypeAliasTypeNode final : public TypeNode {
 public:
  // Raises `cyclicTypeAlias` when the alias's body is still being resolved (the use is part
  // of it), and `wrongTypeArgumentCount` when type arguments are given but not as many as
  // the alias has parameters; both at `section`.
  static TypeAliasTypeNode* create(SourceSection section, runtime::Ref<VmTypeAlias> typeAlias,
                                   std::vector<TypeNode*> typeArgumentNodes);

  Value executeLazily(VmFrame& frame, const Value& value) override;
  Value executeEagerly(VmFrame& frame, const Value& value) override;
  void executeAndSet(VmFrame& frame, const Value& value) override;
  // The base module's `Char` passes a string of one code point at a glance: its constraint
  // (`length == 1`) holds for it and does nothing else, and every character a text is cut into
  // (`chars`) is checked against it. The check itself takes the same short way.
  QuickAnswer quickCheck(const Value& value) const override {
    return passesAsChar(value) ? QuickAnswer::Pass : aliased()->quickCheck(value);
  }
  FrameSlotKind getFrameSlotKind() const override { return aliased()->getFrameSlotKind(); }
  // Binds the body to `slot`, and the use's `writeSlot` names it too.
  TypeNode* initWriteSlotNode(int32_t slot) override;
  // For the base module's `Mixin`, a new identity function each time; otherwise the body's.
  Value createDefaultValue(VmFrame& frame, const SourceSection& headerSection,
                           const std::string& qualifiedName) override;
  // Never, whatever the alias stands for.
  bool isNoopTypeCheck() const override { return false; }
  bool isParametric() const override { return !typeArgumentNodes_.empty(); }
  // Looks through the alias: at another use's body, or at `other` itself.
  bool doIsEquivalentTo(const TypeNode* other) const override;
  bool acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const override {
    return consumer.accept(this) && aliased()->acceptTypeNode(visitTypeArguments, consumer);
  }
  VmClass* getVmClass() const override { return aliased()->getVmClass(); }
  VmTypeAlias* getVmTypeAlias() const override { return typeAlias_.get(); }
  Value getMirror() const override;
  VTypePtr exportAs(TypeLink link) const override;
  Value getTypeArgumentMirrors() const override;
  std::vector<const TypeNode*> useSiteTypeArguments() const override;
  TypeNode* deepCopy() const override;

  TypeNode* aliasedTypeNode() const { return aliased(); }
  bool isUseOfBaseChar() const { return isBaseChar(); }
  // Whether the use's copy of the alias body has been made (a copy of a use makes its own on
  // first need).
  bool hasAliasedTypeNode() const { return aliasedTypeNode_ != nullptr; }
  const std::vector<TypeNode*>& typeArgumentNodes() const { return typeArgumentNodes_; }
  // Whether this is a use of the base module's `Mixin` whose default checks its argument against
  // a constrained type or a `module` type of an open module: the check reads the frame the
  // default is made in, so each default is made anew (computed once).
  bool mixinDefaultReadsFrame() const;
  // The copy of the body is made first: walks of the tree see what the checks run.
  void forEachChild(const ChildFn& f) const override { f(aliased()); }
  bool replaceChild(VylNode* child, VylNode* replacement) override {
    if (!aliasedTypeNode_ || aliasedTypeNode_ != child) return false;
    aliasedTypeNode_ = static_cast<TypeNode*>(replacement);
    return true;
  }

 protected:
  // A body not yet copied gets the substituted arguments when it is (see `aliased`).
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override {
    for (TypeNode*& n : typeArgumentNodes_) f(n);
    if (aliasedTypeNode_) f(aliasedTypeNode_);
  }

 private:
  TypeAliasTypeNode(SourceSection section, runtime::Ref<VmTypeAlias> typeAlias,
                    std::vector<TypeNode*> typeArgumentNodes, TypeNode* aliasedTypeNode);
  friend class ast::NodeArena;

  template <class Check>
  Value inAliasContext(VmFrame& frame, Check check);

  // The use's copy of the alias body. A copy of a use (the body of an alias that names another
  // alias is copied into every use of it) leaves it to be made from the alias on first need,
  // as its instantiation with the copied arguments: copying it along would make each alias of
  // a chain copy the whole chain below it.
  TypeNode* aliased() const {
    if (!aliasedTypeNode_) [[unlikely]] instantiateBody();
    return aliasedTypeNode_;
  }
  void instantiateBody() const;
  // Whether this is a use of the base module's `Char` (found on first need).
  bool isBaseChar() const {
    if (isBaseChar_ < 0) [[unlikely]] isBaseChar_ = findIsBaseChar() ? 1 : 0;
    return isBaseChar_ != 0;
  }
  bool findIsBaseChar() const;
  static bool isOneCodePoint(const Value& string);
  bool passesAsChar(const Value& value) const { return value.isString() && isBaseChar() && isOneCodePoint(value); }

  runtime::Ref<VmTypeAlias> typeAlias_;
  std::vector<TypeNode*> typeArgumentNodes_;
  mutable TypeNode* aliasedTypeNode_;  // null until made, for a copy of a use
  mutable int8_t mixinDefaultReadsFrame_ = -1;  // unknown yet
  mutable int8_t isBaseChar_ = -1;              // unknown yet
};

// Marks the nodes of `alias`'s resolved body that run code in a check (constraints, `module`
// types) as written there, unless they were written in another alias's body: they then run
// with the receiver and owner of the module that declares the alias (`DeclaringModuleScope`),
// while the type arguments that a use of the alias puts into its copy of the body run with
// the caller's, since their names were written at the use.
void markDeclaredIn(VylNode* node, const VmTypeAlias* alias);

// The uses of type aliases with type arguments that a node lies in, outermost first. A check
// that runs after the checks of those uses have ended (an element read through a checked
// view, the argument of a `Mixin` default) makes their arguments current again with `run`, so
// that the alias's constraints see them.
class AliasUsesAround {
 public:
  // Collects the uses among the ancestors of `node`.
  void find(const VylNode* node) {
    for (const VylNode* n = node ? node->parent() : nullptr; n; n = n->parent()) {
      auto* use = dynamic_cast<const TypeAliasTypeNode*>(n);
      if (use && !use->typeArgumentNodes().empty()) uses_.insert(uses_.begin(), use);
    }
  }
  bool empty() const { return uses_.empty(); }
  template <class Check>
  Value run(Check check) const {
    return run(0, check);
  }

 private:
  template <class Check>
  Value run(size_t i, Check& check) const {
    if (i == uses_.size()) return check();
    const TypeAliasTypeNode* use = uses_[i];
    AliasTypeArguments::Scope scope(use->getVmTypeAlias()->getTypeParameters(), use->typeArgumentNodes());
    return run(i + 1, check);
  }

  std::vector<const TypeAliasTypeNode*> uses_;
};

// The body of the identity function that a `Mixin` property defaults to: returns its one
// argument, checked against the `Mixin` use's type argument when it gave one.
class IdentityMixinNode final : public VylRootNode {
 public:
  IdentityMixinNode(SourceSection section, std::string qualifiedName, TypeNode* argumentTypeNode)
      : VylRootNode(std::move(section)), qualifiedName_(std::move(qualifiedName)), argumentTypeNode_(argumentTypeNode) {}
  std::string getName() const override { return qualifiedName_; }
  Value executeImpl(VmFrame& frame) override;
  // Checks arguments in `frame`, with the receiver and owner it has now: the argument type's
  // constraints read that frame's variables and receiver.
  void checkIn(VmFrame& frame);

 private:
  std::string qualifiedName_;
  TypeNode* argumentTypeNode_;  // the use's type argument, a child of the use; or null
  Value check(VmFrame& frame, const Value& value);

  runtime::Ref<VmFrame> checkFrame_;  // null: arguments are checked in the call's own frame
  Value checkReceiver_;
  Value checkOwner_;
  AliasUsesAround aliasUses_;  // found on the first call
  bool aliasUsesFound_ = false;
};

}  // namespace vyl::core::ast::type
