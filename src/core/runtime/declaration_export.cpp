// The export of classes, type aliases, class properties, methods and annotations into the context's declaration graph.
#include "core/ast/member/class_member.h"
#include "core/ast/member/function_nodes.h"
#include "core/ast/member/typed_property_nodes.h"
#include "core/ast/member/vm_modifier.h"
#include "core/exported_declarations.h"
#include "core/exported_values.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/value_exporter.h"

namespace vyl::core::runtime {

using ast::member::VmModifier;

namespace {

// Keeps a missing comment apart from an empty one: no comment gives no value, an empty one gives
// an empty string.
std::optional<std::string> docCommentOf(const std::vector<SourceSection>& docComment) {
  std::optional<std::u16string> text = VmUtils::exportDocComment(docComment);
  if (!text) return std::nullopt;
  return utf16ToUtf8(*text);
}

// From the first line of the header to the last line of the whole declaration; 0 for a
// declaration without source.
SourceLocation locationOf(const SourceSection& headerSection, const SourceSection& sourceSection) {
  return SourceLocation{headerSection.isAvailable() ? headerSection.startLine() : 0,
                        sourceSection.isAvailable() ? sourceSection.endLine() : 0};
}

// `includeExternal` is true for classes and type aliases and false for properties and methods.
std::vector<Modifier> modifiersOf(int32_t modifiers, bool includeExternal) {
  std::vector<Modifier> result;
  // The cast carries the number over unchanged, so the enumerators of `VmModifier::Exported` and
  // `Modifier` must have matching values.
  for (VmModifier::Exported m : VmModifier::exportModifiers(modifiers, includeExternal))
    result.push_back(static_cast<Modifier>(m));
  return result;
}

void addAnnotations(Member& member, const std::vector<Ref<VmTyped>>& annotations) {
  for (auto& annotation : VmUtils::exportAnnotations(annotations)) member.addAnnotation(std::move(annotation));
}

// Clears a cached export again when filling it fails, so that no later call hands out a
// declaration with members missing.
template <class T>
class ExportGuard {
 public:
  // Holds the cache slot by reference, so the guard must be created after the slot is set and must
  // not outlive the class or alias that owns it.
  explicit ExportGuard(const T*& slot) : slot_(slot) {}
  ~ExportGuard() {
    if (!done_) slot_ = nullptr;
  }
  // To be called last, once nothing that can throw remains; until then leaving the scope empties
  // the slot.
  void done() { done_ = true; }

 private:
  const T*& slot_;
  bool done_ = false;
};

}  // namespace

std::vector<std::shared_ptr<const VObject>> VmUtils::exportAnnotations(const std::vector<Ref<VmTyped>>& annotations) {
  std::vector<std::shared_ptr<const VObject>> result;
  result.reserve(annotations.size());
  for (const Ref<VmTyped>& annotation : annotations) {
    // Forced before the export so that the exporter finds the member values computed.
    annotation->force(false);
    result.push_back(ValueExporter::exportObjectInGraph(*annotation));
  }
  return result;
}

const VClass& VmClass::exportClass() {
  ensureBuilt();
  DeclarationGraph& graph = VmContext::get().exportedDeclarations();
  // Held during the whole export, which calls itself for the module class, the superclass and the
  // types it meets. The mutex must therefore let its own thread lock it again. The cache is read
  // only under the lock, so two threads cannot both build the declaration.
  std::lock_guard lock(graph.exportMutex());
  if (exported_) return *exported_;

  const VClass* moduleClass = nullptr;
  if (!classInfo_->isModuleClass()) {
    // Exporting the module class first lets this class be constructed with a finished reference to
    // it. For a class that is its own module's class the call would only come back here, so the
    // pointer stays null.
    VmTyped* module = getModule();
    // A module's own class (the REPL module's) is the module class itself.
    if (module && module->getVmClass() != this) moduleClass = &module->getVmClass()->exportClass();
    // The module's export may have reached this class through a property type.
    if (exported_) return *exported_;
  }

  VClass& result = graph.make<VClass>(docCommentOf(docComment_), locationOf(headerSection_, sourceSection_),
                                      modifiersOf(modifiers_, true), classInfo_, typeParameters_, moduleClass);
  // Cached before it is filled: property types, supertypes and annotations that name this
  // class find this same object.
  exported_ = &result;
  ExportGuard<VClass> guard(exported_);
  // The type parameters are passed to the constructor above, before their owner exists, so they
  // learn of it only now.
  for (const auto& parameter : typeParameters_) parameter->initOwner(&result);
  if (supertypeNode_) {
    VTypePtr supertype = supertypeNode_->exportAs(TypeLink::InGraph);
    // The superclass is exported in full at this point unless it is cached or already under way,
    // in which case its cached object is returned. A supertype without a loaded superclass passes
    // null.
    result.initSupertype(std::move(supertype), superclass_ ? &superclass_->exportClass() : nullptr);
  }
  addAnnotations(result, annotations_);
  for (const auto& entry : declaredProperties_) {
    ClassProperty* property = entry.value.get();
    int32_t m = property->getModifiers();
    // A redefinition without a type of its own is not a property definition of this class.
    if (VmModifier::isLocal(m) || VmModifier::isClass(m) || VmModifier::isTypeAlias(m)) continue;
    // Compares by identity: the property is exported only if a lookup by name finds this very
    // object and not another definition.
    if (getProperty(property->getName()) != property) continue;
    result.addProperty(property->exportProperty(result));
  }
  for (const auto& entry : declaredMethods_) {
    ClassMethod* method = entry.value.get();
    if (VmModifier::isLocal(method->getModifiers())) continue;
    const ast::member::FunctionNode* body = method->functionNode();
    // Throwing here also empties the cache slot through the guard, so a class with only some of
    // its methods is not handed out.
    if (!body) throw VmExceptionBuilder().bug("Method `" + method->getQualifiedName() + "` has no body to export.").build();
    result.addMethod(body->exportMethod(result, *method));
  }
  guard.done();
  return result;
}

const TypeAlias& VmTypeAlias::exportTypeAlias() {
  DeclarationGraph& graph = VmContext::get().exportedDeclarations();
  std::lock_guard lock(graph.exportMutex());
  if (exported_) return *exported_;

  // An alias without a module gets a null module class and an empty module name.
  VmClass* moduleVmClass = module_ ? module_->getVmClass() : nullptr;
  const VClass* moduleClass = moduleVmClass ? &moduleVmClass->exportClass() : nullptr;
  // Checked again because exporting the module class can reach this alias through a property type.
  // Going on would make a second object for the same alias.
  if (exported_) return *exported_;
  std::string moduleName = moduleVmClass ? moduleVmClass->getClassInfo().moduleName() : std::string();

  TypeAlias& result = graph.make<TypeAlias>(docCommentOf(docComment_), locationOf(headerSection_, sourceSection_),
                                            modifiersOf(modifiers_, true), simpleName_, std::move(moduleName),
                                            qualifiedName_, typeParameters_, moduleClass);
  // Set before the annotations and the aliased type are exported, as either may lead back to this
  // alias and must then find this object.
  exported_ = &result;
  ExportGuard<TypeAlias> guard(exported_);
  for (const auto& parameter : typeParameters_) parameter->initOwner(&result);
  addAnnotations(result, annotations_);
  result.initAliasedType(ast::type::TypeNode::exportType(typeNode_, TypeLink::InGraph));
  guard.done();
  return result;
}

}  // namespace vyl::core::runtime

namespace vyl::core::ast::member {

using runtime::addAnnotations;
using runtime::docCommentOf;
using runtime::locationOf;
using runtime::modifiersOf;

std::unique_ptr<VClass::Property> ClassProperty::exportProperty(const VClass& owner) const {
  // A property without a type annotation passes a null node on, and `exportType` decides what
  // stands for it.
  const type::TypeNode* typeNode = hasTypeNode() ? this->typeNode()->typeNode() : nullptr;
  auto result = std::make_unique<VClass::Property>(
      owner, docCommentOf(getDocComment()), locationOf(getHeaderSection(), getSourceSection()),
      modifiersOf(getModifiers(), false), getName()->toString(), type::TypeNode::exportType(typeNode, TypeLink::InGraph));
  addAnnotations(*result, getAnnotations());
  return result;
}

std::unique_ptr<VClass::Method> FunctionNode::exportMethod(const VClass& owner, const ClassMethod& method) const {
  VClass::Method::Parameters parameters;
  parameters.reserve(static_cast<size_t>(paramCount_));
  for (int32_t i = 0; i < paramCount_; ++i) {
    const Identifier* name = frameDescriptor().slot(i).name;
    // Parameters without a usable name get one from their position, so that several underscores
    // stay distinct: `(_, x, _)` gives `_#0`, `x` and `_#2`. The comparison with `UNDERSCORE` is
    // by pointer, so it relies on equal identifiers being one object.
    std::string key = !name || name == Identifier::UNDERSCORE ? "_#" + std::to_string(i) : name->toString();
    // The list of type nodes may be shorter than the parameter count: with three parameters and
    // one node, parameters 1 and 2 get a null node instead of a read past the end.
    const type::TypeNode* typeNode =
        static_cast<size_t>(i) < parameterTypeNodes_.size() ? parameterTypeNodes_[static_cast<size_t>(i)] : nullptr;
    parameters.emplace_back(std::move(key), type::TypeNode::exportType(typeNode, TypeLink::InGraph));
  }
  auto result = std::make_unique<VClass::Method>(
      owner, docCommentOf(method.getDocComment()), locationOf(method.getHeaderSection(), method.getSourceSection()),
      modifiersOf(method.getModifiers(), false), method.getName()->toString(), method.getTypeParameters(),
      std::move(parameters), type::TypeNode::exportType(returnTypeNode_, TypeLink::InGraph));
  addAnnotations(*result, method.getAnnotations());
  // Done after construction because the owner is the finished method object. Its address stays the
  // same when the `unique_ptr` is moved to the class.
  for (const auto& parameter : method.getTypeParameters()) parameter->initOwner(result.get());
  return result;
}

}  // namespace vyl::core::ast::member
