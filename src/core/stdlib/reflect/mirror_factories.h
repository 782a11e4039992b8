// `MirrorFactories`: the objects of `vyl:reflect` that describe modules, classes, type aliases,
// members and types (mirrors), each made over the value it describes (its host).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/runtime/source.h"
#include "core/runtime/value.h"
#include "core/runtime/vm_typed.h"

namespace vyl::core {
class TypeParameter;
}
namespace vyl::core::ast::member {
class ClassProperty;
class ClassMethod;
}  // namespace vyl::core::ast::member
namespace vyl::core::runtime {
class VmClass;
class VmTypeAlias;
}  // namespace vyl::core::runtime

namespace vyl::core::stdlib::reflect {

using runtime::Ref;
using runtime::Value;
using runtime::VmTyped;

// Every mirror's properties are computed when first read and cached in the mirror. The
// declaration mirrors (module, class, type alias) are made once per declaration by the
// declaration itself (`VmClass::getMirror`, ...); every other mirror is made new.
class MirrorFactories {
 public:
  MirrorFactories() = delete;

  // Declarations.
  static Ref<VmTyped> module(VmTyped* module);
  static Ref<VmTyped> clazz(runtime::VmClass* clazz);
  static Ref<VmTyped> typeAlias(runtime::VmTypeAlias* alias);
  static Ref<VmTyped> property(ast::member::ClassProperty* property);
  static Ref<VmTyped> method(ast::member::ClassMethod* method);
  static Ref<VmTyped> methodParameter(std::string name, Value typeMirror);
  static Ref<VmTyped> typeParameter(std::shared_ptr<TypeParameter> typeParameter);
  static Ref<VmTyped> sourceLocation(const runtime::SourceSection& section);

  // Types made from values.
  static Ref<VmTyped> declaredType(Value referent, Value typeArguments);
  static Ref<VmTyped> functionType(Value parameterTypes, Value returnType);
  static Ref<VmTyped> nullableType(Value member);
  static Ref<VmTyped> unionType(Value members);
  static Ref<VmTyped> stringLiteralType(Value text);
  static Ref<VmTyped> typeVariable(Value referent);
  static Ref<VmTyped> moduleType();
  static Ref<VmTyped> nothingType();
  static Ref<VmTyped> unknownType();

  // The host of a mirror made over a value (a `Class` mirror's `VmClass`, ...), or null.
  static runtime::HeapObject* hostOf(const Value& mirror);
  // The text of a declaration's doc comment (markers stripped, lines joined by LF), or null.
  static Value docCommentText(const std::vector<runtime::SourceSection>& docComment);
};

}  // namespace vyl::core::stdlib::reflect
