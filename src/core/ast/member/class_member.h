// `ClassMember` and its two records `member.ClassProperty` and `member.ClassMethod`: the
// properties and methods that classes and modules declare.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ast/member/member.h"
#include "core/ast/member/object_member.h"

#include "core/exported_declarations.h"

namespace vyl::core {
class TypeParameter;  // the embedding interface's type parameter
}

namespace vyl::core::runtime {
class VmTyped;
class VmClass;
}  // namespace vyl::core::runtime

namespace vyl::core::ast::member {

class PropertyTypeNode;  // the root node that checks a value against a declared property type
class UnresolvedMethodNode;  // the declaration a method record is made from
class FunctionNode;      // the body of a method

// A member declared by a class (or a module): with its doc comment, annotations and owner,
// the prototype of the declaring class (for a module's member, the module object).
class ClassMember : public Member {
 public:
  ~ClassMember() override;

  // The doc-comment lines; empty when the declaration has none.
  const std::vector<SourceSection>& getDocComment() const { return docComment_; }
  const std::vector<runtime::Ref<runtime::VmTyped>>& getAnnotations() const {
    if (incomplete_) complete();
    return annotations_;
  }
  runtime::VmTyped* getOwner() const { return owner_.get(); }

  // The annotations of every declaration of a property of this name along the owner's class
  // chain: the most derived declaration's first when `ascending`, the root's first otherwise;
  // each declaration's own annotations in source order.
  std::vector<runtime::Ref<runtime::VmTyped>> getAllAnnotations(bool ascending) const;

 protected:
  ClassMember(SourceSection sourceSection, SourceSection headerSection, int32_t modifiers, const Identifier* name,
              std::string qualifiedName, std::vector<SourceSection> docComment,
              std::vector<runtime::Ref<runtime::VmTyped>> annotations, runtime::Ref<runtime::VmTyped> owner);

  // A member made before its annotations (and whatever else the subclass defers) are built
  // says so here; the first accessor that needs them calls `complete`.
  virtual void complete() const {}
  mutable bool incomplete_ = false;
  mutable std::vector<runtime::Ref<runtime::VmTyped>> annotations_;

 private:
  std::vector<SourceSection> docComment_;
  runtime::Ref<runtime::VmTyped> owner_;
};

// A property declared in a class or module: its declared type's check (absent without a type
// annotation) and its initializer, the member the class prototype holds for it.
class ClassProperty final : public ClassMember {
 public:
  // `typeNode` is a `PropertyTypeNode` (passed as its root) or null.
  static runtime::Ref<ClassProperty> create(SourceSection sourceSection, SourceSection headerSection,
                                            int32_t modifiers, const Identifier* name, std::string qualifiedName,
                                            std::vector<SourceSection> docComment,
                                            std::vector<runtime::Ref<runtime::VmTyped>> annotations,
                                            runtime::Ref<runtime::VmTyped> owner, VylRootNode* typeNode,
                                            runtime::Ref<ObjectMember> initializer);

  // The type check, as the `PropertyTypeNode` it is (instantiated where that class is known).
  template <class T = PropertyTypeNode>
  T* typeNode() const {
    return static_cast<T*>(typeCheckRoot_);
  }
  // The same node as a call target; null without a type annotation.
  VylRootNode* getTypeCheckCallTarget() const { return typeCheckRoot_; }
  bool hasTypeNode() const { return typeCheckRoot_ != nullptr; }
  ObjectMember* getInitializer() const { return initializer_.get(); }

  // The names of the modifiers of this property merged with those of the same-named
  // properties it overrides (`VmModifier.getMirrors` of the union, not for a class).
  runtime::Value getAllModifierMirrors() const;
  // The same union of modifier bits.
  int32_t getAllModifiers() const;

  // The embedding interface's description of the property, declared by `owner`.
  std::unique_ptr<VClass::Property> exportProperty(const VClass& owner) const;

 private:
  ClassProperty(SourceSection sourceSection, SourceSection headerSection, int32_t modifiers, const Identifier* name,
                std::string qualifiedName, std::vector<SourceSection> docComment,
                std::vector<runtime::Ref<runtime::VmTyped>> annotations, runtime::Ref<runtime::VmTyped> owner,
                VylRootNode* typeNode, runtime::Ref<ObjectMember> initializer);

  VylRootNode* typeCheckRoot_;
  runtime::Ref<ObjectMember> initializer_;
};

// A method declared in a class or module.
class ClassMethod final : public ClassMember {
 public:
  static runtime::Ref<ClassMethod> create(SourceSection sourceSection, SourceSection headerSection,
                                          int32_t modifiers, const Identifier* name, std::string qualifiedName,
                                          std::vector<SourceSection> docComment,
                                          std::vector<runtime::Ref<runtime::VmTyped>> annotations,
                                          runtime::Ref<runtime::VmTyped> owner,
                                          std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                                          std::optional<std::string> deprecation);

  const std::vector<std::shared_ptr<TypeParameter>>& getTypeParameters() const { return typeParameters_; }
  // Absent without a base-module `Deprecated` annotation; else its string `message`, or "".
  const std::optional<std::string>& getDeprecation() const {
    if (incomplete_) complete();
    return deprecation_;
  }

  // The body, as the `FunctionNode` it is (instantiated where that class is known). Set once,
  // right after the record is made, since the body needs the record.
  template <class T = FunctionNode>
  T* functionNode() const {
    if (incomplete_) complete();
    return static_cast<T*>(functionNode_);
  }
  void initFunctionNode(MemberNode* functionNode) { functionNode_ = functionNode; }
  VylRootNode* getCallTarget() const {
    if (incomplete_) complete();
    return functionNode_;
  }

  // The method's annotations, deprecation and body are made by `declaration` on first use
  // (through `completeWith`), not with the record.
  void deferTo(UnresolvedMethodNode* declaration) {
    declaration_ = declaration;
    incomplete_ = true;
  }
  void completeWith(std::vector<runtime::Ref<runtime::VmTyped>> annotations, std::optional<std::string> deprecation,
                    MemberNode* functionNode);
  // The call target, after reporting the deprecation when there is one; call sites use this
  // form when they bind a call to the method.
  VylRootNode* getCallTarget(const SourceSection& callSite) const;
  // "Method `Q` is deprecated" (with ": text" when the deprecation text is not empty).
  std::string deprecationMessage() const;
  // Sends the deprecation warning for a call site to the evaluator's logger.
  void reportDeprecation(const SourceSection& callSite) const;

  std::optional<std::string> getCallSignature() const override {
    if (incomplete_) complete();
    return functionNode_ ? functionNode_->callSignature() : std::nullopt;
  }

 private:
  ClassMethod(SourceSection sourceSection, SourceSection headerSection, int32_t modifiers, const Identifier* name,
              std::string qualifiedName, std::vector<SourceSection> docComment,
              std::vector<runtime::Ref<runtime::VmTyped>> annotations, runtime::Ref<runtime::VmTyped> owner,
              std::vector<std::shared_ptr<TypeParameter>> typeParameters, std::optional<std::string> deprecation);

  void complete() const override;

  std::vector<std::shared_ptr<TypeParameter>> typeParameters_;
  mutable std::optional<std::string> deprecation_;
  mutable MemberNode* functionNode_ = nullptr;
  UnresolvedMethodNode* declaration_ = nullptr;  // while incomplete
};

}  // namespace vyl::core::ast::member
