// The nodes that build classes, their properties and methods, and type aliases, once each.
#pragma once

#include "core/runtime/module_info.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_type_alias.h"
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ast/type/type_node.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/heap_object.h"
#include "core/runtime/member_map.h"

namespace vyl::core {
class TypeParameter;
class VClassInfo;
}  // namespace vyl::core

namespace vyl::core::runtime {
class ModuleInfo;
class VmClass;
class VmTypeAlias;
class VmTyped;
}  // namespace vyl::core::runtime

namespace vyl::core::ast::member {

class ClassMember;
class ClassProperty;
class ClassMethod;

// The outcome of a failed build, kept so that every later use of the definition fails the
// same way instead of receiving a definition that was only partly built.
class DefinitionFailure {
 public:
  void record(std::exception_ptr error) { error_ = std::move(error); }
  bool isSet() const { return static_cast<bool>(error_); }
  // Throws a fresh copy of the recorded error.
  [[noreturn]] void rethrow() const;

 private:
  std::exception_ptr error_;
};

// A declared property or method of a class, as the AST builder leaves it; `execute` builds its
// member record for the class under construction.
class UnresolvedClassMemberNode : public VylNode {
 public:
  UnresolvedClassMemberNode(SourceSection section, SourceSection headerSection, FrameDescriptor descriptor,
                            std::vector<SourceSection> docComment, std::vector<ExpressionNode*> annotationNodes,
                            const runtime::Identifier* name, std::string qualifiedName, int32_t modifiers);

  virtual runtime::Ref<ClassMember> execute(VmFrame& frame, runtime::VmClass* clazz) = 0;
  const std::string& qualifiedName() const { return qualifiedName_; }
  const SourceSection& headerSection() const { return headerSection_; }
  const runtime::Identifier* name() const { return name_; }
  bool isLocal() const { return VmModifier::isLocal(modifiers_); }

 protected:
  std::vector<runtime::Ref<runtime::VmTyped>> evaluateAnnotations(VmFrame& frame);

  SourceSection headerSection_;
  FrameDescriptor descriptor_;
  std::vector<SourceSection> docComment_;
  std::vector<ExpressionNode*> annotationNodes_;
  const runtime::Identifier* name_;
  std::string qualifiedName_;
  int32_t modifiers_;
};

class UnresolvedPropertyNode final : public UnresolvedClassMemberNode {
 public:
  UnresolvedPropertyNode(SourceSection section, SourceSection headerSection, FrameDescriptor descriptor,
                         std::vector<SourceSection> docComment, std::vector<ExpressionNode*> annotationNodes,
                         const runtime::Identifier* name, std::string qualifiedName, int32_t modifiers,
                         SourceSection propertyNameSection, type::UnresolvedTypeNode* unresolvedTypeNode,
                         ExpressionNode* bodyNode);

  runtime::Ref<ClassMember> execute(VmFrame& frame, runtime::VmClass* clazz) override;
  VYL_NODE_CHILDREN(annotationNodes_, unresolvedTypeNode_)

 private:
  // The `fixed` (bit 0x20) or `const` (bit 0x40) rule against `parent`, the property of
  // `superclass` that this one overrides.
  void checkModifier(runtime::VmClass* superclass, ClassProperty* parent, int32_t bit, const char* word,
                     const char* missingKey, const char* cannotApplyKey);

  SourceSection propertyNameSection_;
  type::UnresolvedTypeNode* unresolvedTypeNode_;
  ExpressionNode* bodyNode_;  // plain data: it becomes the body of the property's member
};

// The parts of a method declaration that its builder may make on first use rather than with
// the class: the standard library declares hundreds of external methods and a run calls few.
struct DeferredMethodParts {
  FrameDescriptor descriptor;
  std::vector<ExpressionNode*> annotationNodes;
  std::vector<type::UnresolvedTypeNode*> parameterTypeNodes;
  type::UnresolvedTypeNode* returnTypeNode = nullptr;
  ExpressionNode* bodyNode = nullptr;
};

class UnresolvedMethodNode final : public UnresolvedClassMemberNode {
 public:
  using PartsBuilder = std::function<DeferredMethodParts()>;
  UnresolvedMethodNode(SourceSection section, SourceSection headerSection, FrameDescriptor descriptor,
                       std::vector<SourceSection> docComment, std::vector<ExpressionNode*> annotationNodes,
                       const runtime::Identifier* name, std::string qualifiedName, int32_t modifiers,
                       int32_t parameterCount, std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                       std::vector<type::UnresolvedTypeNode*> unresolvedParameterTypeNodes,
                       type::UnresolvedTypeNode* unresolvedReturnTypeNode, ExpressionNode* bodyNode,
                       bool isReturnTypeChecked);

  // A declaration whose annotations, frame, types and body `buildParts` makes when the method
  // is first used; the method record is made with the class all the same.
  UnresolvedMethodNode(SourceSection section, SourceSection headerSection, std::vector<SourceSection> docComment,
                       const runtime::Identifier* name, std::string qualifiedName, int32_t modifiers,
                       int32_t parameterCount, std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                       bool isReturnTypeChecked, PartsBuilder buildParts);

  runtime::Ref<ClassMember> execute(VmFrame& frame, runtime::VmClass* clazz) override;
  // Gives a method record made from this declaration its annotations, deprecation and body,
  // evaluated in the frame of the class body (the enclosing frame of the method's owner).
  void completeMethod(ClassMethod& method);
  VYL_NODE_CHILDREN(annotationNodes_, unresolvedParameterTypeNodes_, unresolvedReturnTypeNode_)

 private:
  void complete(VmFrame& frame, ClassMethod& method);

  PartsBuilder buildParts_;  // until the parts are made
  bool completing_ = false;
  int32_t parameterCount_;
  std::vector<std::shared_ptr<TypeParameter>> typeParameters_;
  std::vector<type::UnresolvedTypeNode*> unresolvedParameterTypeNodes_;
  type::UnresolvedTypeNode* unresolvedReturnTypeNode_;
  ExpressionNode* bodyNode_;  // plain data: it becomes the body of the method's function node
  bool isReturnTypeChecked_;
};

// Builds the `VmClass` of a class declaration, or of a module's own class, on its first
// execution and answers the same class from then on. The class is cached before its parts are
// evaluated, so a reference back to the declaration during the build meets the same object.
class ClassNode final : public ExpressionNode {
 public:
  ClassNode(SourceSection section, SourceSection headerSection, std::vector<SourceSection> docComment,
            std::vector<ExpressionNode*> annotationNodes, std::shared_ptr<const VClassInfo> classInfo,
            std::vector<std::shared_ptr<TypeParameter>> typeParameters, runtime::Ref<runtime::ModuleInfo> moduleInfo,
            type::UnresolvedTypeNode* unresolvedSupertypeNode, runtime::Ref<runtime::MemberMap> prototypeMembers,
            std::vector<UnresolvedPropertyNode*> unresolvedPropertyNodes,
            std::vector<UnresolvedMethodNode*> unresolvedMethodNodes, int32_t modifiers);

  Value executeGeneric(VmFrame& frame) override;
  VYL_NODE_CHILDREN(annotationNodes_, unresolvedSupertypeNode_, unresolvedPropertyNodes_, unresolvedMethodNodes_)

  // Makes the property and method nodes (filling both lists), for a class whose members the
  // AST builder leaves to the first use of the class.
  using MemberBuilder =
      std::function<void(std::vector<UnresolvedPropertyNode*>&, std::vector<UnresolvedMethodNode*>&)>;
  // Such a class's value is made without building it: the class builds itself (and first its
  // member nodes) when something first reads its supertype, members or prototype.
  void deferMembers(MemberBuilder buildMembers) { buildMembers_ = std::move(buildMembers); }

 private:
  void build(VmFrame& frame, runtime::VmClass* clazz);
  void checkSupertype(type::TypeNode* supertypeNode, runtime::VmClass* superclass);

  SourceSection headerSection_;
  std::vector<SourceSection> docComment_;
  std::vector<ExpressionNode*> annotationNodes_;
  std::shared_ptr<const VClassInfo> classInfo_;
  std::vector<std::shared_ptr<TypeParameter>> typeParameters_;
  runtime::Ref<runtime::ModuleInfo> moduleInfo_;
  type::UnresolvedTypeNode* unresolvedSupertypeNode_;
  runtime::Ref<runtime::MemberMap> prototypeMembers_;
  std::vector<UnresolvedPropertyNode*> unresolvedPropertyNodes_;
  std::vector<UnresolvedMethodNode*> unresolvedMethodNodes_;
  MemberBuilder buildMembers_;
  runtime::Ref<runtime::VmClass> cachedClass_;
  DefinitionFailure failure_;
  int32_t modifiers_;
};

// Builds the `VmTypeAlias` of a `typealias` declaration once; cached before its annotations
// and aliased type are evaluated.
class TypeAliasNode final : public ExpressionNode {
 public:
  TypeAliasNode(SourceSection section, SourceSection headerSection, std::vector<SourceSection> docComment,
                std::vector<ExpressionNode*> annotationNodes, std::string simpleName, std::string qualifiedName,
                std::vector<std::shared_ptr<TypeParameter>> typeParameters, type::UnresolvedTypeNode* typeAnnotationNode,
                int32_t modifiers);

  Value executeGeneric(VmFrame& frame) override;
  VYL_NODE_CHILDREN(annotationNodes_, typeAnnotationNode_)

 private:
  SourceSection headerSection_;
  std::vector<SourceSection> docComment_;
  std::vector<ExpressionNode*> annotationNodes_;
  std::string simpleName_;
  std::string qualifiedName_;
  std::vector<std::shared_ptr<TypeParameter>> typeParameters_;
  type::UnresolvedTypeNode* typeAnnotationNode_;
  runtime::Ref<runtime::VmTypeAlias> cachedTypeAlias_;
  DefinitionFailure failure_;
  int32_t modifiers_;
};

}  // namespace vyl::core::ast::member
