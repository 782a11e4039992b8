// Settings of renderer and parser objects, and the class tests that renderers share.
#include "core/stdlib/renderer_support.h"

#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::stdlib {

using namespace vyl::core::runtime;
using Id = BaseModule::ClassId;

// Reads settings from renderer and parser objects and checks their types before native code uses
// them. `readSetting` fetches a member by name, and the `expect` functions either unwrap the value
// or throw a type mismatch. The string and boolean readers chain the two steps. The remaining
// functions classify values for renderers and append the text of render directives.
Value readSetting(VmObjectLike* object, std::string_view name, const ast::VylNode* callNode) {
  return VmUtils::readMember(object, MemberKey(Identifier::get(name)), callNode);
}

VmString* expectString(const Value& value) {
  if (!value.isString()) throw VmExceptionBuilder().typeMismatch(value, baseClass(Id::String)).build();
  return value.asString();
}

bool expectBoolean(const Value& value) {
  if (!value.isBoolean()) throw VmExceptionBuilder().typeMismatch(value, baseClass(Id::Boolean)).build();
  return value.asBoolean();
}

// Nothing is converted: a value of another kind throws, even if it could be turned into an
// integer.
int64_t expectInt(const Value& value) {
  if (!value.isInt()) throw VmExceptionBuilder().typeMismatch(value, baseClass(Id::Int)).build();
  return value.asInt();
}

VmMapping* expectMapping(const Value& value) {
  VmMapping* m = value.dyn<VmMapping>();
  if (!m) throw VmExceptionBuilder().typeMismatch(value, baseClass(Id::Mapping)).build();
  return m;
}

// No call node is passed, so the member is read with a null node. The text is returned as a
// separate UTF-8 string.
std::string readStringSetting(VmObjectLike* object, std::string_view name) {
  return expectString(readSetting(object, name))->toUtf8();
}

bool readBooleanSetting(VmObjectLike* object, std::string_view name) {
  return expectBoolean(readSetting(object, name));
}

// A value for which no class is found is shown as the plain string "unknown", so building an error
// message doesn't itself fail.
MessageArgument classArgument(const Value& value) {
  if (VmClass* c = VmUtils::getClass(value)) return MessageArgument(c->self());
  return MessageArgument(std::string("unknown"));
}

// Both names are needed, since modules may reuse a simple name: "vyl.xml" and "vyl.jsonnet" each
// have a `Renderer`. A null class is simply not a match.
bool isClassNamed(const VmClass* clazz, std::string_view moduleUri, std::string_view simpleName) {
  if (!clazz) return false;
  const VClassInfo& info = clazz->getClassInfo();
  return info.simpleName() == simpleName && info.moduleUri() == moduleUri;
}

// Compares class pointers, so an object of a subclass doesn't count. `value` must not be null, but
// a null directive class gives false.
bool isRenderDirective(const VmTyped* value) {
  VmClass* directive = baseClass(Id::RenderDirective);
  return directive && value->getVmClass() == directive;
}

bool isRenderDirective(const Value& value) {
  const VmTyped* t = value.dyn<VmTyped>();
  return t && isRenderDirective(t);
}

// Adds to what `out` already holds. If the text isn't a String, the exception comes before
// anything is appended.
void appendDirectiveText(VmTyped* directive, std::string& out) {
  expectString(VmUtils::readTextProperty(directive))->appendUtf8(out);
}

}  // namespace vyl::core::stdlib
