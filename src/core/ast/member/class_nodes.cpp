// Building classes, class properties and methods, and type aliases.
#include "core/ast/member/class_nodes.h"

#include <new>

#include "core/ast/member/class_member.h"
#include "core/ast/member/function_nodes.h"
#include "core/ast/member/typed_property_nodes.h"
#include "core/ast/node_arena.h"
#include "core/ast/type/type_alias_type_node.h"
#include "core/runtime/base_module.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/runtime/vm_utils_build.h"
#include "core/vclass_info.h"

namespace vyl::core::ast::member {

using runtime::MessageArgument;
using runtime::Ref;
using runtime::VmClass;
using runtime::VmTyped;
using runtime::VmUtils;

// Raises a recorded failure again for a later use of the same definition. Exceptions that are not
// a `VmException` pass this handler by and leave as they were recorded. A failure must have been
// recorded, so callers ask `isSet` first.
void DefinitionFailure::rethrow() const {
  try {
    std::rethrow_exception(error_);
  } catch (const runtime::VmException& e) {
    throw runtime::VmException(e);  // a copy: the stack trace of each failure is its own
  }
}

namespace {

// Runs a definition's build; a failure is recorded so that later uses fail alike. A cancelled
// evaluation or exhausted memory records nothing: the definition is built again if asked again.
template <class Build, class Reset>
void buildOnce(DefinitionFailure& failure, Build build, Reset reset) {
  // The error goes on to the caller in each case; the handlers differ in what they leave behind.
  // After a recorded failure the half-built object stays in the caller's cache, which is why the
  // callers test `failure_` before the cache. After a reset the cache is empty and the next use
  // starts over.
  try {
    build();
  } catch (const runtime::VmException& e) {
    // A copy is recorded rather than the exception in flight, which goes on to the caller.
    failure.record(std::make_exception_ptr(e));
    throw;
  } catch (const type::VmTypeMismatchException&) {
    failure.record(std::current_exception());
    throw;
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the one for `std::exception`, from which `bad_alloc`
    // derives; otherwise a passing shortage of memory would be recorded as a lasting failure.
    reset();
    throw;
  } catch (const std::exception&) {
    failure.record(std::current_exception());
    throw;
  } catch (...) {
    // Whatever does not derive from `std::exception` counts as an interruption of the build, not
    // as a fault in the definition.
    reset();
    throw;
  }
}

std::vector<Ref<VmTyped>> evaluateAnnotationNodes(const VylNode& node, const std::vector<ExpressionNode*>& nodes,
                                                  VmFrame& frame) {
  std::vector<Ref<VmTyped>> result;
  result.reserve(nodes.size());
  for (ExpressionNode* n : nodes) {
    Value v = n->executeGeneric(frame);
    // `dyn` gives null for a value of another kind. `v` ends with each turn of the loop, so the
    // `Ref` put into the result is what keeps the annotation.
    auto* annotation = v.dyn<VmTyped>();
    if (!annotation) throw node.exceptionBuilder().bug("Annotation did not evaluate to a typed object.").build();
    result.emplace_back(annotation);
  }
  return result;
}

std::string displayName(const VmClass* clazz) { return runtime::utf16ToUtf8(clazz->getDisplayName()); }

}  // namespace

UnresolvedClassMemberNode::UnresolvedClassMemberNode(SourceSection section, SourceSection headerSection,
                                                     FrameDescriptor descriptor, std::vector<SourceSection> docComment,
                                                     std::vector<ExpressionNode*> annotationNodes,
                                                     const runtime::Identifier* name, std::string qualifiedName,
                                                     int32_t modifiers)
    : VylNode(std::move(section)),
      headerSection_(std::move(headerSection)),
      descriptor_(std::move(descriptor)),
      docComment_(std::move(docComment)),
      annotationNodes_(std::move(annotationNodes)),
      name_(name),
      qualifiedName_(std::move(qualifiedName)),
      modifiers_(modifiers) {
  // A deferred method passes an empty list here and adopts its annotation nodes in
  // `completeMethod`, once they exist.
  for (ExpressionNode* n : annotationNodes_) adopt(n);
}

std::vector<Ref<VmTyped>> UnresolvedClassMemberNode::evaluateAnnotations(VmFrame& frame) {
  return evaluateAnnotationNodes(*this, annotationNodes_, frame);
}

// The type node is adopted as a child but the body is not: `execute` passes the body on to the
// initializer it creates.
UnresolvedPropertyNode::UnresolvedPropertyNode(SourceSection section, SourceSection headerSection,
                                               FrameDescriptor descriptor, std::vector<SourceSection> docComment,
                                               std::vector<ExpressionNode*> annotationNodes,
                                               const runtime::Identifier* name, std::string qualifiedName,
                                               int32_t modifiers, SourceSection propertyNameSection,
                                               type::UnresolvedTypeNode* unresolvedTypeNode, ExpressionNode* bodyNode)
    : UnresolvedClassMemberNode(std::move(section), std::move(headerSection), std::move(descriptor),
                                std::move(docComment), std::move(annotationNodes), name, std::move(qualifiedName),
                                modifiers),
      propertyNameSection_(std::move(propertyNameSection)),
      unresolvedTypeNode_(adopt(unresolvedTypeNode)),
      bodyNode_(bodyNode) {}

// Requires an overriding property to agree with the one it overrides on a single modifier bit.
// Both set or both clear passes; set only on the parent reports `missingKey`, set only here
// `cannotApplyKey`. `superclass` is used only once a parent is known, so it may be null when
// `parent` is.
void UnresolvedPropertyNode::checkModifier(VmClass* superclass, ClassProperty* parent, int32_t bit, const char* word,
                                           const char* missingKey, const char* cannotApplyKey) {
  if (!parent) return;
  bool mine = modifiers_ & bit;
  bool theirs = parent->getModifiers() & bit;
  if (mine == theirs) return;
  std::vector<MessageArgument> args{MessageArgument(name_), MessageArgument(superclass->getClassInfo().qualifiedName())};
  // A missing modifier has no word to point at, so the whole header is marked.
  if (theirs) throw exceptionBuilder().evalError(missingKey, std::move(args)).withSourceSection(headerSection_).build();
  // Point at the modifier word itself.
  SourceSection at = headerSection_;
  // The word is converted to UTF-16 because the header's characters are UTF-16 and the section is
  // counted in those units. In a header `hidden fixed x` that starts at 40, `fixed` is found at 7,
  // giving a section at 47 of length 5. If the word is not found, the whole header stays marked.
  std::u16string needle = runtime::utf8ToUtf16(word);
  size_t offset = headerSection_.characters().find(needle);
  if (offset != std::u16string_view::npos) {
    at = SourceSection(headerSection_.source(), headerSection_.charIndex() + static_cast<int32_t>(offset),
                       static_cast<int32_t>(needle.size()));
  }
  throw exceptionBuilder().evalError(cannotApplyKey, std::move(args)).withSourceSection(at).build();
}

// Makes the property record for `clazz`. The superclass must already be set, as `ClassNode::build`
// does before it runs its property nodes: without it no parent is found and both modifier checks
// pass unnoticed. Errors surface in the order of the steps: annotations, type, modifiers.
runtime::Ref<ClassMember> UnresolvedPropertyNode::execute(VmFrame& frame, VmClass* clazz) {
  std::vector<Ref<VmTyped>> annotations = evaluateAnnotations(frame);
  PropertyTypeNode* propertyTypeNode = nullptr;
  if (unresolvedTypeNode_) {
    propertyTypeNode = makeNode<PropertyTypeNode>(descriptor_, qualifiedName_, unresolvedTypeNode_->execute(frame));
  }
  // `fixed` before `const`: a property that breaks both rules reports the `fixed` one.
  VmClass* superclass = clazz->getSuperclass();
  ClassProperty* parent = superclass ? superclass->getProperty(name_) : nullptr;
  checkModifier(superclass, parent, VmModifier::FIXED, "fixed", "missingFixedModifier", "cannotApplyFixedModifier");
  checkModifier(superclass, parent, VmModifier::CONST, "const", "missingConstModifier", "cannotApplyConstModifier");
  // A property declared without a body still gets an initializer: the default body is given the
  // property's name and its type check, which is null without a type annotation.
  ExpressionNode* body =
      bodyNode_ ? bodyNode_ : makeNode<DefaultPropertyBodyNode>(propertyNameSection_, name_, propertyTypeNode);
  Ref<ObjectMember> initializer = runtime::createObjectProperty(getSourceSection(), headerSection_, name_, qualifiedName_,
                                                                descriptor_, modifiers_, body, propertyTypeNode);
  // The owner is the class prototype; `getAllModifiers` and `getAllAnnotations` later reach the
  // class chain through it.
  return ClassProperty::create(getSourceSection(), headerSection_, modifiers_, name_, qualifiedName_, docComment_,
                               std::move(annotations), Ref<VmTyped>(clazz->prototype()), propertyTypeNode,
                               std::move(initializer));
}

// The form with all parts at hand. `buildParts_` stays empty, which is how `execute` knows to
// complete the method at once.
UnresolvedMethodNode::UnresolvedMethodNode(SourceSection section, SourceSection headerSection,
                                           FrameDescriptor descriptor, std::vector<SourceSection> docComment,
                                           std::vector<ExpressionNode*> annotationNodes,
                                           const runtime::Identifier* name, std::string qualifiedName,
                                           int32_t modifiers, int32_t parameterCount,
                                           std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                                           std::vector<type::UnresolvedTypeNode*> unresolvedParameterTypeNodes,
                                           type::UnresolvedTypeNode* unresolvedReturnTypeNode, ExpressionNode* bodyNode,
                                           bool isReturnTypeChecked)
    : UnresolvedClassMemberNode(std::move(section), std::move(headerSection), std::move(descriptor),
                                std::move(docComment), std::move(annotationNodes), name, std::move(qualifiedName),
                                modifiers),
      parameterCount_(parameterCount),
      typeParameters_(std::move(typeParameters)),
      unresolvedParameterTypeNodes_(std::move(unresolvedParameterTypeNodes)),
      unresolvedReturnTypeNode_(adopt(unresolvedReturnTypeNode)),
      bodyNode_(bodyNode),
      isReturnTypeChecked_(isReturnTypeChecked) {
  for (type::UnresolvedTypeNode* t : unresolvedParameterTypeNodes_) adopt(t);
}

// The deferred form: descriptor, annotations, parameter and return types and body stay empty until
// `buildParts` delivers them in `completeMethod`. The type parameters are passed now because
// `execute` puts them into the record straight away.
UnresolvedMethodNode::UnresolvedMethodNode(SourceSection section, SourceSection headerSection,
                                           std::vector<SourceSection> docComment, const runtime::Identifier* name,
                                           std::string qualifiedName, int32_t modifiers, int32_t parameterCount,
                                           std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                                           bool isReturnTypeChecked, PartsBuilder buildParts)
    : UnresolvedClassMemberNode(std::move(section), std::move(headerSection), FrameDescriptor(),
                                std::move(docComment), {}, name, std::move(qualifiedName), modifiers),
      buildParts_(std::move(buildParts)),
      parameterCount_(parameterCount),
      typeParameters_(std::move(typeParameters)),
      unresolvedReturnTypeNode_(nullptr),
      bodyNode_(nullptr),
      isReturnTypeChecked_(isReturnTypeChecked) {}

// Makes the record first and fills it afterwards, since the body node is created with a reference
// to its method. `frame` serves only the immediate path; a deferred method finds its frame again
// through its owner.
runtime::Ref<ClassMember> UnresolvedMethodNode::execute(VmFrame& frame, VmClass* clazz) {
  Ref<ClassMethod> method = ClassMethod::create(getSourceSection(), headerSection_, modifiers_, name_, qualifiedName_,
                                                docComment_, {}, Ref<VmTyped>(clazz->prototype()), typeParameters_,
                                                std::nullopt);
  if (buildParts_) {
    // The record now points back at this node, which must stay alive for as long as the method is
    // incomplete.
    method->deferTo(this);
  } else {
    complete(frame, *method);
  }
  return method;
}

void UnresolvedMethodNode::completeMethod(ClassMethod& method) {
  // A method used while its own annotations are evaluated would otherwise recurse for ever.
  if (completing_) throw exceptionBuilder().bug("Method `" + qualifiedName_ + "` is used while it is being built.").build();
  // No frame is passed in at this point, so it is recovered from the owner. For a class that is
  // the prototype, which `ClassNode::executeGeneric` created with the frame the definition ran in.
  VmTyped* owner = method.getOwner();
  VmFrame* frame = owner ? owner->getEnclosingFrame() : nullptr;
  if (!frame) throw exceptionBuilder().bug("Method `" + qualifiedName_ + "` has lost the frame of its class.").build();
  completing_ = true;
  try {
    // Skipped on a retry whose earlier attempt got the parts but failed later: the nodes are
    // already stored and adopted, and only `complete` has to run again.
    if (buildParts_) {
      // The builder is dropped only once it has made the parts: a build cut short (the stack
      // running out where the method is first called, say) is made again on the next call
      // rather than leaving the method without a body.
      DeferredMethodParts parts = buildParts_();
      buildParts_ = nullptr;
      descriptor_ = std::move(parts.descriptor);
      // From here the fields are filled as the first constructor would have done, including the
      // adoption of annotation and type nodes; the body is again left unadopted.
      annotationNodes_ = std::move(parts.annotationNodes);
      for (ExpressionNode* n : annotationNodes_) adopt(n);
      unresolvedParameterTypeNodes_ = std::move(parts.parameterTypeNodes);
      for (type::UnresolvedTypeNode* t : unresolvedParameterTypeNodes_) adopt(t);
      unresolvedReturnTypeNode_ = adopt(parts.returnTypeNode);
      bodyNode_ = parts.bodyNode;
    }
    complete(*frame, method);
  } catch (...) {
    // Cleared on failure too; otherwise later calls would be refused as recursive instead of
    // trying the build again.
    completing_ = false;
    throw;
  }
  completing_ = false;
}

// Does the real work for both paths: evaluates annotations, resolves types, finds the deprecation
// and makes the body node. The method itself is not changed before the last step. A missing return
// type is passed on as null.
void UnresolvedMethodNode::complete(VmFrame& frame, ClassMethod& method) {
  std::vector<Ref<VmTyped>> annotations = evaluateAnnotations(frame);
  std::vector<type::TypeNode*> parameterTypes =
      runtime::resolveParameterTypes(frame, descriptor_, unresolvedParameterTypeNodes_);
  type::TypeNode* returnType = unresolvedReturnTypeNode_ ? unresolvedReturnTypeNode_->execute(frame) : nullptr;

  std::optional<std::string> deprecation;
  VmClass* deprecated = runtime::baseClass(runtime::BaseModule::ClassId::Deprecated);
  for (const Ref<VmTyped>& annotation : annotations) {
    if (deprecated && annotation->getVmClass() == deprecated) {  // exactly the class: a subclass does not count
      Value message = VmUtils::readMemberOrNull(annotation.get(), runtime::Identifier::MESSAGE);
      // A message that is not a string still marks the method as deprecated, with an empty text.
      // The first matching annotation decides, and the loop stops there.
      deprecation = message.isString() ? message.asString()->toUtf8() : std::string();
      break;
    }
  }

  auto* functionNode = makeNode<FunctionNode>(descriptor_, Ref<ClassMethod>(&method), parameterCount_,
                                              std::move(parameterTypes), returnType, isReturnTypeChecked_, bodyNode_);
  // Comes last because it marks the method complete: an error in the steps above leaves a deferred
  // method as it was, ready for another try.
  method.completeWith(std::move(annotations), std::move(deprecation), functionNode);
}

// A null `prototypeMembers` becomes an empty map, so `executeGeneric` can use it without a test.
// The member node lists are adopted here when given; for a class with `buildMembers_` they are
// filled and adopted in `build`.
ClassNode::ClassNode(SourceSection section, SourceSection headerSection, std::vector<SourceSection> docComment,
                     std::vector<ExpressionNode*> annotationNodes, std::shared_ptr<const VClassInfo> classInfo,
                     std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                     runtime::Ref<runtime::ModuleInfo> moduleInfo, type::UnresolvedTypeNode* unresolvedSupertypeNode,
                     runtime::Ref<runtime::MemberMap> prototypeMembers,
                     std::vector<UnresolvedPropertyNode*> unresolvedPropertyNodes,
                     std::vector<UnresolvedMethodNode*> unresolvedMethodNodes, int32_t modifiers)
    : ExpressionNode(std::move(section)),
      headerSection_(std::move(headerSection)),
      docComment_(std::move(docComment)),
      annotationNodes_(std::move(annotationNodes)),
      classInfo_(std::move(classInfo)),
      typeParameters_(std::move(typeParameters)),
      moduleInfo_(std::move(moduleInfo)),
      unresolvedSupertypeNode_(adopt(unresolvedSupertypeNode)),
      prototypeMembers_(prototypeMembers ? std::move(prototypeMembers) : runtime::MemberMap::create()),
      unresolvedPropertyNodes_(std::move(unresolvedPropertyNodes)),
      unresolvedMethodNodes_(std::move(unresolvedMethodNodes)),
      modifiers_(modifiers) {
  for (ExpressionNode* n : annotationNodes_) adopt(n);
  for (UnresolvedPropertyNode* n : unresolvedPropertyNodes_) adopt(n);
  for (UnresolvedMethodNode* n : unresolvedMethodNodes_) adopt(n);
}

// Defines the class on the first run and returns the cached one afterwards. The recorded failure
// is tested before the cache, because a failed build leaves its unfinished class there.
Value ClassNode::executeGeneric(VmFrame& frame) {
  if (failure_.isSet()) failure_.rethrow();
  if (cachedClass_) return Value::ofHeap(cachedClass_.get());

  Ref<VmTyped> prototype;
  // A module serves as its own prototype: the object already exists as the frame's receiver and
  // only gets its info and members added. A class gets a new prototype that keeps the defining
  // frame.
  if (moduleInfo_) {
    VmTyped* module = VmUtils::getTypedObjectReceiver(frame);
    module->setExtraStorage(moduleInfo_);
    module->addProperties(*prototypeMembers_);
    prototype = module;
    // Empty for now; `build` makes the same call again with the evaluated annotations.
    moduleInfo_->initAnnotations({});
  } else {
    prototype = VmTyped::create(Ref<VmFrame>(&frame), nullptr, nullptr, prototypeMembers_);
  }
  // Cached before it is built, so that a supertype, annotation or member type that refers back to
  // this class during the build gets the same object instead of starting a second definition.
  cachedClass_ = VmClass::create(getSourceSection(), headerSection_, docComment_, {}, modifiers_, classInfo_,
                                 typeParameters_, prototype);
  // A module does not take this way: it is built at once below, and `build` then runs its
  // `buildMembers_` too.
  if (buildMembers_ && !moduleInfo_) {
    // Built on first use. Such a build only fails when the run runs out of something (stack,
    // time) where it first used the class, so a failed build is not kept: the next use builds
    // the class again, from the start.
    cachedClass_->deferBuild([this, held = Ref<VmFrame>(&frame), clazz = cachedClass_.get()] {
      // `build` appends to this list, so annotations left by an attempt that was cut short would
      // otherwise appear twice.
      clazz->annotationsForInit().clear();
      build(*held, clazz);
    });
    return Value::ofHeap(cachedClass_.get());
  }
  buildOnce(
      failure_, [&] { build(frame, cachedClass_.get()); }, [&] { cachedClass_.reset(); });
  return Value::ofHeap(cachedClass_.get());
}

// The order matters: member nodes first, then the supertype, which the property nodes need for
// their override checks, then annotations, properties and methods.
void ClassNode::build(VmFrame& frame, VmClass* clazz) {
  if (buildMembers_) {
    // The nodes are collected in locals, so a builder that throws halfway leaves the node's own
    // lists untouched. Once it has succeeded it is dropped, and a further try of the build reuses
    // the stored nodes.
    std::vector<UnresolvedPropertyNode*> properties;
    std::vector<UnresolvedMethodNode*> methods;
    buildMembers_(properties, methods);  // kept for the next try if this throws
    buildMembers_ = nullptr;
    unresolvedPropertyNodes_ = std::move(properties);
    unresolvedMethodNodes_ = std::move(methods);
    for (UnresolvedPropertyNode* n : unresolvedPropertyNodes_) adopt(n);
    for (UnresolvedMethodNode* n : unresolvedMethodNodes_) adopt(n);
  }
  if (unresolvedSupertypeNode_) {
    type::TypeNode* supertypeNode = unresolvedSupertypeNode_->execute(frame);
    VmClass* superclass = supertypeNode->getVmClass();
    // Has to run before `initSupertype`: it rejects a null superclass, and its test for circles
    // counts on this class having no parent yet.
    checkSupertype(supertypeNode, superclass);
    clazz->initSupertype(supertypeNode, Ref<VmClass>(superclass));
  }
  std::vector<Ref<VmTyped>>& annotations = clazz->annotationsForInit();
  for (Ref<VmTyped>& a : evaluateAnnotationNodes(*this, annotationNodes_, frame)) annotations.push_back(std::move(a));
  if (moduleInfo_) moduleInfo_->initAnnotations(annotations);
  for (UnresolvedPropertyNode* node : unresolvedPropertyNodes_) {
    // `execute` returns the common base type; a property node makes a `ClassProperty`, so the
    // downcast holds. The same goes for methods below.
    Ref<ClassMember> m = node->execute(frame, clazz);
    clazz->addProperty(Ref<ClassProperty>(static_cast<ClassProperty*>(m.get())));
  }
  for (UnresolvedMethodNode* node : unresolvedMethodNodes_) {
    Ref<ClassMember> m = node->execute(frame, clazz);
    clazz->addMethod(Ref<ClassMethod>(static_cast<ClassMethod*>(m.get())));
  }
  // Reached only when no step has thrown, so a class whose build failed is not marked as
  // initialized.
  clazz->setInitialized();
}

// Throws if the class or module may not extend `superclass`, and returns quietly otherwise. The
// self test stands before the closed test, so a closed class that extends itself is told about the
// circle.
void ClassNode::checkSupertype(type::TypeNode* supertypeNode, VmClass* superclass) {
  const SourceSection& at = supertypeNode->getSourceSection();
  if (!superclass) {
    // The type has no class behind it, so there is no class name to report and the message quotes
    // the supertype as written in the source.
    std::string written = runtime::utf16ToUtf8(unresolvedSupertypeNode_->getSourceSection().characters());
    throw exceptionBuilder().evalError("invalidSupertype", {written}).withSourceSection(at).build();
  }
  // A supertype that leads back to the class being defined (directly, or through classes or
  // modules that extend one another in a circle) would make the chain of parents endless. The
  // class has no superclass yet (one set by an earlier, failed build did not lead back to it),
  // so it is in the superclass's chain exactly when it is the top of that chain.
  bool extendsSelf = superclass->knownTopmostClass() == cachedClass_.get();
  if (moduleInfo_) {
    if (extendsSelf) {
      throw exceptionBuilder().evalError("moduleCannotExtendSelf", {moduleInfo_->getModuleName()}).withSourceSection(at).build();
    }
    if (superclass->isClosed()) {
      throw exceptionBuilder()
          .evalError("cannotExtendFinalModule", {superclass->getClassInfo().moduleName()})
          .withSourceSection(at)
          .build();
    }
    // Modules are done here; the rule on external classes below applies to classes alone.
    return;
  }
  if (extendsSelf) {
    throw exceptionBuilder().evalError("classCannotExtendSelf", {displayName(cachedClass_.get())}).withSourceSection(at).build();
  }
  if (superclass->isClosed()) {
    throw exceptionBuilder().evalError("cannotExtendFinalClass", {displayName(superclass)}).withSourceSection(at).build();
  }
  // Only standard-library classes may extend an external class. That is decided by the module's
  // key: a module's declared name is the user's to choose, so a `vyl.` name proves nothing.
  if (superclass->isExternal() && classInfo_->moduleUri().rfind("vyl:", 0) != 0) {
    throw runtime::VmExceptionBuilder()
        .evalError("cannotExtendExternalClass", {displayName(superclass)})
        .withSourceSection(at)
        .build();
  }
}

TypeAliasNode::TypeAliasNode(SourceSection section, SourceSection headerSection, std::vector<SourceSection> docComment,
                             std::vector<ExpressionNode*> annotationNodes, std::string simpleName,
                             std::string qualifiedName, std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                             type::UnresolvedTypeNode* typeAnnotationNode, int32_t modifiers)
    : ExpressionNode(std::move(section)),
      headerSection_(std::move(headerSection)),
      docComment_(std::move(docComment)),
      annotationNodes_(std::move(annotationNodes)),
      simpleName_(std::move(simpleName)),
      qualifiedName_(std::move(qualifiedName)),
      typeParameters_(std::move(typeParameters)),
      typeAnnotationNode_(adopt(typeAnnotationNode)),
      modifiers_(modifiers) {
  for (ExpressionNode* n : annotationNodes_) adopt(n);
}

// Works like `ClassNode::executeGeneric`, but the body is resolved at once and not deferred.
Value TypeAliasNode::executeGeneric(VmFrame& frame) {
  if (failure_.isSet()) failure_.rethrow();
  if (cachedTypeAlias_) return Value::ofHeap(cachedTypeAlias_.get());
  VmTyped* module = VmUtils::getTypedObjectReceiver(frame);
  // Cached before its body is resolved, so a body that refers to the alias finds this object. The
  // frame is handed over along with the receiver, which is the module that declares the alias.
  cachedTypeAlias_ = runtime::VmTypeAlias::create(getSourceSection(), headerSection_, docComment_, modifiers_, {},
                                                  simpleName_, Ref<VmTyped>(module), qualifiedName_, typeParameters_,
                                                  Ref<VmFrame>(&frame));
  runtime::VmTypeAlias* alias = cachedTypeAlias_.get();
  buildOnce(
      failure_,
      [&] {
        // Appending without clearing first is enough here: after an interrupted build the alias is
        // discarded, and after a recorded failure it is not built again.
        for (Ref<VmTyped>& a : evaluateAnnotationNodes(*this, annotationNodes_, frame))
          alias->annotations().push_back(std::move(a));
        type::TypeNode* body = typeAnnotationNode_->execute(frame);
        type::markDeclaredIn(body, alias);
        // The alias gets its type only now, so until this line code that reaches it through the
        // cache sees one without a body.
        alias->initTypeNode(body);
      },
      [&] { cachedTypeAlias_.reset(); });
  return Value::ofHeap(alias);
}

}  // namespace vyl::core::ast::member
