// Pairs.
#include "core/runtime/vm_pair.h"

#include <stdexcept>

#include "core/runtime/base_module.h"
#include "core/runtime/partial_hashes.h"
#include "core/runtime/stack_guard.h"

namespace vyl::core::runtime {

bool VmPair::equals(const Value& other) {
  if (other.heap() == this) return true;
  VmPair* o = other.dyn<VmPair>();
  return o && valueEquals(first_, o->first_) && valueEquals(second_, o->second_);
}

int32_t VmPair::hashCode() {
  if (!hashed_) {
    // A component that fails to hash (an object with a failing member) leaves nothing kept, and
    // so does one whose hash covers an object whose force is under way.
    const uint64_t partial = PartialHashes::count();
    const auto first = static_cast<uint32_t>(valueHash(first_));
    const auto h = static_cast<int32_t>(31u * first + static_cast<uint32_t>(valueHash(second_)));
    if (PartialHashes::count() != partial) return h;
    hash_ = h;
    hashed_ = true;
  }
  return hash_;
}

std::u16string VmPair::toString() {
  force(true);
  return renderSingleLine(self());
}

void VmPair::force(bool allowUndefinedValues) {
  if (forced_.isDone(allowUndefinedValues)) return;
  // Forcing nests as deep as the value does: one nested too deep for the stack ends in the
  // stack-overflow error instead of overrunning it.
  StackGuard::checkNesting();
  ForceState::Level previous = forced_.begin(allowUndefinedValues);
  try {
    forceValue(first_, allowUndefinedValues);
    forceValue(second_, allowUndefinedValues);
  } catch (...) {
    forced_.restore(previous);
    throw;
  }
}

void VmPair::accept(VmValueVisitor& visitor) { visitor.visitPair(this); }
Value VmPair::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertPair(this, path);
}

VmClass* VmPair::getVmClass() const { return baseClass(BaseModule::ClassId::Pair); }

Value VmPair::Iterator::next() {
  switch (pos_) {
    case 0:
      ++pos_;
      return pair_->first_;
    case 1:
      ++pos_;
      return pair_->second_;
    default:
      throw std::out_of_range("VmPair only has two elements.");
  }
}

}  // namespace vyl::core::runtime
