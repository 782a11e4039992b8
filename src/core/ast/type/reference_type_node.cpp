// Reference checks and the validation of reference type arguments.
#include "core/ast/type/reference_type_node.h"

#include "core/ast/expression/primary/receiver_nodes.h"
#include "core/ast/node_arena.h"
#include "core/ast/type/constrained_type_node.h"
#include "core/ast/type/type_alias_type_node.h"
#include "core/exported_declarations.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_reference.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::type {

namespace {

// Both bounds are inclusive, so a section lies within itself. With an outer section of 10 to 30,
// an inner one of 10 to 20 is within and one of 5 to 20 is not. Offsets mean nothing across
// sources, hence the source test.
bool isWithin(const SourceSection& outer, const SourceSection& inner) {
  return outer.source() == inner.source() && outer.charIndex() <= inner.charIndex() &&
         inner.charEndIndex() <= outer.charEndIndex();
}

// Finds the nearest alias use above the node. The search starts at the parent, so an alias use is
// attributed to the alias around it and not to itself. With none above, the caller's alias is the
// answer, which may be null.
const VmTypeAlias* ownerAlias(const VylNode* node, const VmTypeAlias* alias) {
  for (const VylNode* n = node->parent(); n; n = n->parent())
    if (auto* use = dynamic_cast<const TypeAliasTypeNode*>(n)) return use->getVmTypeAlias();
  return alias;
}

}  // namespace

// Walks from the violating node up to the root, so the innermost frame comes first. Only alias
// uses, constrained types and reference types give frames.
std::vector<StackFrame> ValidatingObjectSlotTypeNode::buildLeadingFrames(const TypeNode* node,
                                                                         const SourceSection& section,
                                                                         const VmTypeAlias* alias) {
  std::vector<StackFrame> frames;
  for (const VylNode* n = node; n; n = n->parent()) {
    bool kind = dynamic_cast<const TypeAliasTypeNode*>(n) || dynamic_cast<const ConstrainedTypeNode*>(n) ||
                dynamic_cast<const ReferenceTypeNode*>(n);
    if (!kind) continue;
    const SourceSection& nodeSection = n->getSourceSection();
    // A node inside the reported section is already covered by the error's own location, so it
    // gets no extra frame.
    if (!nodeSection.isAvailable() || isWithin(section, nodeSection)) continue;
    const VmTypeAlias* owner = ownerAlias(n, alias);
    // The frame takes its name from the owner, so a node outside every alias gives none.
    if (!owner) continue;
    frames.push_back(runtime::VmUtils::createStackFrame(nodeSection, owner->getQualifiedName()));
  }
  return frames;
}

// Returns quietly when the subclass finds no violating node. Otherwise the error is built through
// the node given as `at` and placed at the given section, with the path to the violation as
// leading frames.
void ValidatingObjectSlotTypeNode::raise(const VylNode& at, const SourceSection& section,
                                         const VmTypeAlias* alias) const {
  const TypeNode* violating = getViolatingNode();
  if (!violating) return;
  throw at.exceptionBuilder()
      .evalError(violationKey())
      .withSourceSection(section)
      .withLeadingStackFrames(buildLeadingFrames(violating, section, alias))
      .build();
}

void ValidatingObjectSlotTypeNode::validate() const { raise(*this, getSourceSection(), nullptr); }

// Reports at the use of the alias. Nodes of the alias body outside that section then show up as
// leading frames, named after this alias unless a nearer alias use encloses them.
void ValidatingObjectSlotTypeNode::validate(const TypeAliasTypeNode& aliasNode) const {
  raise(aliasNode, aliasNode.getSourceSection(), aliasNode.getVmTypeAlias());
}

// The section is read back through getSourceSection() for the module node, because the parameter
// has already been moved into the base.
ReferenceTypeNode::ReferenceTypeNode(SourceSection section, TypeNode* domainTypeNode, TypeNode* referentTypeNode,
                                     runtime::Ref<VmClass> referenceClass)
    : ValidatingObjectSlotTypeNode(std::move(section)),
      domainTypeNode_(adopt(domainTypeNode)),
      referentTypeNode_(adopt(referentTypeNode)),
      getModuleNode_(adopt(makeNode<expression::primary::GetModuleNode>(getSourceSection()))),
      referenceClass_(std::move(referenceClass)) {}

// Tests go from cheap to costly: the class of the value, then the domain, then the referent. A
// passing reference is returned unchanged.
Value ReferenceTypeNode::executeLazily(VmFrame& frame, const Value& value) {
  auto* reference = value.dyn<runtime::VmReference>();
  if (!reference) throw typeMismatch(value, referenceClass_.get());
  if (isNoopTypeCheck()) return value;
  try {
    domainTypeNode_->execute(frame, Value::ofHeap(reference->getDomain()));
  } catch (const VmTypeMismatchException&) {
    // Replaces the mismatch of the domain alone with one that describes the whole reference. Other
    // exceptions pass through.
    throw mismatch(reference);
  }
  runtime::VmTyped* module;
  {
    // The scope covers just the module lookup and ends with this block, before the referent types
    // are compared.
    DeclaringModuleScope declaringModule(frame, declaringAlias_);
    module = getModuleNode_->executeGeneric(frame).dyn<runtime::VmTyped>();
  }
  if (!module) throw exceptionBuilder().bug("The module of a reference check is not a module object.").build();
  // The referent is compared as an exported type; referentTypeNode_ is not executed on a value.
  // The class of the module found above goes into the comparison as well.
  if (reference->referentTypeIsSubtypeOf(referentTypeNode_->doExport(), module->getVmClass()->exportClass()))
    return value;
  throw mismatch(reference);
}

// Exports and prints three types, so executeLazily calls it only once a check has failed.
VmTypeMismatchException::Reference ReferenceTypeNode::mismatch(runtime::VmReference* reference) const {
  return VmTypeMismatchException::Reference(getSourceSection(), Value::ofHeap(reference),
                                            domainTypeNode_->doExport()->toString(),
                                            referentTypeNode_->doExport()->toString(),
                                            reference->exportType()->toString());
}

TypeNode::QuickAnswer ReferenceTypeNode::quickCheck(const Value& value) const {
  if (!value.isKind(runtime::HeapKind::Reference)) return QuickAnswer::Fail;
  // The remaining tests run in a frame, which this method does not get, so it answers Unknown
  // unless both arguments accept everything.
  return isNoopTypeCheck() ? QuickAnswer::Pass : QuickAnswer::Unknown;
}

bool ReferenceTypeNode::isNoopTypeCheck() const {
  return domainTypeNode_->isNoopTypeCheck() && referentTypeNode_->isNoopTypeCheck();
}

bool ReferenceTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const ReferenceTypeNode*>(other);
  return o && domainTypeNode_->isEquivalentTo(o->domainTypeNode_) &&
         referentTypeNode_->isEquivalentTo(o->referentTypeNode_);
}

// A false from the consumer ends the walk: if it refuses the domain, it is not offered the
// referent.
bool ReferenceTypeNode::acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const {
  if (!consumer.accept(this)) return false;
  return !visitTypeArguments || (consumer.accept(domainTypeNode_) && consumer.accept(referentTypeNode_));
}

Value ReferenceTypeNode::getTypeArgumentMirrors() const { return getMirrors({domainTypeNode_, referentTypeNode_}); }

// Finds the first constrained type in the referent, type arguments included, so the constraint in
// a referent such as `Listing<Int(this > 0)>` is found. Returning false from the lambda stops the
// walk there. The domain is not searched, and null means that validation passes.
const TypeNode* ReferenceTypeNode::getViolatingNode() const {
  const TypeNode* found = nullptr;
  TypeNodeVisitor visitor([&](const TypeNode* node) {
    if (dynamic_cast<const ConstrainedTypeNode*>(node)) {
      found = node;
      return false;
    }
    return true;
  });
  referentTypeNode_->acceptTypeNode(true, visitor);
  return found;
}

TypeNode* ReferenceTypeNode::deepCopy() const {
  auto* copy = makeNode<ReferenceTypeNode>(getSourceSection(), domainTypeNode_->deepCopy(),
                                           referentTypeNode_->deepCopy(), referenceClass_);
  // The constructor does not take the declaring alias, so it is carried over by hand. Without this
  // the copy would look up its module without that alias.
  copy->declaringAlias_ = declaringAlias_;
  return copy;
}

}  // namespace vyl::core::ast::type
