// The amendment checks shared by the object-literal nodes.
#include "core/ast/expression/literal/object_literal_node.h"

#include "core/ast/expression/literal/amend_function_node.h"
#include "core/ast/member/class_member.h"
#include "core/ast/node_arena.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/runtime/vm_utils_build.h"

namespace vyl::core::ast::expression::literal {

using runtime::BaseModule;
using runtime::MessageArgument;
using runtime::VmUtils;

// Decides whether an object-literal body may amend a given parent, and raises an error located at
// the offending member or at the parent expression when it may not. The listing and mapping checks
// look at the body alone and keep their outcome once they pass, while checks against a parent's
// length, class or parameter count run again for each parent. For listings the order matters: the
// key scan has to store the largest key before the range check compares it with the parent's
// length. Function parents take a separate path, through an amendment node made on first use.
VmClass* listingClass() { return runtime::baseClass(BaseModule::ClassId::Listing); }
VmClass* mappingClass() { return runtime::baseClass(BaseModule::ClassId::Mapping); }
VmClass* dynamicClass() { return runtime::baseClass(BaseModule::ClassId::Dynamic); }

ObjectLiteralNode::ObjectLiteralNode(SourceSection section, std::string qualifiedScopeName, bool isCustomThisScope,
                                     std::optional<FrameDescriptor> parametersDescriptor,
                                     std::vector<type::UnresolvedTypeNode*> parameterTypes)
    : ExpressionNode(std::move(section)),
      qualifiedScopeName_(std::move(qualifiedScopeName)),
      isCustomThisScope_(isCustomThisScope),
      parametersDescriptor_(std::move(parametersDescriptor)),
      parameterTypes_(std::move(parameterTypes)) {
  // The loop reads the field, because the constructor parameter of the same purpose has already
  // been moved from.
  for (type::UnresolvedTypeNode* t : parameterTypes_) adopt(t);
}

void ObjectLiteralNode::checkIsValidFunctionAmendment(VmFunction* function) const {
  auto n = static_cast<int64_t>(parameterTypes_.size());
  // A body without parameters fits a function of any arity. A body of 2 parameters over a function
  // of 1 fails, with 2 and 1 as the message arguments.
  if (n == 0 || n == function->getParameterCount()) return;
  throw exceptionBuilder()
      .evalError("wrongFunctionAmendmentParameterCount",
                 {MessageArgument::ofInt(n), MessageArgument::ofInt(function->getParameterCount())})
      .withSourceSection(getParentNode()->getSourceSection())
      .build();
}

AmendFunctionNode* ObjectLiteralNode::createAmendFunctionNode(VmFrame& frame) {
  std::vector<type::TypeNode*> types;
  // Without declared parameters the type list stays empty and nothing is resolved.
  if (parametersDescriptor_) types = runtime::resolveParameterTypes(frame, *parametersDescriptor_, parameterTypes_);
  return makeNode<AmendFunctionNode>(this, std::move(types));
}

Value ObjectLiteralNode::amendFunction(VmFrame& frame, VmFunction* function) {
  // The count is checked even when the amendment node exists, since a later evaluation can bring a
  // function of another arity.
  checkIsValidFunctionAmendment(function);
  // Made with the first function parent's frame (the body's types resolve there), then kept;
  // a failed resolution is tried again with the next function parent.
  if (!amendFunctionNode_) amendFunctionNode_ = adopt(createAmendFunctionNode(frame));
  return amendFunctionNode_->execute(frame, function);
}

bool ObjectLiteralNode::isTypedObjectClass(VmClass* clazz) {
  return clazz != dynamicClass() && clazz != mappingClass() && clazz != listingClass();
}

// A null member map is replaced by `MemberMap::empty()`, so the checks can dereference `members_`
// without testing it.
SpecializedObjectLiteralNode::SpecializedObjectLiteralNode(SourceSection section, std::string qualifiedScopeName,
                                                           bool isCustomThisScope,
                                                           std::optional<FrameDescriptor> parametersDescriptor,
                                                           std::vector<type::UnresolvedTypeNode*> parameterTypes,
                                                           runtime::Ref<MemberMap> members)
    : ObjectLiteralNode(std::move(section), std::move(qualifiedScopeName), isCustomThisScope,
                        std::move(parametersDescriptor), std::move(parameterTypes)),
      members_(members ? std::move(members) : runtime::Ref<MemberMap>(MemberMap::empty())) {}

ObjectMember* SpecializedObjectLiteralNode::findFirstNonDefaultProperty(const MemberMap& map) {
  for (const MemberMap::Entry& e : map) {
    ObjectMember* m = e.value.get();
    // Names are compared as pointers, which relies on each identifier having a single instance.
    // Elements and entries have no name and are passed over.
    if (m->getName() && !m->isLocal() && m->getName() != runtime::Identifier::DEFAULT) return m;
  }
  return nullptr;
}

// Returns the first element or entry in map order, or null if every member is named; locals and
// `default` have names and so never match.
ObjectMember* SpecializedObjectLiteralNode::findFirstNonProperty(const MemberMap& map) {
  for (const MemberMap::Entry& e : map)
    if (!e.value->getName()) return e.value.get();
  return nullptr;
}

void SpecializedObjectLiteralNode::unreachable() const { throw exceptionBuilder().bug("Unreachable code.").build(); }

runtime::Ref<runtime::VmObject> SpecializedObjectLiteralNode::prototypeOf(VmClass* clazz) {
  return runtime::Ref<runtime::VmObject>(clazz->prototype());
}

void checkIsInstantiable(VmClass* clazz, const ExpressionNode* parentNode) {
  // A missing class is reported as an internal bug, not as an error in the evaluated program.
  if (!clazz) throw parentNode->exceptionBuilder().bug("The parent has no class yet.").build();
  // Abstract is tested first, so a class that is both abstract and external gets the abstract
  // message.
  const char* key = clazz->isAbstract()   ? "cannotInstantiateAbstractClass"
                    : clazz->isExternal() ? "cannotInstantiateExternalClass"
                                          : nullptr;
  if (!key) return;
  runtime::VmExceptionBuilder b;
  b.withLocation(parentNode);
  throw b.evalError(key, {Value::ofHeap(clazz)}).build();
}

void SpecializedObjectLiteralNode::checkDynamicAmendmentHasNoParameters() {
  if (!hasParameters()) return;
  runtime::VmExceptionBuilder b;
  b.withLocation(getParentNode());
  throw b.evalError("objectAmendmentCannotHaveParameters").build();
}

void SpecializedObjectLiteralNode::checkIsValidListingAmendment() {
  // Any other value means that an earlier scan passed, and the body cannot have changed its
  // verdict since.
  if (maxListingMemberIndex_ != kNotComputed) return;
  // Starting at -1 lets a body without Int keys pass the range check even for an empty parent, as
  // -1 is below 0.
  int64_t max = -1;
  for (const MemberMap::Entry& e : *members_) {
    ObjectMember* m = e.value.get();
    // Locals are skipped before the name and key tests, so neither restriction applies to them.
    if (m->isLocal()) continue;
    if (const runtime::Identifier* name = m->getName()) {
      if (name == runtime::Identifier::DEFAULT) continue;
      throw exceptionBuilder()
          .evalError("objectCannotHaveProperty", {Value::ofHeap(listingClass())})
          .withSourceSection(m->getHeaderSection())
          .build();
    }
    if (!e.key.isInt()) {
      throw exceptionBuilder()
          .evalError("wrongListingKeyType", {MessageArgument::program("", Value::ofHeap(VmUtils::getClass(e.key.value())))})
          .withSourceSection(m->getHeaderSection())
          .build();
    }
    int64_t k = e.key.asInt();
    if (k < 0) {
      max = INT64_MAX;  // a negative key always fails the index check; the scan ends here
      break;
    }
    // Keys 0, 4 and 2 leave 4 here, and one comparison with the parent's length then covers them
    // all.
    if (k > max) max = k;
  }
  if (hasParameters()) {
    throw exceptionBuilder()
        .evalError("listingAmendmentCannotHaveParameters")
        .withSourceSection(getParentNode()->getSourceSection())
        .build();
  }
  // Stored last: a body that fails any test above stays uncomputed and raises its error again on
  // the next evaluation.
  maxListingMemberIndex_ = max;
}

// Must run after `checkIsValidListingAmendment`. Before that the stored value is INT64_MIN, which
// is below every length, and the check would pass without looking at a key.
void SpecializedObjectLiteralNode::checkMaxListingMemberIndex(int32_t parentLength) {
  // A largest key of 4 passes for a parent of length 5 and fails for one of length 4.
  if (maxListingMemberIndex_ < parentLength) return;
  // This second pass only finds the member to blame, which is the first bad key in map order and
  // not the largest: keys 3 and 7 over length 2 report 3, with the range 0 to 1.
  for (const MemberMap::Entry& e : *members_) {
    if (!e.key.isInt()) continue;
    int64_t k = e.key.asInt();
    if (k < 0 || k >= parentLength) {
      throw exceptionBuilder()
          .evalError("elementIndexOutOfRange", {MessageArgument::ofInt(k), MessageArgument::ofInt(0),
                                                MessageArgument::ofInt(static_cast<int64_t>(parentLength) - 1)})
          .withSourceSection(e.value->getHeaderSection())
          .build();
    }
  }
  // A stored maximum at or above the length means some key is negative or too large, so the loop
  // has already thrown.
  unreachable();
}

void SpecializedObjectLiteralNode::addListEntries(VmFrame& frame, int32_t parentLength, MemberMap& result,
                                                  const std::vector<ExpressionNode*>& keyNodes,
                                                  const std::vector<runtime::Ref<ObjectMember>>& values) {
  // `values` is indexed in step with `keyNodes` and must be at least as long.
  for (size_t i = 0; i < keyNodes.size(); ++i) {
    int64_t k;
    try {
      // A key that is not an Int arrives as an exception carrying the actual value, whose class
      // goes into the message.
      k = keyNodes[i]->executeInt(frame);
    } catch (const UnexpectedResultException& u) {
      throw exceptionBuilder()
          .evalError("wrongListingKeyType", {MessageArgument::program("", Value::ofHeap(VmUtils::getClass(u.result)))})
          .withSourceSection(keyNodes[i]->getSourceSection())
          .build();
    }
    if (k < 0 || k >= parentLength) {
      throw exceptionBuilder()
          .evalError("elementIndexOutOfRange", {MessageArgument::ofInt(k), MessageArgument::ofInt(0),
                                                MessageArgument::ofInt(static_cast<int64_t>(parentLength) - 1)})
          .withSourceSection(values[i]->getHeaderSection())
          .build();
    }
    runtime::MemberKey key = runtime::MemberKey::element(k);
    // The test covers keys that `result` held on entry as well as those added by earlier turns:
    // two key nodes that both give 1 fail on the second.
    if (result.contains(key)) {
      throw exceptionBuilder()
          .evalError("duplicateDefinition", {MessageArgument::program("", Value::ofInt(k))})
          .withSourceSection(values[i]->getHeaderSection())
          .build();
    }
    result.put(key, values[i]);
  }
}

void SpecializedObjectLiteralNode::checkIsValidMappingAmendment() {
  if (checkedIsValidMappingAmendment_) return;
  for (const MemberMap::Entry& e : *members_) {
    ObjectMember* m = e.value.get();
    // Entries pass whatever the type of their key, unlike in a listing body.
    if (m->isLocal() || !m->getName() || m->getName() == runtime::Identifier::DEFAULT) continue;
    throw exceptionBuilder()
        .evalError("objectCannotHaveProperty", {Value::ofHeap(mappingClass())})
        .withSourceSection(m->getHeaderSection())
        .build();
  }
  if (hasParameters()) {
    throw exceptionBuilder()
        .evalError("mappingAmendmentCannotHaveParameters")
        .withSourceSection(getParentNode()->getSourceSection())
        .build();
  }
  // Set only after both tests pass, so a failing body is checked again each time.
  checkedIsValidMappingAmendment_ = true;
}

void SpecializedObjectLiteralNode::checkIsValidTypedAmendment(const Value& parent) {
  // The parent may be a class or an instance; either way the checks below work on a class.
  VmClass* clazz = parent.dyn<VmClass>();
  if (!clazz) clazz = VmUtils::getClass(parent);
  checkIsInstantiable(clazz, getParentNode());
  // Elements and entries have no name and are not judged here. Nothing is cached, because the
  // answer depends on the parent's class.
  for (const MemberMap::Entry& e : *members_) {
    ObjectMember* m = e.value.get();
    if (m->isLocal()) continue;
    const runtime::Identifier* name = m->getName();
    if (!name) continue;
    if (!clazz->hasProperty(name)) {
      runtime::VmExceptionBuilder b = exceptionBuilder();
      b.cannotFindProperty(clazz->prototype(), name, false, false);
      throw b.withSourceSection(m->getHeaderSection()).build();
    }
    member::ClassProperty* p = clazz->getProperty(name);
    if (!p) continue;  // a class still being built answers every name
    // A body section starting at the same character as the header counts as an amendment, a later
    // start as an assignment: starts 40 and 40 select the amend message, 40 and 46 the assign one.
    bool isAmend = m->getBodySection().charIndex() == m->getHeaderSection().charIndex();
    // Const takes precedence over fixed when a property is both.
    const char* key = p->isConst()   ? (isAmend ? "cannotAmendConstProperty" : "cannotAssignConstProperty")
                      : p->isFixed() ? (isAmend ? "cannotAmendFixedProperty" : "cannotAssignFixedProperty")
                                     : nullptr;
    if (key) throw exceptionBuilder().evalError(key, {MessageArgument(name)}).withSourceSection(m->getHeaderSection()).build();
  }
  if (hasParameters()) {
    runtime::VmExceptionBuilder b;
    b.withLocation(getParentNode());
    throw b.evalError("objectAmendmentCannotHaveParameters").build();
  }
}

// The order of the tests decides which error wins: an uninstantiable class first, then a forbidden
// property, then `member` itself, which must not be null when that last error is raised.
void SpecializedObjectLiteralNode::elementsEntriesFallback(const Value& parent, const ObjectMember* member,
                                                           bool isElement) {
  VmClass* clazz = parent.dyn<VmClass>();
  if (!clazz) clazz = VmUtils::getClass(parent);
  checkIsInstantiable(clazz, getParentNode());
  ObjectMember* property = findFirstNonDefaultProperty(*members_);
  if (property && (clazz == listingClass() || clazz == mappingClass())) {
    throw exceptionBuilder()
        .evalError("objectCannotHaveProperty", {Value::ofHeap(clazz)})
        .withSourceSection(property->getHeaderSection())
        .build();
  }
  bool canHaveNone = clazz != listingClass() && clazz != mappingClass() && clazz != dynamicClass();
  // Typed classes refuse both kinds, whereas a mapping refuses elements but takes entries.
  if (canHaveNone || (isElement && clazz == mappingClass())) {
    throw exceptionBuilder()
        .evalError(isElement ? "objectCannotHaveElement" : "objectCannotHaveEntry", {Value::ofHeap(clazz)})
        .withSourceSection(member->getHeaderSection())
        .build();
  }
  // Getting here means the caller passed a combination that no test rejects, such as an element
  // for a dynamic parent.
  unreachable();
}

}  // namespace vyl::core::ast::expression::literal
