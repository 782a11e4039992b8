// The composite errors of the error builder: type mismatches and the "cannot find" errors,
// with similar names suggested or the available ones listed.
#include <algorithm>
#include <set>

#include "core/runtime/lookup_suggestions.h"
#include "core/runtime/module_info.h"
#include "core/runtime/stack_trace_text.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::runtime {

namespace {

// Fills in the error builder for values of the wrong type and for keys, properties and methods
// that a lookup did not find. Each "cannot find" method first asks a suggestion search for similar
// names, then picks a message key by whether any came back and by the kind of receiver. With
// suggestions the message lists those; without them the property and method errors on an explicit
// receiver list the existing names, sorted by identifier. The small helpers turn classes, modules
// and names into message arguments, and a null class becomes a null value here so that callers
// need not test for it.
Value classValue(VmClass* c) { return c ? Value::ofHeap(c) : Value::null(); }

// The names of an object's members (the definitions of its whole chain, local ones left out),
// without duplicates, in the order of their UTF-16 code units.
std::vector<std::string> propertyNames(VmObjectLike* receiver, bool isRead) {
  std::set<const Identifier*, IdentifierNameLess> names;
  receiver->iterateMembers([&](const MemberKey& key, ObjectMember* member) {
    // Members without a name and keys that are not properties have nothing to offer as a property
    // name, so they are passed over.
    const Identifier* name = member->getName();
    if (!name || !key.isProperty()) return true;
    // External members count only for a read: with `isRead` false they are missing from the list.
    if (!isRead && member->isExternal()) return true;
    names.insert(name);
    return true;
  });
  std::vector<std::string> result;
  for (const Identifier* n : names) result.push_back(ReportText::replaceControls(n->toString()));
  return result;
}

// A null class gives an empty list. Sorting is done on the identifiers, before control characters
// are replaced, so the replacement cannot change the order. Unlike the set in `propertyNames`,
// this vector keeps names that compare equal.
std::vector<std::string> methodNames(VmClass* clazz) {
  if (!clazz) return {};
  std::vector<const Identifier*> ids;
  for (const auto& e : clazz->getAllMethods()) ids.push_back(e.key.identifier());
  std::sort(ids.begin(), ids.end(), IdentifierNameLess());
  std::vector<std::string> names;
  for (const Identifier* id : ids) names.push_back(ReportText::replaceControls(id->toString()));
  return names;
}

// Names come from data too (the keys of a parsed document become properties), so a name's
// terminal controls reach a report as visible characters, as a value's do.
template <class Candidates>
MessageArgument suggestionLines(const Candidates& candidates) {
  // Key and member candidates are different types; both fit because only `size()`, iteration and
  // `toString()` are used. The order of the search result is kept.
  std::vector<std::string> lines;
  lines.reserve(candidates.size());
  for (const auto& c : candidates) lines.push_back(ReportText::replaceControls(c.toString()));
  return MessageArgument::multiline(std::move(lines));
}

// Null passes through as null, which `cannotFindMethod` relies on for receivers that are not
// objects. The cast is valid only after the `isModuleObject()` test.
VmTyped* asModule(VmObjectLike* object) {
  return object && object->isModuleObject() ? static_cast<VmTyped*>(object) : nullptr;
}

// `module` must not be null; a module without info yields an empty name.
std::string moduleName(VmTyped* module) {
  ModuleInfo* info = module->getModuleInfo();
  return info ? info->getModuleName() : std::string();
}

}  // namespace

VmExceptionBuilder& VmExceptionBuilder::typeMismatch(const Value& value, VmClass* expected) {
  // Null has its own message with the literal text "null" in place of a class, and no "Value" row
  // is added.
  if (value.isNull()) return evalError("typeMismatchValue", {MessageArgument(classValue(expected)), "null"});
  // The returned reference is dropped because the call changes this builder; the next call then
  // adds the offending value as a program value.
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

// Only string keys can have similar spellings. A key such as 42 skips the search and gets the
// plain message, as does a string with no close match. `map` is dereferenced for string keys, so
// it must not be null.
VmExceptionBuilder& VmExceptionBuilder::cannotFindKey(VmMap* map, const Value& key) {
  if (key.isString()) {
    std::vector<KeyLookupSuggestions::Candidate> suggestions = KeyLookupSuggestions::forMap(*map, key.asString()->view());
    if (!suggestions.empty()) {
      return evalError("cannotFindKeyListCandidates", {MessageArgument::program("", key), suggestionLines(suggestions)});
    }
  }
  return evalError("cannotFindKey", {MessageArgument::program("", key)});
}

VmExceptionBuilder& VmExceptionBuilder::cannotFindMember(VmObjectLike* receiver, const MemberKey& key) {
  // A property key goes on as an explicit read; other keys are handled here as in `cannotFindKey`,
  // but searched in an object.
  if (key.isProperty()) return cannotFindProperty(receiver, key.identifier(), true, false);
  Value keyValue = key.toValue();
  if (keyValue.isString()) {
    std::vector<KeyLookupSuggestions::Candidate> suggestions =
        KeyLookupSuggestions::forObject(receiver, keyValue.asString()->view());
    if (!suggestions.empty()) {
      return evalError("cannotFindKeyListCandidates",
                       {MessageArgument::program("", keyValue), suggestionLines(suggestions)});
    }
  }
  return evalError("cannotFindKey", {MessageArgument::program("", keyValue)});
}

VmExceptionBuilder& VmExceptionBuilder::cannotFindProperty(VmObjectLike* receiver, const Identifier* name,
                                                           bool isRead, bool isImplicitReceiver) {
  // Methods are suggested only for a read, so a failed write is offered properties alone.
  // `receiver` is dereferenced from here on and must not be null.
  MemberLookupSuggestions::Kinds kinds{.properties = true, .methods = isRead};
  std::vector<MemberLookupSuggestions::Candidate> suggestions =
      MemberLookupSuggestions(receiver, receiver->getVmClass(), name, kinds, -1).find(isImplicitReceiver);
  VmTyped* module = asModule(receiver);
  if (suggestions.empty()) {
    // The implicit case is tested before the module case, here and below: a bare name looked up in
    // a module reports the scope message, not the module one. It also returns before the member
    // names are collected.
    if (isImplicitReceiver) return evalError("cannotFindPropertyInScope", {MessageArgument(name)});
    std::vector<std::string> names = propertyNames(receiver, isRead);
    if (module) {
      return evalError("cannotFindPropertyInModule", {MessageArgument(name), MessageArgument(moduleName(module)),
                                                      MessageArgument::multiline(std::move(names))});
    }
    // An object with no names to list shows "(none)". The emptiness test runs before the chosen
    // branch moves `names`, so the move cannot affect it.
    MessageArgument list = names.empty() ? MessageArgument("(none)") : MessageArgument::multiline(std::move(names));
    return evalError("cannotFindPropertyInObject",
                     {MessageArgument(name), MessageArgument(classValue(receiver->getVmClass())), std::move(list)});
  }
  if (isImplicitReceiver) {
    return evalError("cannotFindPropertyInScopeListCandidates", {MessageArgument(name), suggestionLines(suggestions)});
  }
  if (module) {
    return evalError("cannotFindPropertyInModuleListCandidates",
                     {MessageArgument(name), MessageArgument(moduleName(module)), suggestionLines(suggestions)});
  }
  return evalError("cannotFindPropertyInObjectListCandidates",
                   {MessageArgument(name), MessageArgument(classValue(receiver->getVmClass())),
                    suggestionLines(suggestions)});
}

VmExceptionBuilder& VmExceptionBuilder::cannotFindMethod(const Value& receiver, const Identifier* name,
                                                         int32_t argumentCount, bool isImplicitReceiver) {
  VmClass* clazz = VmUtils::getClass(receiver);
  VmObjectLike* object = asObjectLike(receiver);
  // A receiver that is not an object (an Int, a String) is looked up through its class's prototype.
  VmObjectLike* lookup = object ? object : (clazz ? clazz->prototype() : nullptr);
  // `lookup` is null when the value has no class or the class no prototype, so the implicit flag
  // is passed on only when there is an object to start from.
  std::vector<MemberLookupSuggestions::Candidate> suggestions =
      MemberLookupSuggestions(lookup, clazz, name, {}, argumentCount).find(isImplicitReceiver && lookup);
  // Tested on `object`, not `lookup`, so a class prototype is never taken for a module. For the
  // Int 5, `object` and `module` are null, the prototype is searched, and without suggestions the
  // error is `cannotFindMethodInClass`.
  VmTyped* module = asModule(object);
  if (suggestions.empty()) {
    if (isImplicitReceiver) return evalError("cannotFindMethodInScope", {MessageArgument(name)});
    if (module) {
      return evalError("cannotFindMethodInModule", {MessageArgument(name), MessageArgument(moduleName(module)),
                                                    MessageArgument::multiline(methodNames(clazz))});
    }
    return evalError("cannotFindMethodInClass", {MessageArgument(name), MessageArgument(classValue(clazz)),
                                                 MessageArgument::multiline(methodNames(clazz))});
  }
  if (isImplicitReceiver) {
    return evalError("cannotFindMethodInScopeListCandidates", {MessageArgument(name), suggestionLines(suggestions)});
  }
  if (module) {
    return evalError("cannotFindMethodInModuleListCandidates",
                     {MessageArgument(name), MessageArgument(moduleName(module)), suggestionLines(suggestions)});
  }
  return evalError("cannotFindMethodInClassListCandidates",
                   {MessageArgument(name), MessageArgument(classValue(clazz)), suggestionLines(suggestions)});
}

}  // namespace vyl::core::runtime
