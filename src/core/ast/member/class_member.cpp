// Class properties and methods: annotations and modifiers along the class chain, deprecation.
#include "core/ast/member/class_member.h"

#include "core/ast/member/class_nodes.h"
#include "core/runtime/module_loading_services.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::member {

using runtime::Ref;
using runtime::VmClass;
using runtime::VmTyped;

// Stores the annotations as they are given. A member whose annotations are built later starts with
// an empty list and has `incomplete_` set, so that `getAnnotations` completes it before reading
// the list.
ClassMember::ClassMember(SourceSection sourceSection, SourceSection headerSection, int32_t modifiers,
                         const Identifier* name, std::string qualifiedName, std::vector<SourceSection> docComment,
                         std::vector<Ref<VmTyped>> annotations, Ref<VmTyped> owner)
    : Member(std::move(sourceSection), std::move(headerSection), modifiers, name, std::move(qualifiedName)),
      annotations_(std::move(annotations)),
      docComment_(std::move(docComment)),
      owner_(std::move(owner)) {}

// Defined here, where `VmTyped` is a complete type: destroying a member releases its references to
// the annotations and the owner, and the header only forward-declares their class.
ClassMember::~ClassMember() = default;

namespace {
// Walks the class chain by recursion; whether the superclass is visited before or after the
// class's own step decides the order. With C extending B extending A, `ascending` yields C, B, A
// and the other order A, B, C. A class that does not redeclare the property adds nothing, and the
// walk ends at the null superclass.
void appendAnnotations(const VmClass* c, const Identifier* name, bool ascending, std::vector<Ref<VmTyped>>& out) {
  if (!c) return;
  if (!ascending) appendAnnotations(c->getSuperclass(), name, ascending, out);
  if (ClassProperty* p = c->getDeclaredProperty(name)) {
    for (const auto& a : p->getAnnotations()) out.push_back(a);
  }
  if (ascending) appendAnnotations(c->getSuperclass(), name, ascending, out);
}
}  // namespace

// Reads through the owner's class and not from `annotations_`, so the declarations on the chain
// are all treated alike. A member without an owner, or whose owner has no class, gets an empty
// list.
std::vector<Ref<VmTyped>> ClassMember::getAllAnnotations(bool ascending) const {
  std::vector<Ref<VmTyped>> result;
  VmClass* c = owner_ ? owner_->getVmClass() : nullptr;
  if (!c) return result;
  appendAnnotations(c, getName(), ascending, result);
  return result;
}

// The type check is kept as a plain pointer that this record does not free; the initializer is
// kept alive by its reference.
ClassProperty::ClassProperty(SourceSection sourceSection, SourceSection headerSection, int32_t modifiers,
                             const Identifier* name, std::string qualifiedName, std::vector<SourceSection> docComment,
                             std::vector<Ref<VmTyped>> annotations, Ref<VmTyped> owner, VylRootNode* typeNode,
                             Ref<ObjectMember> initializer)
    : ClassMember(std::move(sourceSection), std::move(headerSection), modifiers, name, std::move(qualifiedName),
                  std::move(docComment), std::move(annotations), std::move(owner)),
      typeCheckRoot_(typeNode),
      initializer_(std::move(initializer)) {}

// The constructor is private, so a property is made through here and is held by a `Ref` from the
// start.
Ref<ClassProperty> ClassProperty::create(SourceSection sourceSection, SourceSection headerSection, int32_t modifiers,
                                         const Identifier* name, std::string qualifiedName,
                                         std::vector<SourceSection> docComment, std::vector<Ref<VmTyped>> annotations,
                                         Ref<VmTyped> owner, VylRootNode* typeNode, Ref<ObjectMember> initializer) {
  return Ref<ClassProperty>(new ClassProperty(std::move(sourceSection), std::move(headerSection), modifiers, name,
                                              std::move(qualifiedName), std::move(docComment), std::move(annotations),
                                              std::move(owner), typeNode, std::move(initializer)));
}

// Merges by bitwise or, so a bit set by one declaration on the chain stays set: bits 1 on the root
// and 4 on the derived class give 5. Without an owner class the loop does not run and the result
// is 0.
int32_t ClassProperty::getAllModifiers() const {
  VmClass* c = getOwner() ? getOwner()->getVmClass() : nullptr;
  int32_t all = 0;
  for (; c; c = c->getSuperclass()) {
    if (ClassProperty* p = c->getDeclaredProperty(getName())) all |= p->getModifiers();
  }
  return all;
}

runtime::Value ClassProperty::getAllModifierMirrors() const { return VmModifier::getMirrors(getAllModifiers(), false); }

// The record starts without a body: `functionNode_` is null until `initFunctionNode` or
// `completeWith` sets it.
ClassMethod::ClassMethod(SourceSection sourceSection, SourceSection headerSection, int32_t modifiers,
                         const Identifier* name, std::string qualifiedName, std::vector<SourceSection> docComment,
                         std::vector<Ref<VmTyped>> annotations, Ref<VmTyped> owner,
                         std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                         std::optional<std::string> deprecation)
    : ClassMember(std::move(sourceSection), std::move(headerSection), modifiers, name, std::move(qualifiedName),
                  std::move(docComment), std::move(annotations), std::move(owner)),
      typeParameters_(std::move(typeParameters)),
      deprecation_(std::move(deprecation)) {}

Ref<ClassMethod> ClassMethod::create(SourceSection sourceSection, SourceSection headerSection, int32_t modifiers,
                                     const Identifier* name, std::string qualifiedName,
                                     std::vector<SourceSection> docComment, std::vector<Ref<VmTyped>> annotations,
                                     Ref<VmTyped> owner, std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                                     std::optional<std::string> deprecation) {
  return Ref<ClassMethod>(new ClassMethod(std::move(sourceSection), std::move(headerSection), modifiers, name,
                                          std::move(qualifiedName), std::move(docComment), std::move(annotations),
                                          std::move(owner), std::move(typeParameters), std::move(deprecation)));
}

// Const because the accessors that trigger it are; the cast gives the declaration a record it can
// fill through `completeWith`. If the build throws, `incomplete_` and `declaration_` are
// unchanged, so the next accessor tries again.
void ClassMethod::complete() const {
  UnresolvedMethodNode* declaration = declaration_;
  // `deferTo` sets the declaration together with the flag and `completeWith` clears both, so a
  // null here means the two have come apart.
  if (!declaration) {
    throw runtime::VmExceptionBuilder().bug("Method `" + getQualifiedName() + "` is incomplete without a declaration.").build();
  }
  declaration->completeMethod(const_cast<ClassMethod&>(*this));
}

// Ends both the deferred build and the one done along with the class. Until the flag is cleared
// here, an accessor used during a deferred build leads back to `completeMethod`, which refuses it.
void ClassMethod::completeWith(std::vector<Ref<VmTyped>> annotations, std::optional<std::string> deprecation,
                               MemberNode* functionNode) {
  annotations_ = std::move(annotations);
  deprecation_ = std::move(deprecation);
  functionNode_ = functionNode;
  declaration_ = nullptr;
  incomplete_ = false;
}

VylRootNode* ClassMethod::getCallTarget(const SourceSection& callSite) const {
  // Must come before the deprecation test: a deferred method has no deprecation until it is
  // completed, and its first call site would go without a warning.
  if (incomplete_) complete();
  if (deprecation_) reportDeprecation(callSite);
  return functionNode_;
}

std::string ClassMethod::deprecationMessage() const {
  if (incomplete_) complete();
  std::string message = "Method `" + getQualifiedName() + "` is deprecated";
  // A deprecation without a message is stored as an empty string, not as absent, so both are
  // tested; otherwise the text would end in a bare colon.
  if (deprecation_ && !deprecation_->empty()) message += ": " + *deprecation_;
  return message;
}

void ClassMethod::reportDeprecation(const SourceSection& callSite) const {
  // A deprecation is never an error: without a logger the call proceeds silently.
  runtime::ModuleLoadingServices* services = runtime::ModuleLoadingServices::current();
  // A call site without a source position is passed over as well, since the warning's stack frame
  // is made from it.
  if (!services || !callSite.isAvailable()) return;
  services->warn(deprecationMessage(), runtime::VmUtils::createStackFrame(callSite, std::nullopt));
}

}  // namespace vyl::core::ast::member
