// The enclosing receiver and owner of objects and functions.
#include "core/runtime/vm_object_like.h"

#include "core/runtime/vm_exception.h"

namespace vyl::core::runtime {

VmObjectLike* VmObjectLike::getEnclosingOwner() const {
  if (!enclosingFrame_) throw VmExceptionBuilder().bug("An object without an enclosing frame.").build();
  return asObjectLike(enclosingFrame_->owner());
}

Value VmObjectLike::getEnclosingReceiver() const {
  if (!enclosingFrame_) return Value();
  return enclosingFrame_->receiver();
}

}  // namespace vyl::core::runtime
