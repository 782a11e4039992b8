// Making references and reading their domain, data and path.
#include "core/stdlib/ref/ref_nodes.h"

#include "core/runtime/vm_list.h"
#include "core/runtime/vm_reference.h"

namespace vyl::core::stdlib::ref {

using runtime::VmReference;

// Evaluates the operands of a reference call and builds the reference from a typed domain, a class
// and data of any kind, then reads the parts back through one accessor template. Data comes last
// in the call but second in `VmReference::create`.
Value RefNodes::Reference::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value domain = arg1Node_->executeGeneric(frame);
  Value clazz = arg2Node_->executeGeneric(frame);
  Value data = arg3Node_->executeGeneric(frame);
  auto* d = domain.dyn<runtime::VmTyped>();
  auto* c = clazz.dyn<runtime::VmClass>();
  // All four operands are evaluated before this check, so `fallback` receives the complete call.
  if (!receiver.isKind(runtime::HeapKind::Typed) || !d || !c) fallback(receiver, domain, clazz, data);
  return Value::of(VmReference::create(Ref<runtime::VmTyped>(d), std::move(data), c));
}

template <ReferenceNodes::Part kPart>
Value ReferenceNodes::Accessor<kPart>::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  auto* reference = receiver.dyn<VmReference>();
  if (!reference) unsupported(receiver);
  if constexpr (kPart == Part::Domain) return Value::ofHeap(reference->getDomain());
  else if constexpr (kPart == Part::Data) return reference->getData();
  else return Value::of(runtime::VmList::create(reference->getPath()));
}
// The template body is visible only in this source file, so other files link against these three
// instantiations.
template class ReferenceNodes::Accessor<ReferenceNodes::Part::Domain>;
template class ReferenceNodes::Accessor<ReferenceNodes::Part::Data>;
template class ReferenceNodes::Accessor<ReferenceNodes::Part::Path>;

}  // namespace vyl::core::stdlib::ref
