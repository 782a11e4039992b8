// The types that check nothing or almost nothing: `Any`, `nothing`, `NonNull` and type variables
// (`unknown` is `UnknownTypeNode`, in type_node.h).
#pragma once

#include <memory>
#include <vector>

#include "core/ast/type/type_node.h"
#include "core/runtime/vm_type_alias.h"
#include "core/type_parameter.h"

namespace vyl::core::ast::type {

// The base module's class `Any`: every value passes, null included.
class AnyTypeNode final : public WriteFrameSlotTypeNode {
 public:
  using WriteFrameSlotTypeNode::WriteFrameSlotTypeNode;
  Value execute(VmFrame&, const Value& value) override { return value; }
  Value executeLazily(VmFrame&, const Value& value) override { return value; }
  void executeAndSet(VmFrame& frame, const Value& value) override {
    writeSlotValue(frame, value);
  }
  QuickAnswer quickCheck(const Value&) const override { return QuickAnswer::Pass; }
  bool isNoopTypeCheck() const override { return true; }
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override {
    return dynamic_cast<const AnyTypeNode*>(other) != nullptr;
  }
  TypeNode* deepCopy() const override;
};

// The type `nothing`: no value passes, and nothing is written to a slot.
class NothingTypeNode final : public TypeNode {
 public:
  using TypeNode::TypeNode;
  Value execute(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value&) const override { return QuickAnswer::Fail; }
  void executeAndSet(VmFrame& frame, const Value& value) override { executeLazily(frame, value); }
  TypeNode* initWriteSlotNode(int32_t) override { return this; }
  Value getMirror() const override;
  VTypePtr exportAs(TypeLink link) const override;
  bool doIsEquivalentTo(const TypeNode* other) const override {
    return dynamic_cast<const NothingTypeNode*>(other) != nullptr;
  }
  TypeNode* deepCopy() const override;
};

// The base module's alias `NonNull` (`Any(!(this is Null))`): every value but null passes;
// null is reported as a violation of the alias's constraint, which is never evaluated. The
// node's own section is the annotation's, which names the type but locates no error.
class NonNullTypeAliasTypeNode final : public WriteFrameSlotTypeNode {
 public:
  explicit NonNullTypeAliasTypeNode(runtime::Ref<VmTypeAlias> typeAlias,
                                    SourceSection section = SourceSection::unavailable())
      : WriteFrameSlotTypeNode(std::move(section)), typeAlias_(std::move(typeAlias)) {}
  Value execute(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override {
    return value.isNull() ? QuickAnswer::Fail : QuickAnswer::Pass;
  }
  VmTypeAlias* getVmTypeAlias() const override { return typeAlias_.get(); }
  Value getMirror() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override {
    return dynamic_cast<const NonNullTypeAliasTypeNode*>(other) != nullptr;
  }
  TypeNode* deepCopy() const override;

 private:
  runtime::Ref<VmTypeAlias> typeAlias_;
};

// The type arguments of the type-alias uses whose checks are running, innermost first. A type
// alias's uses put their type arguments in place of the type variables of the alias's type;
// the variables inside its constraint expressions, which every use shares, stand for the
// arguments of the use being checked through this record.
class AliasTypeArguments {
 public:
  // Makes the arguments of one use current for the scope's lifetime.
  class Scope;

  // What a variable stands for in the innermost running use that declares it: the argument
  // (null when no running use does: a variable of a class or method, or an alias used without
  // arguments), and the receiver and owner of the frame the use's check began in (null when
  // not known), which the argument's own code reads, since it was written at the use.
  struct Binding {
    TypeNode* argument = nullptr;
    const Value* receiver = nullptr;
    const Value* owner = nullptr;
  };
  static Binding find(const TypeParameter* parameter) {
    for (const Use* u = current_; u; u = u->outer) {
      for (size_t i = 0; i < u->parameters->size(); ++i) {
        if ((*u->parameters)[i].get() != parameter) continue;
        if (i >= u->arguments->size()) return {};
        return {(*u->arguments)[i], u->hasCaller ? &u->receiver : nullptr, u->hasCaller ? &u->owner : nullptr};
      }
    }
    return {};
  }
  static bool anyRunning() { return current_ != nullptr; }

 private:
  struct Use {
    const std::vector<std::shared_ptr<TypeParameter>>* parameters;
    const std::vector<TypeNode*>* arguments;
    const Use* outer;
    bool hasCaller;
    Value receiver, owner;
  };
  static constinit thread_local const Use* current_;
};

class AliasTypeArguments::Scope {
 public:
  // `caller`: the frame the use's check runs in, or null when its receiver and owner are not
  // the use's (a check made later, when a value is read).
  Scope(const std::vector<std::shared_ptr<TypeParameter>>& parameters, const std::vector<TypeNode*>& arguments,
        const VmFrame* caller = nullptr)
      : use_{&parameters, &arguments, current_, caller && caller->argumentCount() >= 2,
             caller && caller->argumentCount() >= 2 ? caller->receiver() : Value(),
             caller && caller->argumentCount() >= 2 ? caller->owner() : Value()} {
    current_ = &use_;
  }
  ~Scope() { current_ = use_.outer; }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  Use use_;
};

// A use of a type parameter of the enclosing class, method or type alias: every value passes,
// except that a variable of a type alias inside its constraints checks as the argument of the
// use being checked.
class TypeVariableNode final : public WriteFrameSlotTypeNode {
 public:
  TypeVariableNode(SourceSection section, std::shared_ptr<TypeParameter> typeParameter)
      : WriteFrameSlotTypeNode(std::move(section)), typeParameter_(std::move(typeParameter)) {}
  Value execute(VmFrame& frame, const Value& value) override {
    if (AliasTypeArguments::anyRunning()) [[unlikely]] return checkBound(frame, value, Entry::Execute);
    return value;
  }
  Value executeLazily(VmFrame& frame, const Value& value) override {
    if (AliasTypeArguments::anyRunning()) [[unlikely]] return checkBound(frame, value, Entry::Lazily);
    return value;
  }
  Value executeEagerly(VmFrame& frame, const Value& value) override {
    if (AliasTypeArguments::anyRunning()) [[unlikely]] return checkBound(frame, value, Entry::Eagerly);
    return value;
  }
  QuickAnswer quickCheck(const Value& value) const override {
    if (TypeNode* argument = boundArgument()) [[unlikely]] return argument->quickCheck(value);
    return QuickAnswer::Pass;
  }
  bool isNoopTypeCheck() const override {
    TypeNode* argument = boundArgument();
    return !argument || argument->isNoopTypeCheck();
  }
  // The default of the argument this variable stands for (`new T {}` in a constraint of an
  // alias), else none.
  Value createDefaultValue(VmFrame& frame, const SourceSection& headerSection,
                           const std::string& qualifiedName) override;
  const std::shared_ptr<TypeParameter>& typeParameter() const { return typeParameter_; }
  // The argument this variable stands for in the running use of its alias, or null.
  TypeNode* boundArgument() const {
    return AliasTypeArguments::anyRunning() ? AliasTypeArguments::find(typeParameter_.get()).argument : nullptr;
  }
  Value getMirror() const override;
  VTypePtr exportAs(TypeLink link) const override;
  // Whatever the type parameters: a variable stands for any type.
  bool doIsEquivalentTo(const TypeNode* other) const override {
    return dynamic_cast<const TypeVariableNode*>(other) != nullptr;
  }
  TypeNode* deepCopy() const override;

 private:
  enum class Entry : uint8_t { Execute, Lazily, Eagerly };
  // The check of the argument this variable stands for, if any, with the receiver and owner of
  // the use's caller.
  Value checkBound(VmFrame& frame, const Value& value, Entry entry);

  std::shared_ptr<TypeParameter> typeParameter_;
};

// Whether the type tree under `typeNode` holds a type variable: inside a type alias's
// constraints it stands for the argument of each use being checked, so what it accepted (or
// gave as default) for one use does not hold for the next.
bool containsTypeVariable(const VylNode* typeNode);

}  // namespace vyl::core::ast::type
