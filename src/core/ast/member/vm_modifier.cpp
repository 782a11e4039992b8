// Reflection names and exported forms of modifier sets.
#include "core/ast/member/vm_modifier.h"

#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_set.h"

namespace vyl::core::ast::member {

// Turns a modifier bit set into names, a set of strings or enum values by testing one bit at a
// time in a fixed order. `LOCAL` and the internal marks give no entry, and `EXTERNAL` counts only
// for a class: 0x12 gives "open" and "external" for a class, but just "open" otherwise.
std::vector<std::string> VmModifier::getMirrorNames(int32_t modifiers, bool isClass) {
  std::vector<std::string> names;
  if (modifiers & ABSTRACT) names.push_back("abstract");
  if (modifiers & OPEN) names.push_back("open");
  if (modifiers & HIDDEN) names.push_back("hidden");
  if ((modifiers & EXTERNAL) && isClass) names.push_back("external");
  if (modifiers & FIXED) names.push_back("fixed");
  if (modifiers & CONST) names.push_back("const");
  return names;
}

// `Exported` has no value for `FIXED` or `CONST`, so these bits are dropped: 0x62 gives `OPEN`
// alone.
std::vector<VmModifier::Exported> VmModifier::exportModifiers(int32_t modifiers, bool isClass) {
  std::vector<Exported> result;
  if (modifiers & ABSTRACT) result.push_back(Exported::ABSTRACT);
  if (modifiers & OPEN) result.push_back(Exported::OPEN);
  if (modifiers & HIDDEN) result.push_back(Exported::HIDDEN);
  if ((modifiers & EXTERNAL) && isClass) result.push_back(Exported::EXTERNAL);
  return result;
}

}  // namespace vyl::core::ast::member

namespace vyl::core::ast::member {

// Builds on `getMirrorNames`, so both forms agree on which bits show.
runtime::Value VmModifier::getMirrors(int32_t modifiers, bool isClass) {
  runtime::VmSet::Builder b;
  for (const std::string& name : getMirrorNames(modifiers, isClass)) b.add(runtime::makeStringUtf8(name));
  return runtime::Value::of(b.buildSet());
}

}  // namespace vyl::core::ast::member
