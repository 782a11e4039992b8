// Setting up a build and laying out a module: header, imports, names, annotations, supertype
// and members; import clauses and the resolution of import strings.
#include <algorithm>
#include <atomic>
#include <cctype>

#include "core/ast/builder/ast_builder.h"
#include "core/ast/builder/pending_nodes.h"
#include "core/ast/expression/literal/amend_module_node.h"
#include "core/ast/expression/unary/import_nodes.h"
#include "core/ast/expression/unary/read_nodes.h"
#include "core/ast/member/class_nodes.h"
#include "core/ast/member/member_body_nodes.h"
#include "core/ast/member/vm_modifier.h"
#include "core/ast/module_node.h"
#include "core/ast/node_arena.h"
#include "core/runtime/base_module.h"
#include "core/runtime/module_loading_services.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_class.h"
#include "core/util/io_utils.h"
#include "core/util/uri.h"
#include "core/vclass_info.h"

namespace vyl::core::ast::builder {

using member::VmModifier;
using runtime::Identifier;
using runtime::MemberKey;
using runtime::MessageArgument;

namespace {

// One flag for the whole process, shared by all builders. It is atomic, so it can be set and read
// from different threads without a lock.
std::atomic<bool> testModeProperty{false};

// Only `a` is lowered, so `b` must already be in lower case. The cast to `unsigned char` is
// required because `std::tolower` is undefined for negative values, which bytes above 0x7f can
// have as plain `char`.
bool equalsIgnoreCase(const std::string& a, const char* b) {
  std::string lower;
  for (char c : a) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == b;
}

}  // namespace

std::string AstBuilder::inferModuleName(const std::string& uri) {
  // The rule of module keys, so that a module and its imports are named alike everywhere (a
  // syntax error's report takes the name from the key); package URIs name files in the fragment.
  util::Uri parsed = util::Uri::parse(uri);
  return util::IoUtils::inferModuleName(parsed, parsed.hasScheme("package") || parsed.hasScheme("projectpackage"));
}

// Only "true", in any mixture of case, switches the mode on. Another value, such as "yes" or "1",
// switches it off.
void AstBuilder::setTestModeProperty(const std::string& value) { testModeProperty = equalsIgnoreCase(value, "true"); }

bool AstBuilder::isTestMode() { return testModeProperty; }

// Works out the module's description from its header before a builder exists, because the
// constructor needs it. Without a module declaration the header section is empty at offset 0. A
// module without a declared name takes one from its URI.
std::shared_ptr<AstBuilder> AstBuilder::create(Ref<runtime::Source> source, const syntax::Module& module,
                                               ModuleKeyInfo moduleKey, runtime::ModuleLoadingServices* services) {
  const syntax::ModuleDecl* decl = module.getDecl();
  auto section = [&](parser::Span span) { return SourceSection(source.get(), span.charIndex, span.length); };
  SourceSection headerSection = decl ? section(decl->headerSpan()) : SourceSection(source.get(), 0, 0);
  std::vector<SourceSection> docSections;
  if (decl && decl->getDocComment())
    for (parser::Span span : decl->getDocComment()->getSpans()) docSections.push_back(section(span));
  std::string moduleName = decl && decl->getName() ? runtime::utf16ToUtf8(decl->getName()->text())
                                                   : inferModuleName(moduleKey.uri);
  const syntax::ExtendsOrAmendsClause* clause = decl ? decl->getExtendsOrAmendsDecl() : nullptr;
  // Only `amends` sets this flag. It later decides in `visitModule` whether the body becomes an
  // amended object or a class, so `extends` and a missing clause share the class path.
  bool isAmend = clause && clause->getType() == syntax::ExtendsOrAmendsClause::Type::AMENDS;
  auto info = runtime::makeRef<runtime::ModuleInfo>(headerSection, section(module.span()), std::move(docSections),
                                                    std::move(moduleName), moduleKey.uri, isAmend);
  // `source` and `moduleKey` are moved only here, after the sections, the name and the URI have
  // been read from them.
  return std::make_shared<AstBuilder>(std::move(source), std::move(info), std::move(moduleKey), services);
}

// The member name comes from the scope that is current at the time of the call, so build the
// exception while the scope of the faulty code is still entered.
runtime::VmExceptionBuilder AstBuilder::exceptionBuilder() const {
  runtime::VmExceptionBuilder b;
  b.withMemberName(symbolTable_.currentScope().qualifiedName());
  return b;
}

// Always throws. Callers depend on that and go on without a return, as `visitIntLiteralExpr` does
// after a failed parse.
void AstBuilder::fail(const std::string& key, std::vector<MessageArgument> args, const SourceSection& section) const {
  throw exceptionBuilder().evalError(key, std::move(args)).withSourceSection(section).build();
}

// Reports an internal error and never returns. The node type in the signature lets visit methods
// use it where a node is expected.
VylNode* AstBuilder::unexpected(const syntax::Node& node) const {
  throw exceptionBuilder()
      .bug("The AST builder met `" + std::string(syntax::nodeKindName(node.kind())) + "` where it does not belong.")
      .withSourceSection(createSourceSection(&node))
      .build();
}

// Backticks only quote a name, so a name written with them and the same name without them give the
// same identifier.
std::u16string AstBuilder::identifierName(const syntax::Identifier* identifier) const {
  return std::u16string(syntax::Identifier::removeBackticks(identifier->getValue()));
}

std::string AstBuilder::identifierText(const syntax::Identifier* identifier) const {
  return runtime::utf16ToUtf8(identifierName(identifier));
}

// The common entry for building a subexpression. A null result from `dispatch` becomes an internal
// error here, so callers can use the returned node unchecked. The cast requires that the visit
// method of each expression kind returns an `ExpressionNode`.
ExpressionNode* AstBuilder::visitExpr(const syntax::Expr& e) {
  runtime::StackGuard::check();  // nesting deep enough to exhaust the stack ends in an orderly error
  VylNode* node = dispatch(e);
  if (!node) unexpected(e);
  return static_cast<ExpressionNode*>(node);
}

// Reads whichever scope is current, so it describes the module's frame only when called with the
// module scope on top.
FrameDescriptor AstBuilder::buildModuleFrameDescriptor() const {
  return symbolTable_.currentScope().frameDescriptorBuilder().build();
}

VylNode* AstBuilder::visitAmendsExpr(const syntax::Expr::AmendsExpr& e) {
  ExpressionNode* parent = visitExpr(*e.getExpr());
  return doVisitObjectBody(*e.getBody(), parent);
}

// The order of the steps matters: modifiers, imports, registration of names, annotations,
// supertype, members. Names have to be in the scope before annotations or member bodies are built,
// so that an expression can refer to a member declared further down.
ModuleNode* AstBuilder::visitModule(const syntax::Module& module) {
  const syntax::ModuleDecl* decl = module.getDecl();
  int32_t modifiers = 0;
  if (decl) {
    modifiers = doVisitModifiers(decl->getModifiers(), VmModifier::ABSTRACT | VmModifier::OPEN, "invalidModuleModifier");
    // An amending module may carry no modifier at all, hence the empty set of allowed ones. The
    // first pass has already rejected what no module may have, under its own message, so `open` on
    // an amending module is reported by this second pass.
    if (moduleInfo_->isAmend()) modifiers = doVisitModifiers(decl->getModifiers(), 0, "invalidAmendingModuleModifier");
  }
  // A module that is neither `abstract` nor `open` is closed. Amending modules end up here with no
  // modifiers and are therefore closed as well.
  scope().setClosed(!(modifiers & (VmModifier::ABSTRACT | VmModifier::OPEN)));

  std::vector<Ref<ObjectMember>> imports;
  // Imports come before the registration of names because an import without an alias gets its name
  // only once its URI has been resolved.
  for (const syntax::ImportClause* clause : module.getImports()) imports.push_back(doVisitImportClause(*clause));

  registerModuleScopeNames(module, imports);

  std::vector<ExpressionNode*> annotations;
  if (decl) annotations = doVisitAnnotations(decl->getAnnotations(), nullptr);

  const syntax::ExtendsOrAmendsClause* clause = decl ? decl->getExtendsOrAmendsDecl() : nullptr;
  // `extends` and `amends` both import their target in the same way. With no clause the supertype
  // is the base module's `Module` class.
  ExpressionNode* supertypeNode =
      clause ? doVisitImport(false, *clause, *clause->getUrl())
             : resolveBaseModuleClass(Identifier::MODULE, runtime::baseClass(runtime::BaseModule::ClassId::Module));

  std::vector<const syntax::Class*> classes = module.getClasses();
  std::vector<const syntax::TypeAlias*> typeAliases = module.getTypeAliases();
  std::vector<const syntax::ClassProperty*> properties = module.getProperties();
  std::vector<const syntax::ClassMethod*> methods = module.getMethods();
  NameSet names;
  // Leaves room for a load factor of 0.75: six names reserve 6 / 0.75 + 1 = 9. Methods are not
  // counted, as they are not entered in this set.
  names.reserve(static_cast<size_t>((imports.size() + classes.size() + typeAliases.size() + properties.size()) / 0.75 + 1));

  ExpressionNode* body;
  if (moduleInfo_->isAmend()) {
    // When amending, properties are object members and share one map with imports, classes and
    // type aliases. The methods are added to the same map below.
    Ref<runtime::MemberMap> members = doVisitModuleProperties(imports, classes, typeAliases, properties, names);
    for (const syntax::ClassMethod* method : methods) {
      Ref<ObjectMember> m =
          doVisitObjectMethod(*method, method->getModifiers(), method->getHeaderSpan(), method->getName(),
                              method->getParameterList(), method->getTypeParameterList(), method->getExpr(),
                              method->getTypeAnnotation(), true);
      members->put(MemberKey(m->getName()), m);
    }
    body = makeNode<expression::literal::AmendModuleNode>(moduleInfo_->getSourceSection(), members,
                                                         std::move(annotations), moduleInfo_, supertypeNode);
  } else {
    SourceSection supertypeSection = supertypeNode->getSourceSection();
    // The property list is left empty because the properties of a module class are built as class
    // properties on the next line. Both calls share `names`, so a property that clashes with a
    // class or type alias is still noticed.
    Ref<runtime::MemberMap> prototypeMembers = doVisitModuleProperties(imports, classes, typeAliases, {}, names);
    std::vector<member::UnresolvedPropertyNode*> classProperties = doVisitClassProperties(properties, names);
    auto classInfo = VClassInfo::get(moduleInfo_->getModuleName(), "ModuleClass", moduleKey_.uri);
    // Properties and methods are built into locals before `makeNode`, which fixes their build
    // order; as call arguments they could be built in either order.
    std::vector<member::UnresolvedMethodNode*> classMethods = doVisitMethodDefs(methods);
    body = makeNode<member::ClassNode>(moduleInfo_->getSourceSection(), moduleInfo_->getHeaderSection(),
                                       moduleInfo_->getDocComment(), std::move(annotations), classInfo,
                                       std::vector<std::shared_ptr<TypeParameter>>{}, moduleInfo_,
                                       pending::declaredType(supertypeSection, supertypeNode), prototypeMembers,
                                       std::move(classProperties), std::move(classMethods), modifiers);
  }
  return makeNode<ModuleNode>(moduleInfo_->getSourceSection(), moduleInfo_->getModuleName(), body);
}

// Enters names only, without building any body. The imports are already built and bring their own
// name and modifiers; for the rest just the local flag is recorded. That flag is also part of the
// identifier, so it has to be worked out the same way where the member itself is built.
void AstBuilder::registerModuleScopeNames(const syntax::Module& module, const std::vector<Ref<ObjectMember>>& imports) {
  SymbolTable::Scope& s = scope();
  for (const Ref<ObjectMember>& m : imports) s.addProperty(m->getName(), m->getModifiers());
  auto declare = [&](const syntax::Identifier* name, syntax::NodeList<syntax::Modifier> modifiers) {
    bool local = hasLocalModifier(modifiers);
    s.addProperty(Identifier::property(identifierName(name), local), local ? VmModifier::LOCAL : 0);
  };
  for (const syntax::Class* c : module.getClasses()) declare(c->getName(), c->getModifiers());
  for (const syntax::TypeAlias* t : module.getTypeAliases()) declare(t->getName(), t->getModifiers());
  for (const syntax::ClassProperty* p : module.getProperties()) declare(p->getName(), p->getModifiers());
  for (const syntax::ClassMethod* m : module.getMethods()) {
    bool local = hasLocalModifier(m->getModifiers());
    s.addMethod(Identifier::method(identifierName(m->getName()), local), local ? VmModifier::LOCAL : 0);
  }
}

// Builds the members in a fixed order: imports, classes, type aliases, properties. A clash is
// reported at the later one in this order, whatever the order in the source: a class and a
// property of the same name give an error at the property.
Ref<runtime::MemberMap> AstBuilder::doVisitModuleProperties(const std::vector<Ref<ObjectMember>>& imports,
                                                            const std::vector<const syntax::Class*>& classes,
                                                            const std::vector<const syntax::TypeAlias*>& typeAliases,
                                                            const std::vector<const syntax::ClassProperty*>& properties,
                                                            NameSet& names) {
  Ref<runtime::MemberMap> members =
      runtime::MemberMap::create(imports.size() + classes.size() + typeAliases.size() + properties.size());
  auto put = [&](const Ref<ObjectMember>& m) {
    // The check comes before the insertion, so a duplicate ends the build before the map is
    // touched.
    checkDuplicateMember(m->getName(), m->getHeaderSection(), names);
    members->put(MemberKey(m->getName()), m);
  };
  for (const Ref<ObjectMember>& m : imports) put(m);
  for (const syntax::Class* c : classes) {
    Ref<ObjectMember> m = doVisitClass(*c);
    // An amending module may add only local classes, and below only local type aliases. The test
    // uses the built member, whose modifiers have been evaluated by then.
    if (moduleInfo_->isAmend() && !m->isLocal()) fail("classMustBeLocal", {}, m->getHeaderSection());
    put(m);
  }
  for (const syntax::TypeAlias* t : typeAliases) {
    Ref<ObjectMember> m = doVisitTypeAlias(*t);
    if (moduleInfo_->isAmend() && !m->isLocal()) fail("typeAliasMustBeLocal", {}, m->getHeaderSection());
    put(m);
  }
  // Runs only for amending modules in practice: for a module class `visitModule` passes an empty
  // list.
  for (const syntax::ClassProperty* p : properties) {
    put(doVisitObjectProperty(*p, p->getModifiers(), p->getName(), p->getTypeAnnotation(), p->getExpr(),
                              p->getBodyList()));
  }
  return members;
}

// ---- imports -------------------------------------------------------------------------------

Ref<ObjectMember> AstBuilder::doVisitImportClause(const syntax::ImportClause& clause) {
  // The cast holds because `doVisitImport` returns either an `ImportNode` or an `ImportGlobNode`.
  // The URI it carries has been resolved already, so the check and the name below work on the
  // target, not on the text as written.
  auto* importNode = static_cast<expression::unary::AbstractImportNode*>(
      doVisitImport(clause.isGlob(), clause, *clause.getImportStr()));
  if (!services_) throw exceptionBuilder().bug("Imports are built outside an evaluation.").build();
  services_->checkModuleUri(importNode->importUri(), nullptr);
  std::u16string name;
  // An alias wins over the inferred name, and the URI is then not examined for one. So an import
  // whose URI yields no name is still accepted when it has an alias.
  if (clause.getAlias()) {
    name = identifierName(clause.getAlias());
  } else {
    try {
      name = runtime::utf8ToUtf16(inferModuleName(importNode->importUri()));
    } catch (const std::invalid_argument& e) {
      // A `jar:` URI without the "!" that ends its archive's URI names no entry whose file name
      // the import could take.
      throw exceptionBuilder()
          .evalError("invalidModuleUri", {runtime::utf16ToUtf8(clause.getImportStr()->getString())})
          .withHint(e.what())
          .withSourceSection(createSourceSection(clause.getImportStr()))
          .build();
    }
  }
  // Imports are created as local names, in line with the LOCAL modifier set below.
  // `registerModuleScopeNames` enters them under this same identifier.
  const Identifier* id = Identifier::property(name, true);
  return symbolTable_.enterProperty(id, ConstLevel::NONE, [&](SymbolTable::Scope& s) {
    int32_t modifiers = VmModifier::LOCAL | VmModifier::CONST | VmModifier::IMPORT;
    if (clause.isGlob()) modifiers |= VmModifier::GLOB;
    SourceSection section = importNode->getSourceSection();
    Ref<ObjectMember> m = ObjectMember::create(section, section, modifiers, id, s.qualifiedName());
    // The member is created first and given its node afterwards, because the node takes the member
    // as an argument.
    m->initMemberNode(makeNode<member::UntypedObjectMemberNode>(s.frameDescriptorBuilder().build(), m, importNode));
    return m;
  });
}

// Shared by import clauses, import expressions and the `extends` or `amends` clause. `node`
// supplies the section of the resulting node, while resolution errors point at the import string
// alone.
ExpressionNode* AstBuilder::doVisitImport(bool isGlob, const syntax::Node& node,
                                          const syntax::StringConstant& importString) {
  SourceSection section = createSourceSection(&node);
  std::u16string_view text = importString.getString();
  if (isGlob && text.rfind(u"...", 0) == 0) fail("cannotGlobTripleDots", {}, section);
  std::string uri = resolveImport(text, importString);
  if (isGlob) {
    // The glob node receives the text as written in addition to the resolved URI; the plain import
    // needs only the URI.
    return makeNode<expression::unary::ImportGlobNode>(section, moduleKey_.resolvedUri, uri, std::u16string(text));
  }
  return makeNode<expression::unary::ImportNode>(section, moduleKey_.resolvedUri, uri);
}

// Resolves the text against the URI of the current module and returns a URI with a scheme.
// Failures of resolution are turned into errors located at the import string. Without loading
// services no import can be resolved, which counts as an internal error.
std::string AstBuilder::resolveImport(std::u16string_view text, const syntax::StringConstant& importString) {
  SourceSection at = createSourceSection(&importString);
  std::string textUtf8 = runtime::utf16ToUtf8(text);
  if (!services_) throw exceptionBuilder().bug("Imports are built outside an evaluation.").withSourceSection(at).build();
  std::string uri;
  try {
    uri = services_->resolveUri(moduleKey_.uri, text);
  } catch (const runtime::UriResolutionError& e) {
    runtime::VmExceptionBuilder b = exceptionBuilder();
    b.withSourceSection(at);
    switch (e.kind()) {
      case runtime::UriResolutionError::Kind::FileNotFound:
        b.evalError("cannotFindModule", {textUtf8});
        // A backslash in the text suggests that it was meant as a directory separator, so
        // `dir\mod` gets a hint on top of the error.
        if (textUtf8.find('\\') != std::string::npos)
          b.withHint("To resolve modules in nested directories, use `/` as the directory separator.");
        break;
      case runtime::UriResolutionError::Kind::InvalidSyntax:
        b.evalError("invalidModuleUri", {textUtf8});
        if (!e.detail().empty()) b.withHint(e.detail());
        break;
      case runtime::UriResolutionError::Kind::Io:
        // `causeOr` prefers the cause recorded in the error and falls back to the exception being
        // handled, so the report has a cause either way.
        b.evalError("ioErrorLoadingModule", {textUtf8}).withCause(e.causeOr(std::current_exception()), e.detail());
        break;
      case runtime::UriResolutionError::Kind::Security:
      case runtime::UriResolutionError::Kind::PackageLoad:
        // In these cases the detail is already the finished message, so it is used directly
        // instead of a message key with arguments.
        b.withMessage(e.detail()).withCause(std::current_exception(), e.detail());
        break;
    }
    throw b.build();
  } catch (runtime::VmException& e) {
    // The same error, raised again at the import string.
    runtime::VmExceptionBuilder b = exceptionBuilder();
    // An external message is a key with arguments and is passed on as such; any other text is kept
    // as the message itself. Hint and cause are copied as well, so only the member name and the
    // location change.
    if (e.isExternalMessage()) {
      b.evalError(e.message(), e.messageArguments());
    } else {
      b.withMessage(e.message(), e.messageArguments());
    }
    if (e.hintBuilder()) b.withHintBuilder(e.hintBuilder());
    if (e.cause()) {
      if (e.causeMessage())
        b.withCause(e.cause(), *e.causeMessage());
      else
        b.withCause(e.cause());
    }
    throw b.withSourceSection(at).build();
  }
  // A result without a scheme means that the importing module's own URI gave no base to resolve
  // against, so the message names that module. The check stands outside the `try`, so its error is
  // not caught and rebuilt by the handlers above.
  if (!expression::unary::hasUriScheme(uri)) fail("cannotHaveRelativeImport", {moduleKey_.uri}, at);
  return uri;
}

}  // namespace vyl::core::ast::builder
