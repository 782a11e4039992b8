// The composite errors of the error builder: type mismatches and the "cannot find" errors.
#include <algorithm>
#include <set>

#include "core/ast/member/function_nodes.h"
#include "core/runtime/base_module.h"
#include "core/runtime/lookup_suggestions.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"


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

using Suggestion = MemberLookupSuggestions::Member;

void addPropertyCandidates(MemberLookupSuggestions& s, const VmObjectLike* object, bool localsAllowed) {
  std::vector<Suggestion> members;
  for (const auto& entry : *object->getMembers()) {
    const ObjectMember* m = entry.value.get();
    if (!m->getName()) continue;
    members.push_back(Suggestion{m->getName()->name(), m->isLocal(), m->getName()->toString(), -1});
  }
  s.addPropertyCandidates(members, localsAllowed);
}

template <class Table>
void addMethodCandidates(MemberLookupSuggestions& s, const Table& methods, bool localsAllowed) {
  std::vector<Suggestion> candidates;
  for (const auto& entry : methods) {
    const ast::member::ClassMethod* m = entry.value.get();
    auto* function = m->functionNode<ast::member::FunctionNode>();
    std::optional<std::string> signature = m->getCallSignature();
    candidates.push_back(Suggestion{m->getName()->name(), m->isLocal(), signature ? *signature : m->getName()->toString(),
                                    function ? function->paramCount() : -1});
  }
  s.addMethodCandidates(candidates, localsAllowed);
}

// Names similar to `name` that the lookup could have meant: for an implicit lookup the members
// of every enclosing object outward and of the base module, then (in every case) those of the
// receiver and its parents and the methods of its class.
std::vector<std::string> findSuggestions(VmObjectLike* receiver, const Identifier* name,
                                         MemberLookupSuggestions::Kinds kinds, int lookupArity,
                                         bool isImplicitReceiver) {
  MemberLookupSuggestions s(name->name(), kinds, lookupArity);
  if (isImplicitReceiver) {
    for (VmObjectLike* o = receiver; o;) {
      addPropertyCandidates(s, o, true);
      if (o->isPrototype() && o->getVmClass()) addMethodCandidates(s, o->getVmClass()->getDeclaredMethods(), true);
      ast::VmFrame* frame = o->getEnclosingFrame();
      o = frame ? asObjectLike(frame->owner()) : nullptr;
    }
    VmClass* any = baseClass(BaseModule::ClassId::Any);
    if (VmTyped* base = any ? any->getModule() : nullptr) {
      addPropertyCandidates(s, base, false);
      if (base->getVmClass()) addMethodCandidates(s, base->getVmClass()->getAllMethods(), false);
    }
  }
  for (VmObjectLike* o = receiver; o; o = o->getParent()) addPropertyCandidates(s, o, false);
  if (VmClass* clazz = receiver->getVmClass()) addMethodCandidates(s, clazz->getAllMethods(), false);
  std::vector<std::string> result;
  for (const auto& c : s.sorted()) result.push_back(c.toString());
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
  std::vector<std::string> suggestions =
      findSuggestions(receiver, name, MemberLookupSuggestions::Kinds{true, isRead}, -1, isImplicitReceiver);
  if (!suggestions.empty()) {
    MessageArgument list = MessageArgument::multiline(std::move(suggestions));
    if (isImplicitReceiver) return evalError("cannotFindPropertyInScopeListCandidates", {MessageArgument(name), list});
    if (receiver->isModuleObject()) {
      auto* module = static_cast<VmTyped*>(receiver);
      return evalError("cannotFindPropertyInModuleListCandidates",
                       {MessageArgument(name), MessageArgument(module->getModuleInfo()->getModuleName()), list});
    }
    return evalError("cannotFindPropertyInObjectListCandidates",
                     {MessageArgument(name), MessageArgument(classValue(receiver->getVmClass())), list});
  }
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
  VmClass* clazz = VmUtils::getClass(receiver);
  VmObjectLike* object = asObjectLike(receiver);
  std::vector<std::string> suggestions;
  if (VmObjectLike* lookup = object ? object : (clazz ? clazz->prototype() : nullptr))
    suggestions = findSuggestions(lookup, name, MemberLookupSuggestions::Kinds{true, true}, argumentCount,
                                  isImplicitReceiver);
  if (!suggestions.empty()) {
    MessageArgument list = MessageArgument::multiline(std::move(suggestions));
    if (isImplicitReceiver) return evalError("cannotFindMethodInScopeListCandidates", {MessageArgument(name), list});
    if (object && object->isModuleObject()) {
      auto* module = static_cast<VmTyped*>(object);
      return evalError("cannotFindMethodInModuleListCandidates",
                       {MessageArgument(name), MessageArgument(module->getModuleInfo()->getModuleName()), list});
    }
    return evalError("cannotFindMethodInClassListCandidates",
                     {MessageArgument(name), MessageArgument(classValue(clazz)), list});
  }
  if (isImplicitReceiver) return evalError("cannotFindMethodInScope", {MessageArgument(name)});
  std::vector<std::string> names;
  if (clazz) {
    std::vector<const Identifier*> ids;
    for (const auto& e : clazz->getAllMethods()) ids.push_back(e.key.identifier());
    std::sort(ids.begin(), ids.end(), IdentifierNameLess());
    for (const Identifier* id : ids) names.push_back(id->toString());
  }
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
