// Filling an amending module.
#include "core/ast/expression/literal/amend_module_node.h"

#include "core/ast/expression/unary/import_nodes.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::literal {

using runtime::Ref;
using runtime::VmTyped;

AmendModuleNode::AmendModuleNode(SourceSection section, Ref<MemberMap> members,
                                 std::vector<ExpressionNode*> annotationNodes, Ref<runtime::ModuleInfo> moduleInfo,
                                 ExpressionNode* parentNode)
    : SpecializedObjectLiteralNode(std::move(section), "", false, std::nullopt, {}, std::move(members)),
      annotationNodes_(std::move(annotationNodes)),
      moduleInfo_(std::move(moduleInfo)),
      parentNode_(adopt(parentNode)) {
  for (ExpressionNode* n : annotationNodes_) adopt(n);
  if (auto* import = dynamic_cast<unary::ImportNode*>(parentNode_)) import->acceptModuleBeingAmended();
}

ObjectLiteralNode* AmendModuleNode::copy(ExpressionNode*) {
  throw exceptionBuilder().bug("A module body is never copied.").build();
}

Value AmendModuleNode::executeWithParent(VmFrame&, const Value&) {
  throw exceptionBuilder().bug("A module body is evaluated only against its own import.").build();
}

Value AmendModuleNode::executeGeneric(VmFrame& frame) {
  // The module record goes on first, so that a module that reaches this one through a cycle
  // while the parent below is evaluated can name it.
  VmTyped* self = runtime::VmUtils::getTypedObjectReceiver(frame);
  if (!self->getVmClass()) self->setExtraStorage(moduleInfo_);
  Value parentValue = parentNode_->executeGeneric(frame);
  auto* parent = parentValue.dyn<VmTyped>();
  if (!parent) {
    throw exceptionBuilder()
        .bug("No specialization of AmendModuleNode accepts the amended value.")
        .withProgramValue("Parent", parentValue)
        .build();
  }
  VmTyped* module = runtime::VmUtils::getTypedObjectReceiver(frame);
  // A parent without a class is still being initialised: it amends this module, directly or
  // through others, so this module would amend itself.
  if (module == parent || !parent->getVmClass()) {
    throw exceptionBuilder().evalError("moduleCannotAmendSelf", {moduleInfo_->getModuleName()}).build();
  }
  checkIsValidTypedAmendment(parentValue);  // nothing has changed until it passes
  module->lateInitVmClass(Ref<VmClass>(parent->getVmClass()));
  module->lateInitParent(Ref<runtime::VmObject>(parent));
  module->addProperties(*members_);
  module->setExtraStorage(moduleInfo_);
  std::vector<Ref<VmTyped>> annotations;
  annotations.reserve(annotationNodes_.size());
  for (ExpressionNode* n : annotationNodes_) {
    Value v = n->executeGeneric(frame);
    auto* annotation = v.dyn<VmTyped>();
    if (!annotation) throw exceptionBuilder().bug("Annotation did not evaluate to a typed object.").build();
    annotations.emplace_back(annotation);
  }
  moduleInfo_->initAnnotations(std::move(annotations));
  return Value::ofHeap(module);
}

}  // namespace vyl::core::ast::expression::literal
