// `VmTypeAlias`: the runtime value of a `typealias` declaration.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/ast/frame/vm_frame.h"
#include "core/runtime/source.h"
#include "core/runtime/vm_value.h"

namespace vyl::core::ast::type {
class TypeNode;
}

namespace vyl::core {
class TypeAlias;
}

namespace vyl::core::runtime {

class VmTyped;

// Made once per declaration by the declaring node, which fills the annotations and then sets
// the aliased type node, once.
class VmTypeAlias final : public VmValue, public CycleTracked {
 public:
  static constexpr HeapKind kKind = HeapKind::TypeAlias;

  static Ref<VmTypeAlias> create(SourceSection sourceSection, SourceSection headerSection,
                                 std::vector<SourceSection> docComment, int32_t modifiers,
                                 std::vector<Ref<VmTyped>> annotations, std::string simpleName, Ref<VmTyped> module,
                                 std::string qualifiedName, std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                                 Ref<ast::VmFrame> enclosingFrame);
  ~VmTypeAlias() override;

  const SourceSection& getSourceSection() const { return sourceSection_; }
  const SourceSection& getHeaderSection() const { return headerSection_; }
  const std::vector<SourceSection>& getDocComment() const { return docComment_; }
  std::vector<Ref<VmTyped>>& annotations() { return annotations_; }
  const std::string& getSimpleName() const { return simpleName_; }
  VmTyped* getModule() const { return module_.get(); }
  const std::string& getQualifiedName() const { return qualifiedName_; }
  const std::vector<std::shared_ptr<TypeParameter>>& getTypeParameters() const { return typeParameters_; }
  ast::VmFrame* getEnclosingFrame() const { return enclosingFrame_.get(); }
  int32_t getModifiers() const { return modifiers_; }

  // The aliased type; null until the declaring node sets it.
  ast::type::TypeNode* getTypeNode() const { return typeNode_; }
  void initTypeNode(ast::type::TypeNode* typeNode) { typeNode_ = typeNode; }

  // The simple name when declared in the base module, else the qualified name.
  std::string getDisplayName() const;

  // A type node for this alias with the type arguments substituted.
  ast::type::TypeNode* instantiate(const std::vector<ast::type::TypeNode*>& typeArgumentNodes);
  // Whether the body may hold a reference type, as `holds` answers for it: asked once, then
  // kept (the body does not change once set).
  template <class Holds>
  bool bodyMayContainReferenceType(Holds holds) const {
    if (!typeNode_) return true;
    if (bodyMayContainReference_ < 0) bodyMayContainReference_ = holds(typeNode_) ? 1 : 0;
    return bodyMayContainReference_ != 0;
  }
  // For an alias `typealias X = Y(constraint)`: the sections of `Y` and of the first constraint.
  SourceSection getBaseTypeSection() const;
  SourceSection getConstraintSection() const;

  // The embedding interface's description of the alias: made on the first call in the
  // context's declaration graph, then the same object.
  const TypeAlias& exportTypeAlias();

  VmTyped* getMirror();
  Value getModuleMirror();
  Value getTypeParameterMirrors();

  bool equals(const Value& other) override { return other.heap() == this; }
  // The hash of the qualified name.
  int32_t hashCode() override;
  // The simple name for an alias of the base module, else the qualified name.
  std::u16string toString() override;
  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;
  void force(bool) override {}
  VmClass* getVmClass() const override;

  void clearReferences() override;
  HeapObject& cycleHeapObject() override { return *this; }

 private:
  VmTypeAlias(SourceSection sourceSection, SourceSection headerSection, std::vector<SourceSection> docComment,
              int32_t modifiers, std::vector<Ref<VmTyped>> annotations, std::string simpleName, Ref<VmTyped> module,
              std::string qualifiedName, std::vector<std::shared_ptr<TypeParameter>> typeParameters,
              Ref<ast::VmFrame> enclosingFrame);

  SourceSection sourceSection_;
  SourceSection headerSection_;
  std::vector<SourceSection> docComment_;
  std::vector<Ref<VmTyped>> annotations_;
  std::string simpleName_;
  Ref<VmTyped> module_;
  std::string qualifiedName_;
  std::vector<std::shared_ptr<TypeParameter>> typeParameters_;
  Ref<ast::VmFrame> enclosingFrame_;
  ast::type::TypeNode* typeNode_ = nullptr;
  Ref<VmTyped> mirror_;
  const TypeAlias* exported_ = nullptr;  // owned by the context's declaration graph
  int32_t modifiers_;
  mutable int8_t bodyMayContainReference_ = -1;  // not asked yet
};

}  // namespace vyl::core::runtime
