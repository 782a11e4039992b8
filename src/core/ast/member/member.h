// `member.Member`, the base of the member records, and `Lambda`, the member of a function
// literal or amended function value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/ast/member/vm_modifier.h"
#include "core/runtime/heap_object.h"
#include "core/runtime/identifier.h"
#include "core/runtime/source.h"

namespace vyl::core::ast::member {

using runtime::Identifier;
using runtime::SourceSection;

// A member record describes one declaration: where it stands, its modifiers, its name and
// qualified name. Records are reference-counted and immutable once their set-once fields are
// filled; they carry no evaluation state, and equality is identity.
class Member : public runtime::HeapObject {
 public:
  const SourceSection& getSourceSection() const { return sourceSection_; }
  const SourceSection& getHeaderSection() const { return headerSection_; }
  int32_t getModifiers() const { return modifiers_; }
  // The property or method name; null for elements, entries and lambdas.
  const Identifier* getName() const { return name_; }
  const std::string& getQualifiedName() const { return qualifiedName_; }

  // The name, for an object member; the name with the parameters, for a class method.
  virtual std::optional<std::string> getCallSignature() const { return std::nullopt; }

  bool isAbstract() const { return VmModifier::isAbstract(modifiers_); }
  bool isOpen() const { return VmModifier::isOpen(modifiers_); }
  bool isLocal() const { return VmModifier::isLocal(modifiers_); }
  bool isHidden() const { return VmModifier::isHidden(modifiers_); }
  bool isExternal() const { return VmModifier::isExternal(modifiers_); }
  bool isFixed() const { return VmModifier::isFixed(modifiers_); }
  bool isConst() const { return VmModifier::isConst(modifiers_); }
  bool isImport() const { return VmModifier::isImport(modifiers_); }
  bool isClass() const { return VmModifier::isClass(modifiers_); }
  bool isTypeAlias() const { return VmModifier::isTypeAlias(modifiers_); }
  bool isEntry() const { return VmModifier::isEntry(modifiers_); }
  bool isElement() const { return VmModifier::isElement(modifiers_); }
  bool isGlob() const { return VmModifier::isGlob(modifiers_); }
  bool isLocalOrHiddenOrExternal() const { return VmModifier::isLocalOrHiddenOrExternal(modifiers_); }
  bool isAbstractOrLocalOrExternal() const { return VmModifier::isAbstractOrLocalOrExternal(modifiers_); }

 protected:
  Member(SourceSection sourceSection, SourceSection headerSection, int32_t modifiers, const Identifier* name,
         std::string qualifiedName)
      : HeapObject(runtime::HeapKind::Member),
        sourceSection_(std::move(sourceSection)),
        headerSection_(std::move(headerSection)),
        modifiers_(modifiers),
        name_(name),
        qualifiedName_(std::move(qualifiedName)) {}

 private:
  SourceSection sourceSection_;
  SourceSection headerSection_;
  int32_t modifiers_;
  const Identifier* name_;
  std::string qualifiedName_;
};

// The member of a function literal (or of an amended function value): one section serves as
// source and header, no modifiers, no name; its creator gives the qualified name.
class Lambda final : public Member {
 public:
  static runtime::Ref<Lambda> create(SourceSection section, std::string qualifiedName) {
    return runtime::Ref<Lambda>(new Lambda(std::move(section), std::move(qualifiedName)));
  }

 private:
  Lambda(SourceSection section, std::string qualifiedName)
      : Member(section, section, 0, nullptr, std::move(qualifiedName)) {}
};

}  // namespace vyl::core::ast::member
