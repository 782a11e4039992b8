// Sets: building, positional access, counted slices, conversions, equality and forcing.
#include "core/runtime/vm_set.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "core/ast/vyl_node.h"
#include "core/runtime/base_module.h"
#include "core/runtime/cancellation.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_object_builder.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_utils.h"
#include "core/util/checked_math.h"

namespace vyl::core::runtime {

namespace {
// The hash set of the distinct elements of `order`, ranked 0, 1, 2, ... by their position.
template <class Order>
ValueHashSet::Transient rankedByPosition(const Order& order) {
  ValueHashSet::Transient set;
  int32_t rank = 0;
  order.forEach([&](const Value& v) { set.put(RankedValue(v, rank++)); });
  return set;
}
}  // namespace

VmSet* VmSet::empty() {
  static VmSet* shared = [] {
    auto* s = new VmSet(ValueHashSet(), ValueVector::mt());
    s->makeImmortal();
    s->forced_.setStrict();
    s->hashCode();  // kept now: threads share this value and only read it
    return s;
  }();
  return shared;
}

Ref<VmSet> VmSet::make(ValueHashSet set, ValueVector order) {
  if (order.isEmpty()) return Ref<VmSet>(empty());
  return Ref<VmSet>(new VmSet(std::move(set), std::move(order)));
}

VmSet::~VmSet() {
  if (keysOf_) {
    map_.~ValueHashMap();
  } else {
    set_.~ValueHashSet();
  }
}

Ref<VmSet> VmSet::keysOf(const ValueHashMap& map, const ValueVector& keyOrder) {
  if (keyOrder.isEmpty()) return Ref<VmSet>(empty());
  return Ref<VmSet>(new VmSet(map, keyOrder));
}

ValueHashSet VmSet::hashSet() const {
  if (!keysOf_) return set_;
  // Ranked by position, as a set built from the order would be (see `nextRank`).
  return rankedByPosition(order_).immutable();
}

int32_t VmSet::nextRank() const {
  // A map's key set hands out the ranks of the hash set that `hashSet` makes for it.
  if (keysOf_ || isEmpty()) return getLength();
  int32_t last = rankOf(order_.get(order_.size() - 1));
  return last == INT32_MAX ? -1 : last + 1;
}

int32_t VmSet::indexOfRank(const ValueVector& order, const ValueHashSet& set, int32_t rank) {
  return positionOfRank(
      static_cast<int32_t>(order.size()), [&](int32_t index) { return set.get(order.get(index))->rank; }, rank);
}

int32_t VmSet::computeHash() const {
  if (!keysOf_) return set_.hashCode(ValueHasher());
  // The same sum of the element hashes as a hash set's.
  uint32_t sum = 0;
  for (const auto& entry : map_) sum += ValueHasher()(entry.first);
  return static_cast<int32_t>(sum);
}

Ref<VmSet> VmSet::part(ValueVector kept, const ValueVector& cut) const {
  // The shorter side is walked: a short cut is taken out of this set's hash set, so cutting a few
  // elements off a long set (a loop that drops one at each step) costs the cut's length and not
  // the kept part's, as `rest` does; a short kept part is hashed anew. A map's key set has no
  // hash set of its own to cut from.
  if (kept.isEmpty() || cut.size() >= kept.size() || keysOf_) return fromDistinct(std::move(kept));
  ValueHashSet set = set_;
  cut.forEach([&](const Value& v) { set = set.without(v); });
  return make(std::move(set), std::move(kept));
}

Ref<VmSet> VmSet::fromDistinct(ValueVector order) {
  if (order.isEmpty()) return Ref<VmSet>(empty());
  ValueHashSet set = rankedByPosition(order).immutable();
  return make(std::move(set), std::move(order));
}

Ref<VmSet> VmSet::create(const ValueVector& elements) {
  Builder b;
  b.addAll(elements);
  return b.buildSet();
}

Ref<VmSet> VmSet::of(Value element) {
  Builder b;
  b.add(std::move(element));
  return b.buildSet();
}

Ref<VmSet> VmSet::createFromConstantNodes(const std::vector<ast::ExpressionNode*>& nodes) {
  Builder b;
  for (ast::ExpressionNode* node : nodes) {
    auto* constant = dynamic_cast<ast::ConstantNode*>(node);
    if (!constant) throw VmExceptionBuilder().bug("A set literal element is not a constant.").build();
    b.add(constant->getValue());
  }
  return b.buildSet();
}

VmSet::Builder::Builder(const VmSet& start) : set_(start.hashSet().mutableCopy()), order_(start.order_.mutableCopy()) {
  if (!order_.isEmpty()) nextRank_ = static_cast<int64_t>(set_.get(order_.get(order_.size() - 1))->rank) + 1;
}

void VmSet::Builder::rerank() {
  set_ = rankedByPosition(order_);
  nextRank_ = order_.size();
}

void VmSet::Builder::add(Value element) {
  // One walk of the trie: `put` tells whether the element was new (and refuses a set grown
  // past the largest size).
  Cancellation::checkEvery(order_.size());
  // Ranks above the last run out only after about 2^31 elements added behind a set's own.
  if (nextRank_ > INT32_MAX) rerank();
  if (set_.put(RankedValue(element, static_cast<int32_t>(nextRank_)))) {
    order_.append(std::move(element));
    ++nextRank_;
  }
}

void VmSet::Builder::addAll(const ValueVector& elements) {
  elements.forEach([&](const Value& v) { add(v); });
}

Ref<VmSet> VmSet::Builder::buildSet() {
  if (order_.size() == 0) return Ref<VmSet>(empty());
  return make(set_.immutable(), std::move(order_).immutable());
}

Value VmSet::getFirst() {
  checkNonEmpty();
  return order_.get(0);
}
Value VmSet::getFirstOrNull() const { return isEmpty() ? Value::null() : order_.get(0); }
Value VmSet::getLast() {
  checkNonEmpty();
  return order_.get(order_.size() - 1);
}
Value VmSet::getLastOrNull() const { return isEmpty() ? Value::null() : order_.get(order_.size() - 1); }
Value VmSet::getSingle() {
  checkLengthOne();
  return order_.get(0);
}
Value VmSet::getSingleOrNull() const { return isLengthOne() ? order_.get(0) : Value::null(); }

Ref<VmSet> VmSet::getRest() {
  checkNonEmpty();
  return withoutFirst();
}

Value VmSet::getRestOrNull() const {
  if (isEmpty()) return Value::null();
  return Value::of(withoutFirst());
}

Ref<VmSet> VmSet::withoutFirst() const {
  if (keysOf_) return fromDistinct(order_.without(0));
  return make(set_.without(order_.get(0)), order_.without(0));
}

Ref<VmSet> VmSet::add(Value element) const {
  int32_t rank = nextRank();
  if (keysOf_ || rank < 0) {
    if (contains(element)) return Ref<VmSet>(const_cast<VmSet*>(this));
    // Ranks above the last run out only after about 2^31 adds: rank afresh.
    if (rank < 0) return fromDistinct(order_)->add(std::move(element));
    checkCollectionSize(static_cast<int64_t>(order_.size()) + 1);
    ValueVector order = order_.append(element);
    return make(hashSet().put(RankedValue(std::move(element), rank)), std::move(order));
  }
  // One walk of the trie besides the read of the last rank: the size tells whether the element
  // was new, and the trie refuses a new one past the largest size, as `checkCollectionSize`
  // would.
  ValueHashSet set = set_.put(RankedValue(element, rank));
  if (set.size() == set_.size()) return Ref<VmSet>(const_cast<VmSet*>(this));
  return make(std::move(set), order_.append(std::move(element)));
}

Ref<VmCollection> VmSet::concatenate(const VmCollection& other) const {
  if (other.isEmpty()) return Ref<VmCollection>(const_cast<VmSet*>(this));
  // Putting a short set in front of a long one (`Set(x) + acc` in a loop) would copy the long
  // one's elements one by one. When the long one is a set, the result is the long one without
  // the short one's elements (cut out of it, a few at most), with the short one's elements
  // put in front.
  if (other.heapKind() == HeapKind::Set && other.getLength() / VmMap::kJoinedLengthRatio > getLength()) {
    const auto& o = static_cast<const VmSet&>(other);
    if (!o.keysOf_) {
      bool disjoint = true;
      order_.forEach([&](const Value& e) { disjoint = disjoint && !o.contains(e); });
      if (disjoint) return joinInFront(o);
      // What the result takes of the long one: its elements that this set lacks, in its order.
      return joinInFront(*o.difference(*this));
    }
  }
  Builder b(*this);
  b.addAll(other.elements());
  return b.buildSet();
}

Ref<VmSet> VmSet::joinInFront(const VmSet& other) const {
  // The result is the other's hash set with this set's elements put in, ranked below the first
  // of the other's, and the two vectors joined.
  checkCollectionSize(static_cast<int64_t>(getLength()) + other.getLength());
  int64_t first = static_cast<int64_t>(other.rankOf(other.order_.get(0))) - getLength();
  // Ranks below the first run out only after about 2^31 elements put in front: rank afresh.
  if (first < INT32_MIN) return joinInFront(*fromDistinct(other.order_));
  auto rank = static_cast<int32_t>(first);
  ValueHashSet::Transient set = other.set_.mutableCopy();
  order_.forEach([&](const Value& e) { set.put(RankedValue(e, rank++)); });
  return make(set.immutable(), order_.join(other.order_));
}

Ref<VmSet> VmSet::difference(const VmSet& other) const {
  if (other.isEmpty()) return Ref<VmSet>(const_cast<VmSet*>(this));
  if (!keysOf_ && other.getLength() <= getLength() / kFewRemovedRatio) {
    // Each element of the short argument that is present here is found in the vector by its
    // rank and cut out of both structures: taking a few elements out of a long set (a loop that
    // removes one at each step) costs what is taken out, and the elements left keep their order.
    ValueHashSet set = set_;
    ValueVector order = order_;
    int32_t probed = 0;
    other.order_.forEach([&](const Value& e) {
      Cancellation::checkEvery(probed++);
      const RankedValue* entry = set.get(e);
      if (entry == nullptr) return;
      int32_t index = indexOfRank(order, set, entry->rank);
      order = order.without(index);
      set = set.without(e);
    });
    if (order.size() == order_.size()) return Ref<VmSet>(const_cast<VmSet*>(this));
    return make(std::move(set), std::move(order));
  }
  Builder out;
  order_.forEach([&](const Value& e) {
    if (!other.contains(e)) out.add(e);
  });
  return out.buildSet();
}

Ref<VmSet> VmSet::intersect(const VmSet& other) const {
  const VmSet& walked = getLength() <= other.getLength() ? *this : other;
  const VmSet& probed = &walked == this ? other : *this;
  // The positions of the walked set's elements that the other lacks, while they are few: the
  // result is then the walked set with them cut out (or the walked set itself), and nothing is
  // hashed anew. Past that share the result is built from the elements kept.
  const size_t fewMissing = walked.keysOf_ ? 0 : static_cast<size_t>(walked.getLength() / kFewRemovedRatio);
  std::vector<int32_t> missing;
  std::optional<Builder> out;
  int32_t index = 0;
  walked.order_.forEach([&](const Value& e) {
    Cancellation::checkEvery(index);
    bool kept = probed.contains(e);
    if (out) {
      if (kept) out->add(e);
    } else if (!kept) {
      if (missing.size() < fewMissing) {
        missing.push_back(index);
      } else {
        out.emplace();
        size_t next = 0;
        int32_t before = 0;
        walked.order_.split(index).first.forEach([&](const Value& k) {
          if (next < missing.size() && missing[next] == before) {
            ++next;
          } else {
            out->add(k);
          }
          ++before;
        });
      }
    }
    ++index;
  });
  if (out) return out->buildSet();
  if (missing.empty()) return Ref<VmSet>(const_cast<VmSet*>(&walked));
  ValueHashSet set = walked.set_;
  ValueVector order = walked.order_;
  // From the last position back, so that each cut leaves the positions before it in place.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    set = set.without(order.get(*it));
    order = order.without(*it);
  }
  return make(std::move(set), std::move(order));
}

Ref<VmSet> VmSet::take(int64_t n) const {
  if (n == 0) return Ref<VmSet>(empty());
  if (n >= order_.size()) return Ref<VmSet>(const_cast<VmSet*>(this));
  VmUtils::checkPositive(n);
  auto [kept, cut] = order_.split(util::VmSafeMath::toInt32(n));
  return part(std::move(kept), cut);
}

Ref<VmSet> VmSet::drop(int64_t n) const {
  if (n == 0) return Ref<VmSet>(const_cast<VmSet*>(this));
  if (n >= order_.size()) return Ref<VmSet>(empty());
  VmUtils::checkPositive(n);
  auto [cut, kept] = order_.split(util::VmSafeMath::toInt32(n));
  return part(std::move(kept), cut);
}

Ref<VmSet> VmSet::takeLast(int64_t n) const {
  if (n == 0) return Ref<VmSet>(empty());
  if (n >= order_.size()) return Ref<VmSet>(const_cast<VmSet*>(this));
  VmUtils::checkPositive(n);
  auto [cut, kept] = order_.split(order_.size() - util::VmSafeMath::toInt32(n));
  return part(std::move(kept), cut);
}

Ref<VmSet> VmSet::dropLast(int64_t n) const {
  if (n == 0) return Ref<VmSet>(const_cast<VmSet*>(this));
  if (n >= order_.size()) return Ref<VmSet>(empty());
  VmUtils::checkPositive(n);
  auto [kept, cut] = order_.split(order_.size() - util::VmSafeMath::toInt32(n));
  return part(std::move(kept), cut);
}

Value VmSet::split(int64_t index) const {
  auto [before, after] = order_.split(static_cast<int32_t>(index));
  Ref<VmSet> first = part(before, after);
  Ref<VmSet> second = part(std::move(after), before);
  return Value::of(VmPair::create(Value::of(std::move(first)), Value::of(std::move(second))));
}

Value VmSet::splitOrNull(int64_t index) const {
  if (index < 0 || index > order_.size()) return Value::null();
  return split(index);
}

Ref<VmList> VmSet::repeat(int64_t n) const { return toList()->repeat(n); }
Ref<VmList> VmSet::reverse() const { return toList()->reverse(); }
Ref<VmList> VmSet::toList() const { return VmList::create(order_); }

Ref<VmListing> VmSet::toListing() const {
  VmObjectBuilder b(order_.size());
  order_.forEach([&](const Value& v) { b.addElement(v); });
  return b.toListing();
}

Ref<VmDynamic> VmSet::toDynamic() const {
  VmObjectBuilder b(order_.size());
  order_.forEach([&](const Value& v) { b.addElement(v); });
  return b.toDynamic();
}

bool VmSet::equals(const Value& other) {
  if (other.heap() == this) return true;
  VmSet* o = other.dyn<VmSet>();
  if (!o) return false;
  if (!keysOf_ && !o->keysOf_) return set_.equals(o->set_);
  if (getLength() != o->getLength()) return false;
  // The same size and every element here contained there, as between two hash sets.
  for (auto it = order_.listIterator(); it.hasNext();) {
    if (!o->contains(it.next())) return false;
  }
  return true;
}

void VmSet::accept(VmValueVisitor& visitor) { visitor.visitSet(this); }
Value VmSet::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertSet(this, path);
}

void VmSet::force(bool allowUndefinedValues) {
  if (forced_.isDone(allowUndefinedValues)) return;
  // Forcing nests as deep as the value does: one nested too deep for the stack ends in the
  // stack-overflow error instead of overrunning it.
  StackGuard::checkNesting();
  ForceState::Level previous = forced_.begin(allowUndefinedValues);
  try {
    order_.forEach([&](const Value& v) { forceValue(v, allowUndefinedValues); });
  } catch (...) {
    forced_.restore(previous);
    throw;
  }
}

VmClass* VmSet::getVmClass() const { return baseClass(BaseModule::ClassId::Set); }

}  // namespace vyl::core::runtime
