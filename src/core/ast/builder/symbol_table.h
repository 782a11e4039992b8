// `SymbolTable`: the nested scopes of one build, the names they declare, and how an unqualified
// name or call resolves through them (`VariableResolution`, `MethodResolution`).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/runtime/identifier.h"
#include "core/runtime/vm_utils_build.h"
#include "core/type_parameter.h"

namespace vyl::core::runtime {
class ModuleInfo;
}

namespace vyl::core::ast {
class ExpressionNode;
}

namespace vyl::core::ast::builder {

using runtime::FrameDescriptorBuilder;
using runtime::FrameSlotVariable;
using runtime::Identifier;

// Which references made inside a scope must reach `const` members.
enum class ConstLevel : uint8_t { NONE, MODULE, ALL };

// Where an unqualified name was found.
struct VariableResolution {
  enum class Kind : uint8_t {
    Parameter,
    ForGeneratorVariableOrLetBinding,
    LexicalProperty,
    ImplicitThisProperty,
    ImplicitBaseProperty,
  };
  Kind kind;
  int32_t slot = 0;
  int32_t levelsUp = 0;
  bool needsFrameSkip = false;
  bool isModuleScope = false;
  int32_t modifiers = 0;
  // The declaring scope has const level ALL: it lies inside the value of a `const` member, and
  // so does the reference, which therefore reaches a part of that value itself. A `const`
  // method counts the scope that declares it as its own: its body may use the members declared
  // beside it.
  bool declaredInConstValue = false;

  static VariableResolution parameter(int32_t slot, int32_t levelsUp) {
    return {Kind::Parameter, slot, levelsUp};
  }
  static VariableResolution forGeneratorVariableOrLetBinding(int32_t slot, int32_t levelsUp, bool needsFrameSkip) {
    return {Kind::ForGeneratorVariableOrLetBinding, slot, levelsUp, needsFrameSkip};
  }
  static VariableResolution lexicalProperty(bool isModuleScope, int32_t modifiers, int32_t levelsUp) {
    return {Kind::LexicalProperty, 0, levelsUp, false, isModuleScope, modifiers};
  }
  static VariableResolution implicitThisProperty() { return {Kind::ImplicitThisProperty}; }
  static VariableResolution implicitBaseProperty() { return {Kind::ImplicitBaseProperty}; }

  bool operator==(const VariableResolution&) const = default;
  // "Parameter[slot=0, levelsUp=1]", "ImplicitThisProperty[]", ...
  std::string toString() const;
};

// Where an unqualified call was found.
struct MethodResolution {
  enum class Kind : uint8_t { LexicalMethod, ImplicitThisMethod, ImplicitBaseMethod };
  Kind kind;
  bool isObjectMethod = false;
  bool isOnClosedClass = false;
  bool isModuleScope = false;
  int32_t modifiers = 0;
  int32_t levelsUp = 0;
  // As for VariableResolution: the declaring scope lies inside the value of a `const` member.
  bool declaredInConstValue = false;

  static MethodResolution lexicalMethod(bool isObjectMethod, bool isOnClosedClass, bool isModuleScope,
                                        int32_t modifiers, int32_t levelsUp) {
    return {Kind::LexicalMethod, isObjectMethod, isOnClosedClass, isModuleScope, modifiers, levelsUp};
  }
  static MethodResolution implicitThisMethod() { return {Kind::ImplicitThisMethod}; }
  static MethodResolution implicitBaseMethod() { return {Kind::ImplicitBaseMethod}; }

  bool operator==(const MethodResolution&) const = default;
  std::string toString() const;
};

class SymbolTable {
 public:
  // Marks a property name that one scope declares both `local` and not `local`.
  static constexpr int32_t AMBIGUOUS_LOCALITY = 0x10000;
  // Marks a method name that one object scope declares more than once: the branches of a
  // `when` can each declare it, so which declaration a call reaches depends on the object.
  static constexpr int32_t REDECLARED_METHOD = 0x20000;
  // Marks a property or method name that an object body declares in a branch of a `when`:
  // objects made by the one literal differ in whether they hold it, and in which declaration.
  static constexpr int32_t DECLARED_IN_WHEN = 0x40000;

  struct Member {
    const Identifier* name;
    int32_t modifiers;
    bool operator==(const Member&) const = default;
  };

  class Scope {
   public:
    enum class Kind : uint8_t {
      ModuleScope,
      ClassScope,
      TypeAliasScope,
      MethodScope,
      LambdaScope,
      PropertyScope,
      ObjectScope,
      EntryOrElementScope,
      ForGeneratorScope,
      EagerGeneratorScope,
      LetExpressionScope,
      CustomThisScope,
      AnnotationScope,
    };

    Kind kind() const { return kind_; }
    Scope* parent() const { return parent_; }
    const Identifier* name() const { return name_; }
    const std::string& qualifiedName() const { return qualifiedName_; }
    ConstLevel constLevel() const { return constLevel_; }
    FrameDescriptorBuilder& frameDescriptorBuilder() const { return *frameDescriptorBuilder_; }
    const std::shared_ptr<FrameDescriptorBuilder>& sharedFrameDescriptorBuilder() const {
      return frameDescriptorBuilder_;
    }
    const std::vector<int32_t>& forGeneratorSlots() const { return forGeneratorSlots_; }
    const std::vector<int32_t>& bindingSlots() const { return bindingSlots_; }
    bool isBaseModule() const { return isBaseModule_; }
    bool isClosed() const { return isClosed_; }
    void setClosed(bool closed) { isClosed_ = closed; }
    // The module scope's: whether the module amends another.
    bool isAmend() const { return isAmend_; }
    runtime::ModuleInfo* moduleInfo() const { return moduleInfo_; }
    const std::vector<std::shared_ptr<TypeParameter>>& typeParameters() const { return typeParameters_; }
    const std::vector<FrameSlotVariable>& parameters() const { return parameters_; }
    const std::optional<FrameSlotVariable>& keyVariable() const { return keyVariable_; }
    const std::optional<FrameSlotVariable>& valueVariable() const { return valueVariable_; }
    const std::optional<FrameSlotVariable>& binding() const { return binding_; }

    bool isLexical() const;
    bool isModule() const { return kind_ == Kind::ModuleScope; }
    bool isClass() const { return kind_ == Kind::ClassScope; }
    bool isLambda() const { return kind_ == Kind::LambdaScope; }
    bool isMethod() const { return kind_ == Kind::MethodScope; }
    bool isObject() const { return kind_ == Kind::ObjectScope; }
    // An object body with parameters: it amends a function (see `enterObjectScope`).
    bool isFunctionAmendingObject() const { return isObject() && !parameters_.empty(); }
    bool isForGenerator() const { return kind_ == Kind::ForGeneratorScope; }
    bool isLet() const { return kind_ == Kind::LetExpressionScope; }
    bool isCustomThis() const { return kind_ == Kind::CustomThisScope; }
    bool isAnnotation() const { return kind_ == Kind::AnnotationScope; }

    void addProperty(const Identifier* name, int32_t modifiers);
    void addMethod(const Identifier* name, int32_t modifiers);
    // A source of member names that the scope declares without holding them, asked in the
    // order added for a name the scope does not hold yet: the member of that name as
    // `addProperty` or `addMethod` would have declared it, or one with a null name. A scope over
    // an object with many members (a REPL session's module) thus costs the names an input reads,
    // not the whole table for every input.
    using MemberSource = std::function<Member(std::u16string_view name)>;
    void addPropertySource(MemberSource source) { propertySources_.push_back(std::move(source)); }
    void addMethodSource(MemberSource source) { methodSources_.push_back(std::move(source)); }
    const Member* findProperty(std::u16string_view name) const;
    const Member* findMethod(std::u16string_view name) const;

    VariableResolution resolveVariable(std::u16string_view name) const;
    MethodResolution resolveMethod(std::u16string_view name) const;
    // −1 when the nearest lexical scope is not itself at `ALL`; else how many object levels
    // lie between it and the value of the const member.
    int32_t getConstDepth() const;
    // Whether a `super` method call may stand here.
    bool isClassMemberScope() const;
    // This scope, or the nearest ancestor that is not a `let` scope.
    const Scope* firstNonLetScope() const;
    // Whether the nearest scope that is not a `let` scope is a custom-this scope.
    bool isCustomThisScope() const { return firstNonLetScope()->isCustomThis(); }

    std::string getNextLambdaName();
    // The name of the next element or entry (for a constant key, the key itself).
    std::string getNextEntryName(const ExpressionNode* keyNode);
    const std::shared_ptr<TypeParameter>* getTypeParameter(std::u16string_view name) const;

   private:
    friend class SymbolTable;
    Scope(Kind kind, Scope* parent) : kind_(kind), parent_(parent) {}

    template <class R, class Fn>
    std::optional<R> resolveLexical(Fn fn) const;
    std::optional<VariableResolution> doResolveProperty(std::u16string_view name, int32_t levelsUp) const;
    std::optional<MethodResolution> doResolveMethod(std::u16string_view name, int32_t levelsUp) const;
    // Levels the walk adds when a lexical scope does not hold the name.
    int32_t levelsOfScope() const;
    // The first of `parameters_` with that name, or null.
    const FrameSlotVariable* findParameter(std::u16string_view name) const;

    Kind kind_;
    Scope* parent_;
    const Identifier* name_ = nullptr;
    std::string qualifiedName_;
    ConstLevel constLevel_ = ConstLevel::NONE;
    std::shared_ptr<FrameDescriptorBuilder> frameDescriptorBuilder_;
    std::vector<int32_t> forGeneratorSlots_;
    std::vector<int32_t> bindingSlots_;
    // Mutable: a name found through a property source is kept as if it had been added.
    mutable std::unordered_map<std::u16string, Member> properties_;
    std::vector<MemberSource> propertySources_;
    // Mutable as the properties are.
    mutable std::unordered_map<std::u16string, Member> methods_;
    std::vector<MemberSource> methodSources_;
    int32_t lambdaCount_ = 0;
    int32_t entryCount_ = 0;
    bool isBaseModule_ = false;
    bool isClosed_ = false;
    bool isAmend_ = false;
    runtime::ModuleInfo* moduleInfo_ = nullptr;
    std::vector<std::shared_ptr<TypeParameter>> typeParameters_;
    std::vector<FrameSlotVariable> parameters_;
    // Positions in `parameters_` by name, made on the first search of a long list.
    mutable std::unordered_map<std::string_view, size_t> parameterIndex_;
    std::optional<FrameSlotVariable> keyVariable_;
    std::optional<FrameSlotVariable> valueVariable_;
    std::optional<FrameSlotVariable> binding_;
  };

  // `moduleName` is the module scope's qualified name.
  SymbolTable(runtime::ModuleInfo* moduleInfo, std::string moduleName, bool isAmend, bool isBaseModule);
  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;

  Scope& currentScope() const { return *current_; }
  // The qualified name a member named `name` declared in the current scope has.
  std::string qualifiedNameOf(const Identifier* name) const { return toQualifiedName(name); }
  const std::shared_ptr<TypeParameter>* findTypeParameter(std::u16string_view name) const;

  // Each enter operation makes a new scope the current one while `build` runs and returns what
  // it returns; the previous scope is current again afterwards, also when `build` throws.
  template <class Fn>
  auto enterClass(const Identifier* name, int32_t modifiers, std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                  Fn&& build) {
    Scope* s = makeScope(Scope::Kind::ClassScope, ConstLevel::MODULE);
    s->name_ = name;
    s->qualifiedName_ = toQualifiedName(name);
    s->frameDescriptorBuilder_ = std::make_shared<FrameDescriptorBuilder>();
    s->typeParameters_ = std::move(typeParameters);
    s->isClosed_ = !(modifiers & (0x1 | 0x2));  // neither abstract nor open
    return run(s, build);
  }
  template <class Fn>
  auto enterTypeAlias(const Identifier* name, std::vector<std::shared_ptr<TypeParameter>> typeParameters, Fn&& build) {
    Scope* s = makeScope(Scope::Kind::TypeAliasScope, ConstLevel::MODULE);
    s->name_ = name;
    s->qualifiedName_ = toQualifiedName(name);
    s->frameDescriptorBuilder_ = std::make_shared<FrameDescriptorBuilder>();
    s->typeParameters_ = std::move(typeParameters);
    s->forGeneratorSlots_ = current_->forGeneratorSlots_;
    s->bindingSlots_ = current_->bindingSlots_;
    return run(s, build);
  }
  template <class Fn>
  auto enterMethod(const Identifier* name, ConstLevel constLevel, std::vector<FrameSlotVariable> parameters,
                   std::shared_ptr<FrameDescriptorBuilder> builder,
                   std::vector<std::shared_ptr<TypeParameter>> typeParameters, Fn&& build) {
    Scope* s = makeScope(Scope::Kind::MethodScope, constLevel);
    s->name_ = name;
    s->qualifiedName_ = toQualifiedName(name);
    s->frameDescriptorBuilder_ = std::move(builder);
    s->bindingSlots_ = getSlots(parameters);
    s->parameters_ = std::move(parameters);
    s->typeParameters_ = std::move(typeParameters);
    return run(s, build);
  }
  template <class Fn>
  auto enterLambda(std::vector<FrameSlotVariable> parameters, std::shared_ptr<FrameDescriptorBuilder> builder,
                   Fn&& build) {
    std::string qualifiedName = lambdaName();
    Scope* s = makeScope(Scope::Kind::LambdaScope, ConstLevel::NONE);
    s->qualifiedName_ = std::move(qualifiedName);
    s->frameDescriptorBuilder_ = std::move(builder);
    s->bindingSlots_ = getSlots(parameters);
    s->parameters_ = std::move(parameters);
    return run(s, build);
  }
  template <class Fn>
  auto enterProperty(const Identifier* name, ConstLevel constLevel, Fn&& build) {
    Scope* s = makeScope(Scope::Kind::PropertyScope, constLevel);
    s->name_ = name;
    s->qualifiedName_ = toQualifiedName(name);
    s->frameDescriptorBuilder_ = std::make_shared<FrameDescriptorBuilder>();
    if (current_->isForGenerator()) s->forGeneratorSlots_ = current_->forGeneratorSlots_;
    s->bindingSlots_ = current_->bindingSlots_;
    return run(s, build);
  }
  // `parametersBuilder`: the builder that holds the slots of the body's parameters, or null for a
  // body without. Such a body amends a function, and what it evaluates while its object is built
  // (keys, conditions, iterables, spreads, `for` variables) runs in the amended function's frame,
  // whose first slots are the parameters: its slots come from that builder, after the parameters,
  // and the loops around the body are not in that frame (they are read levels up).
  template <class Fn>
  auto enterObjectScope(std::vector<FrameSlotVariable> parameters,
                        std::shared_ptr<FrameDescriptorBuilder> parametersBuilder, Fn&& build) {
    Scope* s = makeScope(Scope::Kind::ObjectScope, ConstLevel::NONE);
    s->name_ = current_->name_;
    s->qualifiedName_ = current_->qualifiedName_;
    if (parametersBuilder) {
      s->frameDescriptorBuilder_ = std::move(parametersBuilder);
    } else {
      s->frameDescriptorBuilder_ = current_->frameDescriptorBuilder_;
      s->forGeneratorSlots_ = current_->forGeneratorSlots_;
    }
    s->parameters_ = std::move(parameters);
    return run(s, build);
  }
  template <class Fn>
  auto enterObjectScope(std::vector<FrameSlotVariable> parameters, Fn&& build) {
    return enterObjectScope(std::move(parameters), nullptr, std::forward<Fn>(build));
  }
  // `keyNode` is null for an element.
  template <class Fn>
  auto enterEntryOrElement(const ExpressionNode* keyNode, Fn&& build) {
    std::string qualifiedName = current_->qualifiedName_ + current_->getNextEntryName(keyNode);
    Scope* s = makeScope(Scope::Kind::EntryOrElementScope, ConstLevel::NONE);
    s->qualifiedName_ = std::move(qualifiedName);
    s->bindingSlots_ = current_->bindingSlots_;
    if (!current_->isForGenerator()) {
      s->frameDescriptorBuilder_ = std::make_shared<FrameDescriptorBuilder>();
      return run(s, build);
    }
    // Inside a `for` the member shares the loop's slots, but what it binds itself (a `let`)
    // lives only in its own frames, whose descriptor it copies when built: the next member of
    // the loop takes those slots again.
    s->frameDescriptorBuilder_ = current_->frameDescriptorBuilder_;
    s->forGeneratorSlots_ = current_->forGeneratorSlots_;
    std::shared_ptr<FrameDescriptorBuilder> slots = s->frameDescriptorBuilder_;
    int32_t firstMemberSlot = slots->slotCount();
    auto result = run(s, build);
    slots->releaseSlotsFrom(firstMemberSlot);
    return result;
  }
  template <class Fn>
  auto enterForGenerator(std::optional<FrameSlotVariable> keyVariable, std::optional<FrameSlotVariable> valueVariable,
                         std::shared_ptr<FrameDescriptorBuilder> builder, Fn&& build) {
    Scope* s = makeScope(Scope::Kind::ForGeneratorScope, ConstLevel::NONE);
    s->qualifiedName_ = current_->qualifiedName_;
    s->frameDescriptorBuilder_ = std::move(builder);
    s->forGeneratorSlots_ = current_->forGeneratorSlots_;
    if (keyVariable) s->forGeneratorSlots_.push_back(keyVariable->slot);
    if (valueVariable) s->forGeneratorSlots_.push_back(valueVariable->slot);
    // The parameters and `let` bindings of the frame that the loop runs in: the frame around an
    // object body, or the parameters of a body that amends a function.
    if (current_->isFunctionAmendingObject()) {
      s->bindingSlots_ = getSlots(current_->parameters_);
    } else {
      Scope* bindingSource = current_->isObject() && current_->parent_ ? current_->parent_ : current_;
      s->bindingSlots_ = bindingSource->bindingSlots_;
    }
    s->keyVariable_ = std::move(keyVariable);
    s->valueVariable_ = std::move(valueVariable);
    return run(s, build);
  }
  template <class Fn>
  auto enterEagerGenerator(Fn&& build) {
    Scope* s = makeScope(Scope::Kind::EagerGeneratorScope, ConstLevel::NONE);
    s->qualifiedName_ = current_->qualifiedName_;
    // The expression runs where the object is being built, outside the body's own members: the
    // slots it can reach are those around the body, and inside a `for` also the loop's own
    // variables, which a custom `this` running in a frame of its own must copy.
    bool here = current_->isForGenerator() || current_->isFunctionAmendingObject() || !current_->parent_;
    Scope* source = here ? current_ : current_->parent_;
    s->frameDescriptorBuilder_ = source->frameDescriptorBuilder_;
    s->forGeneratorSlots_ = source->forGeneratorSlots_;
    s->bindingSlots_ = current_->isFunctionAmendingObject() ? getSlots(current_->parameters_) : source->bindingSlots_;
    return run(s, build);
  }
  template <class Fn>
  auto enterLetExpression(std::optional<FrameSlotVariable> binding, Fn&& build) {
    std::string qualifiedName = current_->firstNonLetScope()->qualifiedName_ + ".<let expr>";
    Scope* s = makeScope(Scope::Kind::LetExpressionScope, ConstLevel::NONE);
    for (Scope* p = current_; p; p = p->parent_) {
      if (p->name_) {
        s->name_ = p->name_;
        break;
      }
    }
    s->qualifiedName_ = std::move(qualifiedName);
    s->frameDescriptorBuilder_ = current_->frameDescriptorBuilder_;
    s->forGeneratorSlots_ = current_->forGeneratorSlots_;
    s->bindingSlots_ = current_->bindingSlots_;
    if (binding) s->bindingSlots_.push_back(binding->slot);
    s->binding_ = std::move(binding);
    return run(s, build);
  }
  template <class Fn>
  auto enterCustomThisScope(Fn&& build) {
    Scope* s = makeScope(Scope::Kind::CustomThisScope, ConstLevel::NONE);
    s->name_ = current_->name_;
    s->qualifiedName_ = current_->qualifiedName_;
    s->frameDescriptorBuilder_ = current_->frameDescriptorBuilder_;
    s->frameDescriptorBuilder_->descriptor().findOrAddAuxiliarySlot(customThisSlotKey());
    s->forGeneratorSlots_ = current_->forGeneratorSlots_;
    s->bindingSlots_ = current_->bindingSlots_;
    return run(s, build);
  }
  // `name` null: the scope is named after the current one.
  template <class Fn>
  auto enterAnnotationScope(const Identifier* name, Fn&& build) {
    Scope* s = makeScope(Scope::Kind::AnnotationScope, ConstLevel::MODULE);
    s->name_ = current_->name_;
    s->qualifiedName_ = name ? toQualifiedName(name) : current_->qualifiedName_;
    s->frameDescriptorBuilder_ = current_->frameDescriptorBuilder_;
    return run(s, build);
  }

  // The key under which frame descriptors hold the auxiliary slot of a custom `this`; its text
  // form is "customThisSlot".
  static const void* customThisSlotKey();

  static std::vector<int32_t> getSlots(const std::vector<FrameSlotVariable>& parameters);

 private:
  Scope* makeScope(Scope::Kind kind, ConstLevel level);
  std::string toQualifiedName(const Identifier* name) const;
  std::string lambdaName();

  // Makes `scope` current while `build` runs.
  class Entered {
   public:
    Entered(SymbolTable& table, Scope* scope) : table_(table), previous_(table.current_) { table.current_ = scope; }
    ~Entered() {
      Scope* left = table_.current_;
      table_.current_ = previous_;
      table_.release(left);
    }
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;

   private:
    SymbolTable& table_;
    Scope* previous_;
  };
  template <class Fn>
  auto run(Scope* scope, Fn& build) {
    Entered entered(*this, scope);
    return build(*scope);
  }
  void release(Scope* scope);

  std::unique_ptr<Scope> moduleScope_;
  Scope* current_;
  std::vector<std::unique_ptr<Scope>> open_;  // the entered scopes, innermost last
};

}  // namespace vyl::core::ast::builder
