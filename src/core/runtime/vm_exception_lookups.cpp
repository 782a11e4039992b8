// The composite errors of the error builder: type mismatches and the "cannot find" errors.
#include <algorithm>
#include <set>

#include "core/runtime/module_info.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

// The similar-name suggestions ("Did you mean any of the following?") belong to the
// diagnostics' suggestion search; until it is built these errors take the branches without
// suggestions, which list what is available.

namespace vyl::core::runtime {

namespace {

Value classValue(VmClass* c) { return c ? Value::ofHeap(c) : Value::null(); }

std::vector<std::string> propertyNames(VmObjectLike* receiver, bool isRead) {
  std::set<const Identifier*, IdentifierNameLess> names;
  receiver->iterateMembers([&](const MemberKey& key, ObjectMember* member) {
    const Identifier* name = member->getName();
    if (!name || !key.isProperty()) return true;
    if (!isRead && member->isExternal()) return true;
    names.insert(name);
    return true;
  });
  std::vector<std::string> result;
  for (const Identifier* n : names) result.push_back(n->toString());
  return result;
}

}  // namespace

VmExceptionBuilder& VmExceptionBuilder::typeMismatch(const Value& value, VmClass* expected) {
  if (value.isNull()) return evalError("typeMismatchValue", {MessageArgument(classValue(expected)), "null"});
  evalError("typeMismatch",
            {MessageArgument(classValue(expected)), MessageArgument(classValue(VmUtils::getClass(value)))});
  return withProgramValue("Value", value);
}

VmExceptionBuilder& VmExceptionBuilder::typeMismatch(const Value& value, VmClass* expected1, VmClass* expected2) {
  if (value.isNull()) {
    return evalError("typeMismatchValue2",
                     {MessageArgument(classValue(expected1)), MessageArgument(classValue(expected2)), "null"});
  }
  evalError("typeMismatch2", {MessageArgument(classValue(expected1)), MessageArgument(classValue(expected2)),
                              MessageArgument(classValue(VmUtils::getClass(value)))});
  return withProgramValue("Value", value);
}

VmExceptionBuilder& VmExceptionBuilder::cannotFindKey(VmMap* map, const Value& key) {
  (void)map;
  return evalError("cannotFindKey", {MessageArgument::program("", key)});
}

VmExceptionBuilder& VmExceptionBuilder::cannotFindMember(VmObjectLike* receiver, const MemberKey& key) {
  if (key.isProperty()) return cannotFindProperty(receiver, key.identifier(), true, false);
  return evalError("cannotFindKey", {MessageArgument::program("", key.toValue())});
}

VmExceptionBuilder& VmExceptionBuilder::cannotFindProperty(VmObjectLike* receiver, const Identifier* name,
                                                           bool isRead, bool isImplicitReceiver) {
  if (isImplicitReceiver) return evalError("cannotFindPropertyInScope", {MessageArgument(name)});
  std::vector<std::string> names = propertyNames(receiver, isRead);
  if (receiver->isModuleObject()) {
    auto* module = static_cast<VmTyped*>(receiver);
    return evalError("cannotFindPropertyInModule",
                     {MessageArgument(name), MessageArgument(module->getModuleInfo()->getModuleName()),
                      MessageArgument::multiline(std::move(names))});
  }
  MessageArgument list = names.empty() ? MessageArgument("(none)") : MessageArgument::multiline(std::move(names));
  return evalError("cannotFindPropertyInObject",
                   {MessageArgument(name), MessageArgument(classValue(receiver->getVmClass())), std::move(list)});
}

VmExceptionBuilder& VmExceptionBuilder::cannotFindMethod(const Value& receiver, const Identifier* name,
                                                         int32_t argumentCount, bool isImplicitReceiver) {
  (void)argumentCount;
  if (isImplicitReceiver) return evalError("cannotFindMethodInScope", {MessageArgument(name)});
  VmClass* clazz = VmUtils::getClass(receiver);
  std::vector<std::string> names;
  if (clazz) {
    std::vector<const Identifier*> ids;
    for (const auto& e : clazz->getAllMethods()) ids.push_back(e.key.identifier());
    std::sort(ids.begin(), ids.end(), IdentifierNameLess());
    for (const Identifier* id : ids) names.push_back(id->toString());
  }
  VmObjectLike* object = asObjectLike(receiver);
  if (object && object->isModuleObject()) {
    auto* module = static_cast<VmTyped*>(object);
    return evalError("cannotFindMethodInModule",
                     {MessageArgument(name), MessageArgument(module->getModuleInfo()->getModuleName()),
                      MessageArgument::multiline(std::move(names))});
  }
  return evalError("cannotFindMethodInClass", {MessageArgument(name), MessageArgument(classValue(clazz)),
                                               MessageArgument::multiline(std::move(names))});
}

}  // namespace vyl::core::runtime
