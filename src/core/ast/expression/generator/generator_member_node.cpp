// The errors and checks that every member generator shares.
#include "core/ast/expression/generator/generator_member_node.h"

#include "core/ast/expression/primary/custom_this_nodes.h"
#include "core/ast/member/class_member.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::generator {

using runtime::BaseModule;
using runtime::MessageArgument;
using runtime::VmUtils;

// Builds the failures that member generators raise while a body runs, and answers which class a
// parent stands for. Errors start from the generator node's own exception builder, then may be
// moved to the header of the offending member. The typed-property check throws by itself, while
// the duplicate error is only returned, so its caller must throw it.
VmClass* booleanClass() { return runtime::baseClass(BaseModule::ClassId::Boolean); }

runtime::VmException GeneratorMemberNode::duplicateDefinition(const MemberKey& key, const ObjectMember& member,
                                                              const ObjectData&) const {
  return exceptionBuilder()
      .evalError("duplicateDefinition", {keyArgument(key)})
      .withSourceSection(member.getHeaderSection())
      .build();
}

bool GeneratorMemberNode::checkIsValidTypedProperty(VmClass* clazz, const ObjectMember& member, bool locateAtHeader,
                                                    const ObjectData& data) const {
  // A local member is accepted before the lookup because its name need not be declared by the
  // class.
  if (member.isLocal()) return true;
  const runtime::Identifier* name = member.getName();
  bool declared = clazz->hasProperty(name);
  member::ClassProperty* property = declared ? clazz->getProperty(name) : nullptr;
  // A class still being built answers every name without a property record.
  if (declared && (!property || !(property->isConst() || property->isFixed()))) return true;

  // Reached only for a name the class does not declare, or one whose property record is const or
  // fixed.
  runtime::VmExceptionBuilder b = exceptionBuilder();
  if (!declared) {
    b.cannotFindProperty(clazz->prototype(), name, false, false);
  } else {
    // A property both const and fixed is reported as const.
    b.evalError(property->isConst() ? "cannotAssignConstProperty" : "cannotAssignFixedProperty", {MessageArgument(name)});
  }
  if (locateAtHeader) b.withSourceSection(member.getHeaderSection());
  runtime::VmException error = b.build();
  // The frame goes into the finished exception, so this step has to follow `build()`.
  insertFrameAtHeader(error, member, data);
  throw error;
}

void GeneratorMemberNode::insertFrameAtHeader(runtime::VmException& error, const ObjectMember& member,
                                              const ObjectData& data) {
  const SourceSection& header = member.getHeaderSection();
  // With no header section there is nothing to point at, and the error stays as it was.
  if (!header.isAvailable()) return;
  // The literal's root, not this node's: the generators of a literal also run in its copies.
  const VylRootNode* root = primary::enclosingRootNode(&data.literal());
  if (!root) return;
  error.insertStackFrame(root, VmUtils::createStackFrame(header, member.getQualifiedName()));
}

bool GeneratorMemberNode::isTypedObjectClass(const VmClass* clazz) {
  return clazz != dynamicClass() && clazz != listingClass() && clazz != mappingClass();
}

// A class parent means `new C { ... }`, so C itself is named; taking the class of that value would
// name the class of classes instead.
VmClass* GeneratorMemberNode::parentClass(const Value& parent) {
  if (auto* clazz = parent.dyn<VmClass>()) return clazz;
  return VmUtils::getClass(parent);
}

MessageArgument GeneratorMemberNode::keyArgument(const MemberKey& key) {
  if (const runtime::Identifier* name = key.identifier()) return MessageArgument(name);
  return MessageArgument::program("", key.value());
}

}  // namespace vyl::core::ast::expression::generator
