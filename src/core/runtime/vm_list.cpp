// Lists: construction, access, slicing, conversions, equality and forcing.
#include "core/runtime/vm_list.h"

#include <array>

#include "core/ast/vyl_node.h"
#include "core/runtime/base_module.h"
#include "core/runtime/cancellation.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_object_builder.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::runtime {

using MutVector = util::RrbTree<Value>::MutRrbt;

namespace {
// The longest right operand of `+` that is appended element by element to the left one.
constexpr int32_t kAppendedOneByOneMax = 4;
}  // namespace

VmList* VmList::empty() {
  static VmList* shared = [] {
    auto* l = new VmList(ValueVector::mt());
    l->makeImmortal();
    l->forced_.setStrict();
    l->hashCode();  // kept now: threads share this value and only read it
    return l;
  }();
  return shared;
}

Ref<VmList> VmList::create(ValueVector elements) {
  if (elements.isEmpty()) return Ref<VmList>(empty());
  return Ref<VmList>(new VmList(std::move(elements)));
}

Ref<VmList> VmList::create(std::span<const Value> elements) {
  if (elements.empty()) return Ref<VmList>(empty());
  checkCollectionSize(static_cast<int64_t>(elements.size()));
  return Ref<VmList>(new VmList(ValueVector::fromRange(elements)));
}

Ref<VmList> VmList::create(std::span<const Value> elements, int32_t count) {
  if (elements.empty()) return Ref<VmList>(empty());
  return Ref<VmList>(new VmList(ValueVector::fromRange(elements.first(static_cast<size_t>(count)))));
}

Ref<VmList> VmList::createFromBytes(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return Ref<VmList>(empty());
  MutVector v(static_cast<int32_t>(bytes.size() < 32 ? bytes.size() : 32));
  for (uint8_t b : bytes) v.append(Value::ofInt(b));
  return Ref<VmList>(new VmList(std::move(v).immutable()));
}

Ref<VmList> VmList::of(Value element) { return Ref<VmList>(new VmList(ValueVector::of({std::move(element)}))); }

Ref<VmList> VmList::of(Value first, Value second) {
  return Ref<VmList>(new VmList(ValueVector::of({std::move(first), std::move(second)})));
}

Ref<VmList> VmList::createFromConstantNodes(const std::vector<ast::ExpressionNode*>& nodes) {
  if (nodes.empty()) return Ref<VmList>(empty());
  checkCollectionSize(static_cast<int64_t>(nodes.size()));
  MutVector v;
  for (ast::ExpressionNode* node : nodes) {
    auto* constant = dynamic_cast<ast::ConstantNode*>(node);
    if (!constant) throw VmExceptionBuilder().bug("A list literal element is not a constant.").build();
    v.append(constant->getValue());
  }
  return Ref<VmList>(new VmList(std::move(v).immutable()));
}

void VmList::Builder::add(Value element) {
  checkCollectionSize(static_cast<int64_t>(list_.size()) + 1);
  Cancellation::checkEvery(list_.size());
  list_.append(std::move(element));
}

void VmList::Builder::addAll(const ValueVector& elements) {
  checkCollectionSize(static_cast<int64_t>(list_.size()) + elements.size());
  list_.concat(elements);
}

Ref<VmList> VmList::Builder::buildList() { return create(std::move(list_).immutable()); }

Value VmList::getOrNull(int64_t index) const {
  if (index < 0 || index >= rrbt_.size()) return Value::null();
  return get(index);
}

Value VmList::getFirst() {
  checkNonEmpty();
  return get(0);
}
Value VmList::getFirstOrNull() const { return isEmpty() ? Value::null() : get(0); }
Value VmList::getLast() {
  checkNonEmpty();
  return get(rrbt_.size() - 1);
}
Value VmList::getLastOrNull() const { return isEmpty() ? Value::null() : get(rrbt_.size() - 1); }
Value VmList::getSingle() {
  checkLengthOne();
  return get(0);
}
Value VmList::getSingleOrNull() const { return isLengthOne() ? get(0) : Value::null(); }
Ref<VmList> VmList::getRest() {
  checkNonEmpty();
  return copyRange(1, rrbt_.size());
}
Value VmList::getRestOrNull() const { return isEmpty() ? Value::null() : Value::of(copyRange(1, rrbt_.size())); }

Value VmList::indexOfOrNull(const Value& v) const {
  int64_t i = indexOf(v);
  return i < 0 ? Value::null() : Value::ofInt(i);
}

Value VmList::lastIndexOfOrNull(const Value& v) const {
  int64_t i = lastIndexOf(v);
  return i < 0 ? Value::null() : Value::ofInt(i);
}

Ref<VmList> VmList::copyRange(int32_t from, int32_t to) const {
  if (from >= to) return Ref<VmList>(empty());
  // A long range is cut out of the tree, sharing its inner nodes, so that taking or dropping a
  // few elements of a long list (a loop that takes `rest` or `drop(1)` at each step) costs the
  // tree's depth rather than the list's length. A short range is copied into one compact leaf.
  if (to - from > kCopiedRangeLimit) {
    ValueVector v = rrbt_;
    if (to < v.size()) v = v.split(to).first;
    if (from > 0) v = v.split(from).second;
    return create(std::move(v));
  }
  MutVector v(to - from);
  auto it = rrbt_.listIterator(from);
  for (int32_t i = from; i < to; ++i) v.append(it.next());
  return create(std::move(v).immutable());
}

Ref<VmList> VmList::add(Value element) const {
  checkCollectionSize(static_cast<int64_t>(rrbt_.size()) + 1);
  return create(rrbt_.append(std::move(element)));
}

Ref<VmCollection> VmList::concatenate(const VmCollection& other) const {
  if (other.isEmpty()) return Ref<VmCollection>(const_cast<VmList*>(this));
  checkCollectionSize(static_cast<int64_t>(rrbt_.size()) + other.getLength());
  // Appending the right operand's elements one by one costs its length, so a fold that puts
  // each element in front (`List(x) + acc`) would take time quadratic in the result. A longer
  // right operand is joined instead: the trees meet in time logarithmic in their sizes.
  if (other.getLength() > rrbt_.size()) return create(rrbt_.join(other.elements()));
  // A few elements behind (a fold doing `acc + List(x)`) are persistent appends, as `add` makes,
  // rather than a builder made and frozen for them.
  if (other.getLength() <= kAppendedOneByOneMax) {
    ValueVector v = rrbt_;
    other.elements().forEach([&](const Value& element) { v = v.append(element); });
    return create(std::move(v));
  }
  return create(rrbt_.concat(other.elements()));
}

Ref<VmList> VmList::replace(int64_t index, Value element) const {
  return create(rrbt_.replace(static_cast<int32_t>(index), std::move(element)));
}

Value VmList::replaceOrNull(int64_t index, Value element) const {
  if (index < 0 || index >= rrbt_.size()) return Value::null();
  return Value::of(replace(index, std::move(element)));
}

Value VmList::split(int64_t index) const {
  auto [before, after] = rrbt_.split(static_cast<int32_t>(index));
  return Value::of(VmPair::create(Value::of(create(std::move(before))), Value::of(create(std::move(after)))));
}

Value VmList::splitOrNull(int64_t index) const {
  if (index < 0 || index > rrbt_.size()) return Value::null();
  return split(index);
}

Ref<VmList> VmList::subList(int64_t start, int64_t exclusiveEnd) const {
  return copyRange(static_cast<int32_t>(start), static_cast<int32_t>(exclusiveEnd));
}

Value VmList::subListOrNull(int64_t start, int64_t exclusiveEnd) const {
  int64_t length = rrbt_.size();
  if (start < 0 || start > length || start > exclusiveEnd || exclusiveEnd > length) return Value::null();
  return Value::of(subList(start, exclusiveEnd));
}

Ref<VmList> VmList::take(int64_t n) const {
  if (n == 0) return Ref<VmList>(empty());
  if (n >= rrbt_.size()) return Ref<VmList>(const_cast<VmList*>(this));
  VmUtils::checkPositive(n);
  return copyRange(0, static_cast<int32_t>(n));
}

Ref<VmList> VmList::takeLast(int64_t n) const {
  if (n == 0) return Ref<VmList>(empty());
  if (n >= rrbt_.size()) return Ref<VmList>(const_cast<VmList*>(this));
  VmUtils::checkPositive(n);
  return copyRange(rrbt_.size() - static_cast<int32_t>(n), rrbt_.size());
}

Ref<VmList> VmList::drop(int64_t n) const {
  if (n == 0) return Ref<VmList>(const_cast<VmList*>(this));
  if (n >= rrbt_.size()) return Ref<VmList>(empty());
  VmUtils::checkPositive(n);
  return copyRange(static_cast<int32_t>(n), rrbt_.size());
}

Ref<VmList> VmList::dropLast(int64_t n) const {
  if (n == 0) return Ref<VmList>(const_cast<VmList*>(this));
  if (n >= rrbt_.size()) return Ref<VmList>(empty());
  VmUtils::checkPositive(n);
  return copyRange(0, rrbt_.size() - static_cast<int32_t>(n));
}

Ref<VmList> VmList::repeat(int64_t n) const {
  if (n == 0) return Ref<VmList>(empty());
  if (n == 1) return Ref<VmList>(const_cast<VmList*>(this));
  VmUtils::checkPositive(n);
  if (isEmpty()) return Ref<VmList>(empty());
  // The size is checked before anything is built, so a result too long to count is an
  // evaluation error and never a corrupted vector.
  int64_t total;
  if (__builtin_mul_overflow(static_cast<int64_t>(rrbt_.size()), n, &total)) raiseCollectionTooLarge();
  checkCollectionSize(total);
  MutVector v = rrbt_.mutableCopy();
  for (int64_t i = 1; i < n; ++i) {
    Cancellation::checkEvery(i);
    v.concat(rrbt_);
  }
  return create(std::move(v).immutable());
}

Ref<VmList> VmList::reverse() const {
  if (isEmpty()) return Ref<VmList>(empty());
  // Copied backwards a leaf's worth at a time into a buffer that the builder takes in one
  // step: appending one element at a time cost about as much again as the walk.
  MutVector v(rrbt_.size());
  constexpr int kChunk = 32;
  std::array<Value, kChunk> chunk;
  auto it = rrbt_.listIterator(rrbt_.size());
  while (it.hasPrevious()) {
    int k = 0;
    while (k < kChunk && it.hasPrevious()) chunk[k++] = it.previous();
    v.appendRun(chunk.data(), chunk.data() + k);
  }
  return create(std::move(v).immutable());
}

Ref<VmSet> VmList::toSet() const {
  if (isEmpty()) return Ref<VmSet>(VmSet::empty());
  return VmSet::create(rrbt_);
}

Ref<VmListing> VmList::toListing() const {
  VmObjectBuilder b(rrbt_.size());
  rrbt_.forEach([&](const Value& v) { b.addElement(v); });
  return b.toListing();
}

Ref<VmDynamic> VmList::toDynamic() const {
  VmObjectBuilder b(rrbt_.size());
  rrbt_.forEach([&](const Value& v) { b.addElement(v); });
  return b.toDynamic();
}

bool VmList::equals(const Value& other) {
  if (other.heap() == this) return true;
  VmList* o = other.dyn<VmList>();
  return o && rrbt_.equals(o->rrbt_, ValueEquals());
}

void VmList::accept(VmValueVisitor& visitor) { visitor.visitList(this); }
Value VmList::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertList(this, path);
}

void VmList::force(bool allowUndefinedValues) {
  if (forced_.isDone(allowUndefinedValues)) return;
  // Forcing nests as deep as the value does: one nested too deep for the stack ends in the
  // stack-overflow error instead of overrunning it.
  StackGuard::checkNesting();
  ForceState::Level previous = forced_.begin(allowUndefinedValues);
  try {
    rrbt_.forEach([&](const Value& v) { forceValue(v, allowUndefinedValues); });
  } catch (...) {
    forced_.restore(previous);
    throw;
  }
}

VmClass* VmList::getVmClass() const { return baseClass(BaseModule::ClassId::List); }

}  // namespace vyl::core::runtime
