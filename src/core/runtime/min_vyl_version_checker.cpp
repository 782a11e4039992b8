// The minimum language version check, on an initialised module and on the header of a partly parsed one.
#include "core/runtime/min_vyl_version_checker.h"

#include "core/runtime/base_module.h"
#include "core/runtime/identifier.h"
#include "core/runtime/member_key.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/util/host_errors.h"
#include "parser/syntax/nodes.h"

namespace vyl::core::runtime {

namespace syntax = parser::syntax;

void MinVylVersionChecker::check(VmTyped* module, const ast::VylNode* importNode) {
  ModuleInfo* info = module->getModuleInfo();
  VmClass* moduleInfoClass = baseClass(BaseModule::ClassId::ModuleInfo);
  if (!info || !moduleInfoClass) return;
  for (const Ref<VmTyped>& annotation : info->getAnnotations()) {
    if (annotation->getVmClass() != moduleInfoClass) continue;
    Value version = VmUtils::readMember(annotation.get(), MemberKey(Identifier::get(std::string_view("minVylVersion"))));
    // The class's type has already checked the text against "\d{1,2}\.\d{1,2}\.\d{1,2}", but
    // `\d` takes every Unicode decimal digit and a version only ASCII ones: such a text is the
    // module's error, reported as the version parser words it, not an internal one.
    std::optional<Version> required;
    try {
      required = Version::parse(version.asString()->toUtf8());
    } catch (const util::IllegalArgumentError& e) {
      VmExceptionBuilder b;
      b.withOptionalLocation(importNode);
      throw b.adhocEvalError(e.message()).build();
    }
    doCheck(info->getModuleName(), *required, importNode);
    return;
  }
}

void MinVylVersionChecker::check(const std::string& moduleName, const syntax::Module* parsedModule,
                                 const ast::VylNode* importNode, std::u16string_view sourceText) {
  if (!parsedModule) return;
  const syntax::ModuleDecl* decl = parsedModule->getDecl();
  if (!decl) return;
  for (const syntax::Annotation* annotation : decl->getAnnotations()) {
    auto name = getLastIdText(annotation->getType());
    if (!name || *name != u"ModuleInfo") continue;
    const syntax::ObjectBody* body = annotation->getBody();
    if (!body) continue;
    for (const syntax::ObjectMember* member : body->getMembers()) {
      auto* property = member->as<syntax::ObjectMember::ObjectProperty>();
      if (!property) continue;
      const syntax::Identifier* id = property->getIdentifier();
      if (!id || syntax::Identifier::removeBackticks(id->getValue()) != u"minVylVersion") continue;
      const syntax::Expr* expr = property->getExpr();
      if (!expr) return;
      std::u16string text = expr->text(sourceText);
      // Only the quotes of a plain string literal are dropped. Anything else (a custom
      // delimiter, an interpolation, a text that is no version) says nothing reliable about the
      // required version, and must not hide the module's syntax error behind a parse failure.
      if (text.size() < 2) return;
      auto version = Version::parseOrNull(utf16ToUtf8(std::u16string_view(text).substr(1, text.size() - 2)));
      if (!version) return;
      doCheck(moduleName, *version, importNode);
      return;
    }
  }
}

void MinVylVersionChecker::doCheck(const std::string& moduleName, const Version& requiredVersion,
                                   const ast::VylNode* importNode) {
  const Version& running = Version::current();
  if (running.compareTo(requiredVersion) >= 0) return;
  VmExceptionBuilder b;
  b.withOptionalLocation(importNode);
  throw b.evalError("incompatibleVylVersion", {moduleName, requiredVersion.toString(), running.toString()}).build();
}

std::optional<std::u16string> MinVylVersionChecker::getLastIdText(const syntax::Type* type) {
  auto* declared = type ? type->as<syntax::Type::DeclaredType>() : nullptr;
  if (!declared) return std::nullopt;
  auto identifiers = declared->getName()->getIdentifiers();
  if (identifiers.empty()) return std::nullopt;
  return std::u16string(syntax::Identifier::removeBackticks(identifiers.back()->getValue()));
}

}  // namespace vyl::core::runtime
