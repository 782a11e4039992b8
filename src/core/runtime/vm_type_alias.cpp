// Type alias values.
#include "core/runtime/vm_type_alias.h"

#include <typeinfo>

#include "core/ast/node_arena.h"
#include "core/ast/type/constrained_type_node.h"
#include "core/ast/type/trivial_type_nodes.h"
#include "core/runtime/vm_list.h"
#include "core/stdlib/reflect/mirror_factories.h"

#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_typed.h"

namespace vyl::core::runtime {

namespace {
// Implements the runtime value of a type alias: its names, the substitution of type arguments into
// its body, and its reflection mirrors. An alias is created without a body, and `instantiate` and
// the two section getters throw until `initTypeNode` has supplied one. `instantiate` leaves the
// stored body untouched and works on copies, so the same body serves as the template for later
// uses. The mirror is made on first request and kept until `clearReferences` drops it together
// with the annotations, module and frame.
bool startsWithBase(const std::string& qualifiedName) { return qualifiedName.rfind("vyl.base#", 0) == 0; }
}  // namespace

VmTypeAlias::VmTypeAlias(SourceSection sourceSection, SourceSection headerSection,
                         std::vector<SourceSection> docComment, int32_t modifiers,
                         std::vector<Ref<VmTyped>> annotations, std::string simpleName, Ref<VmTyped> module,
                         std::string qualifiedName, std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                         Ref<ast::VmFrame> enclosingFrame)
    : VmValue(kKind),
      sourceSection_(std::move(sourceSection)),
      headerSection_(std::move(headerSection)),
      docComment_(std::move(docComment)),
      annotations_(std::move(annotations)),
      simpleName_(std::move(simpleName)),
      module_(std::move(module)),
      qualifiedName_(std::move(qualifiedName)),
      typeParameters_(std::move(typeParameters)),
      enclosingFrame_(std::move(enclosingFrame)),
      modifiers_(modifiers) {}

VmTypeAlias::~VmTypeAlias() = default;

Ref<VmTypeAlias> VmTypeAlias::create(SourceSection sourceSection, SourceSection headerSection,
                                     std::vector<SourceSection> docComment, int32_t modifiers,
                                     std::vector<Ref<VmTyped>> annotations, std::string simpleName,
                                     Ref<VmTyped> module, std::string qualifiedName,
                                     std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                                     Ref<ast::VmFrame> enclosingFrame) {
  return Ref<VmTypeAlias>(new VmTypeAlias(std::move(sourceSection), std::move(headerSection), std::move(docComment),
                                          modifiers, std::move(annotations), std::move(simpleName), std::move(module),
                                          std::move(qualifiedName), std::move(typeParameters),
                                          std::move(enclosingFrame)));
}

// Asks the module's class for its URI, whereas `toString` tests the prefix of the qualified name.
// With no module, as after `clearReferences`, the qualified name is the answer.
std::string VmTypeAlias::getDisplayName() const {
  VmClass* moduleClass = module_ ? module_->getVmClass() : nullptr;
  if (moduleClass && moduleClass->getClassInfo().moduleUri() == "vyl:base") return simpleName_;
  return qualifiedName_;
}

ast::type::TypeNode* VmTypeAlias::instantiate(const std::vector<ast::type::TypeNode*>& typeArgumentNodes) {
  using namespace ast::type;
  if (!typeNode_) throw VmExceptionBuilder().bug("A type alias used before its body is resolved.").build();
  // Nothing to substitute, and type arguments passed anyway are ignored. The copy keeps the
  // caller's tree apart from the stored body.
  if (typeParameters_.empty()) return typeNode_->deepCopy();
  // The argument for a type variable of this alias: the unknown type when the use gives none.
  auto argumentFor = [&](const TypeVariableNode& variable) -> TypeNode* {
    // A generic alias used bare: a new unknown node is made at every call, which is why the
    // callback below can hand it over without copying.
    if (typeArgumentNodes.empty()) return ast::makeNode<UnknownTypeNode>(sourceSection_);
    for (size_t i = 0; i < typeParameters_.size(); ++i) {
      // Parameters are matched by identity, not by name, so a variable of another declaration that
      // happens to share a name is not captured.
      if (typeParameters_[i] != variable.typeParameter()) continue;
      // With parameters K and V and one argument, K finds index 0, but V at index 1 throws. The
      // check runs only for variables met in the body, so an unused parameter without an argument
      // goes unnoticed, as do surplus arguments.
      if (i >= typeArgumentNodes.size())
        throw VmExceptionBuilder().bug("A type alias instantiated with too few type arguments.").build();
      return typeArgumentNodes[i];
    }
    return nullptr;  // a variable of another declaration
  };
  // A body that is itself a type variable has no enclosing node in which it could be replaced, so
  // the argument becomes the whole result. It is the caller's own node here, not a copy.
  if (typeid(*typeNode_) == typeid(TypeVariableNode)) {
    TypeNode* argument = argumentFor(static_cast<const TypeVariableNode&>(*typeNode_));
    return argument ? argument : typeNode_->deepCopy();
  }
  TypeNode* copy = typeNode_->deepCopy();
  // Edits the copy in place; the callback supplies the node that takes each variable's place.
  copy->replaceTypeVariables([&](const TypeVariableNode& variable) -> TypeNode* {
    TypeNode* argument = argumentFor(variable);
    if (!argument) return variable.deepCopy();
    // A variable may occur several times in the body, and each place needs a node of its own: for
    // a body using K twice, the one argument for K is copied twice.
    return typeArgumentNodes.empty() ? argument : argument->deepCopy();
  });
  return copy;
}

namespace {
const ast::type::ConstrainedTypeNode& constrainedBody(const ast::type::TypeNode* typeNode) {
  auto* constrained = dynamic_cast<const ast::type::ConstrainedTypeNode*>(typeNode);
  // The cast also yields null for a null body, so an alias not yet resolved ends here too, only
  // without a location in the error.
  if (!constrained) {
    VmExceptionBuilder b;
    b.bug("Not a type alias of the form `typealias X = Y(constraint)`.");
    if (typeNode) b.withLocation(typeNode);
    throw b.build();
  }
  return *constrained;
}
}  // namespace

SourceSection VmTypeAlias::getBaseTypeSection() const {
  return constrainedBody(typeNode_).childNode()->getSourceSection();
}

SourceSection VmTypeAlias::getConstraintSection() const {
  return constrainedBody(typeNode_).getFirstConstraintSection();
}

VmTyped* VmTypeAlias::getMirror() {
  if (!mirror_) mirror_ = stdlib::reflect::MirrorFactories::typeAlias(this);
  return mirror_.get();
}

// Null when the alias has no module or its enclosing object is not a module, since
// `VmTyped::getModuleMirror` throws for such an object.
Value VmTypeAlias::getModuleMirror() {
  return module_ && module_->isModuleObject() ? Value::ofHeap(module_->getModuleMirror()) : Value::null();
}

Value VmTypeAlias::getTypeParameterMirrors() {
  if (typeParameters_.empty()) return Value::ofHeap(VmList::empty());
  VmList::Builder b;
  for (const auto& p : typeParameters_) b.add(Value::of(stdlib::reflect::MirrorFactories::typeParameter(p)));
  return Value::of(b.buildList());
}

// Uses multiplier 31 over UTF-16 units, in unsigned arithmetic so that overflow wraps: "ab" gives
// 31 * 97 + 98 = 3105. Equality is by identity, so two distinct aliases of the same name share a
// hash yet stay unequal.
int32_t VmTypeAlias::hashCode() {
  uint32_t h = 0;
  for (char16_t c : utf8ToUtf16(qualifiedName_)) h = 31 * h + c;
  return static_cast<int32_t>(h);
}

std::u16string VmTypeAlias::toString() {
  return utf8ToUtf16(startsWithBase(qualifiedName_) ? simpleName_ : qualifiedName_);
}

void VmTypeAlias::accept(VmValueVisitor& visitor) { visitor.visitTypeAlias(this); }
Value VmTypeAlias::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertTypeAlias(this, path);
}

VmClass* VmTypeAlias::getVmClass() const { return baseClass(BaseModule::ClassId::TypeAlias); }

// Releases the counted references through which the alias can be part of a cycle. The body is a
// plain pointer that holds no count, so it stays.
void VmTypeAlias::clearReferences() {
  annotations_.clear();
  module_.reset();
  enclosingFrame_.reset();
  mirror_.reset();
}

}  // namespace vyl::core::runtime
