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
class FunctionNode;      // the body of a method

// A member declared by a class (or a module): with its doc comment, annotations and owner,
// the prototype of the declaring class (for a module's member, the module object).
class ClassMember : public Member {
 public:
  ~ClassMember() override;

  // The doc-comment lines; empty when the declaration has none.
  const std::vector<SourceSection>& getDocComment() const { return docComment_; }
  const std::vector<runtime::Ref<runtime::VmTyped>>& getAnnotations() const { return annotations_; }
  runtime::VmTyped* getOwner() const { return owner_.get(); }

  // The annotations of every declaration of a property of this name along the owner's class
  // chain: the most derived declaration's first when `ascending`, the root's first otherwise;
  // each declaration's own annotations in source order.
  std::vector<runtime::Ref<runtime::VmTyped>> getAllAnnotations(bool ascending) const;

 protected:
  ClassMember(SourceSection sourceSection, SourceSection headerSection, int32_t modifiers, const Identifier* name,
              std::string qualifiedName, std::vector<SourceSection> docComment,
              std::vector<runtime::Ref<runtime::VmTyped>> annotations, runtime::Ref<runtime::VmTyped> owner);

 private:
  std::vector<SourceSection> docComment_;
  std::vector<runtime::Ref<runtime::VmTyped>> annotations_;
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
  const std::optional<std::string>& getDeprecation() const { return deprecation_; }

  // The body, as the `FunctionNode` it is (instantiated where that class is known). Set once,
  // right after the record is made, since the body needs the record.
  template <class T = FunctionNode>
  T* functionNode() const {
    return static_cast<T*>(functionNode_);
  }
  void initFunctionNode(MemberNode* functionNode) { functionNode_ = functionNode; }
  VylRootNode* getCallTarget() const { return functionNode_; }
  // The call target, after reporting the deprecation when there is one; call sites use this
  // form when they bind a call to the method.
  VylRootNode* getCallTarget(const SourceSection& callSite) const;
  // "Method `Q` is deprecated" (with ": text" when the deprecation text is not empty).
  std::string deprecationMessage() const;
  // Sends the deprecation warning for a call site to the evaluator's logger.
  void reportDeprecation(const SourceSection& callSite) const;

  std::optional<std::string> getCallSignature() const override {
    return functionNode_ ? functionNode_->callSignature() : std::nullopt;
  }

 private:
  ClassMethod(SourceSection sourceSection, SourceSection headerSection, int32_t modifiers, const Identifier* name,
              std::string qualifiedName, std::vector<SourceSection> docComment,
              std::vector<runtime::Ref<runtime::VmTyped>> annotations, runtime::Ref<runtime::VmTyped> owner,
              std::vector<std::shared_ptr<TypeParameter>> typeParameters, std::optional<std::string> deprecation);

  std::vector<std::shared_ptr<TypeParameter>> typeParameters_;
  std::optional<std::string> deprecation_;
  MemberNode* functionNode_ = nullptr;
};

}  // namespace vyl::core::ast::member
