// `MinVylVersionChecker`: refuses a module whose `ModuleInfo` annotation needs a newer language version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/version.h"

namespace vyl::parser::syntax {
class Module;
class Type;
}  // namespace vyl::parser::syntax
namespace vyl::core::ast {
class VylNode;
}

namespace vyl::core::runtime {

class VmTyped;

class MinVylVersionChecker {
 public:
  // On an initialised module: the first annotation of the base module's class `ModuleInfo`.
  static void check(VmTyped* module, const ast::VylNode* importNode);
  // On the header of a partly parsed module (after a syntax error), from its source text
  // alone. A header whose `minVylVersion` is not a plain version string is skipped, so the
  // syntax error is reported.
  static void check(const std::string& moduleName, const parser::syntax::Module* parsedModule,
                    const ast::VylNode* importNode, std::u16string_view sourceText);
  // "incompatibleVylVersion" when the running version is lower, located at the import when
  // there is one.
  static void doCheck(const std::string& moduleName, const Version& requiredVersion, const ast::VylNode* importNode);
  // The simple name of a declared type, backticks removed; none for other types.
  static std::optional<std::u16string> getLastIdText(const parser::syntax::Type* type);
};

}  // namespace vyl::core::runtime
