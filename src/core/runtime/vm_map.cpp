// Maps: building, put, remove, concatenation, conversions, equality and forcing.
#include "core/runtime/vm_map.h"

#include <algorithm>
#include <climits>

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
#include "core/runtime/vm_set.h"

namespace vyl::core::runtime {

VmMap* VmMap::empty() {
  static VmMap* shared = [] {
    auto* m = new VmMap(ValueHashMap(), ValueVector::mt());
    m->makeImmortal();
    m->forced_.setStrict();
    m->hashCode();  // kept now: threads share this value and only read it
    return m;
  }();
  return shared;
}

void VmMap::Builder::add(Value key, Value value) {
  // One walk of the trie: `put` tells whether the key was new (and refuses a map grown past
  // the largest size); an existing key keeps its place (and its rank) and takes the new value,
  // and a new one is ranked by its position.
  Cancellation::checkEvery(keyOrder_.size());
  if (map_.put(key, RankedValue(std::move(value), keyOrder_.size()))) keyOrder_.append(std::move(key));
}

Ref<VmMap> VmMap::Builder::build() {
  if (map_.isEmpty()) return Ref<VmMap>(empty());
  return Ref<VmMap>(new VmMap(map_.immutable(), std::move(keyOrder_).immutable()));
}

Ref<VmMap> VmMap::createFromConstantNodes(const std::vector<ast::ExpressionNode*>& nodes) {
  if (nodes.size() % 2 != 0) throw VmExceptionBuilder().bug("A map literal has an odd number of arguments.").build();
  Builder b;
  for (size_t i = 0; i < nodes.size(); i += 2) {
    auto* key = dynamic_cast<ast::ConstantNode*>(nodes[i]);
    auto* value = dynamic_cast<ast::ConstantNode*>(nodes[i + 1]);
    if (!key || !value) throw VmExceptionBuilder().bug("A map literal argument is not a constant.").build();
    b.add(key->getValue(), value->getValue());
  }
  return b.build();
}

int32_t VmMap::nextRank() const {
  if (isEmpty()) return 0;
  int32_t last = rankAt(getLength() - 1);
  return last == INT32_MAX ? -1 : last + 1;
}

int32_t VmMap::indexOfRank(int32_t rank) const {
  return positionOfRank(getLength(), [this](int32_t index) { return rankAt(index); }, rank);
}

Ref<VmMap> VmMap::reranked(const VmMap& map) {
  Builder b;
  map.forEach([&](const Value& key, const Value& value) { b.add(key, value); });
  return b.build();
}

Ref<VmMap> VmMap::put(Value key, Value value) const {
  // One walk of the trie besides the read of the last rank: a present key keeps its rank (and
  // its place) whatever rank is put with it, and the size tells whether the key was new. The
  // trie refuses a new key past the largest size, as `checkCollectionSize` would.
  int32_t rank = nextRank();
  // Ranks above the last one run out only after about 2^31 puts of new keys: rank afresh.
  if (rank < 0) {
    if (!map_.containsKey(key)) return reranked(*this)->put(std::move(key), std::move(value));
    rank = 0;
  }
  ValueHashMap map = map_.put(key, RankedValue(std::move(value), rank));
  if (map.size() == map_.size()) return Ref<VmMap>(new VmMap(std::move(map), keyOrder_));
  return Ref<VmMap>(new VmMap(std::move(map), keyOrder_.append(std::move(key))));
}

Ref<VmMap> VmMap::remove(const Value& key) const {
  const RankedValue* entry = map_.get(key);
  if (entry == nullptr) return Ref<VmMap>(const_cast<VmMap*>(this));
  int32_t index = indexOfRank(entry->rank);
  return Ref<VmMap>(new VmMap(map_.without(key), keyOrder_.without(index)));
}

Ref<VmMap> VmMap::concatenate(const VmMap& other) const {
  if (other.isEmpty()) return Ref<VmMap>(const_cast<VmMap*>(this));
  // Putting a short map in front of a long one (`Map(k, v) + acc` in a loop) would copy the long
  // one's entries one by one. The result is the long one without the short one's keys (cut out
  // of it, a few at most) with the short one's keys put in, ranked below its first key, each
  // with the long one's value where it has one, and the two key orders joined.
  if (other.getLength() / kJoinedLengthRatio > getLength()) {
    Ref<VmMap> rest(const_cast<VmMap*>(&other));
    keyOrder_.forEach([&](const Value& key) { rest = rest->remove(key); });
    checkCollectionSize(static_cast<int64_t>(getLength()) + rest->getLength());
    int64_t first = static_cast<int64_t>(rest->rankAt(0)) - getLength();
    // Ranks below the first run out only after about 2^31 keys put in front: rank afresh.
    if (first < INT32_MIN) return concatenate(*reranked(other));
    ValueHashMap::Transient map = rest->map_.mutableCopy();
    auto rank = static_cast<int32_t>(first);
    forEach([&](const Value& key, const Value& value) {
      const Value* replaced = other.map_.get(key);
      map.put(key, RankedValue(replaced ? *replaced : value, rank++));
    });
    return Ref<VmMap>(new VmMap(map.immutable(), keyOrder_.join(rest->keyOrder_)));
  }
  // Ranked afresh, the new keys' ranks stay within the result's length, which is checked below.
  int64_t next = isEmpty() ? 0 : static_cast<int64_t>(rankAt(getLength() - 1)) + 1;
  if (next > getLength() && next + other.getLength() > static_cast<int64_t>(INT32_MAX) + 1) {
    return reranked(*this)->concatenate(other);
  }
  ValueHashMap::Transient map = map_.mutableCopy();
  util::RrbTree<Value>::MutRrbt order = keyOrder_.mutableCopy();
  other.forEach([&](const Value& key, const Value& value) {
    int32_t rank = 0;  // a present key keeps its own
    if (!map.containsKey(key)) {
      checkCollectionSize(static_cast<int64_t>(order.size()) + 1);
      order.append(key);
      rank = static_cast<int32_t>(next++);
    }
    map.put(key, RankedValue(value, rank));
  });
  return Ref<VmMap>(new VmMap(map.immutable(), std::move(order).immutable()));
}

Ref<VmSet> VmMap::keys() const {
  // The set shares both the key order and the hash map, whose keys answer its membership: a
  // read of `keys` costs one small allocation however large the map (`m.keys.contains(k)` in a
  // loop over the map stays linear), and a map that never reads `keys` carries nothing for it.
  return VmSet::keysOf(map_, keyOrder_);
}

Ref<VmList> VmMap::values() const {
  VmList::Builder b;
  forEach([&](const Value&, const Value& value) { b.add(value); });
  return b.buildList();
}

Ref<VmList> VmMap::entries() const {
  VmList::Builder b;
  forEach([&](const Value& key, const Value& value) { b.add(Value::of(VmPair::create(key, value))); });
  return b.buildList();
}

Ref<VmMapping> VmMap::toMapping() const {
  VmObjectBuilder b(getLength());
  forEach([&](const Value& key, const Value& value) { b.addEntry(key, value); });
  return b.toMapping();
}

Ref<VmDynamic> VmMap::toDynamic() const {
  VmObjectBuilder b(getLength());
  forEach([&](const Value& key, const Value& value) {
    if (key.isString()) {
      b.addProperty(Identifier::get(key.asString()->view()), value);
    } else {
      b.addEntry(key, value);
    }
  });
  return b.toDynamic();
}

bool VmMap::equals(const Value& other) {
  if (other.heap() == this) return true;
  VmMap* o = other.dyn<VmMap>();
  return o && map_.equals(o->map_, ValueEquals());
}

void VmMap::accept(VmValueVisitor& visitor) { visitor.visitMap(this); }
Value VmMap::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertMap(this, path);
}

void VmMap::force(bool allowUndefinedValues) {
  if (forced_.isDone(allowUndefinedValues)) return;
  // Forcing nests as deep as the value does: one nested too deep for the stack ends in the
  // stack-overflow error instead of overrunning it.
  StackGuard::checkNesting();
  ForceState::Level previous = forced_.begin(allowUndefinedValues);
  try {
    for (const auto& entry : map_) {
      forceValue(entry.first, allowUndefinedValues);
      forceValue(entry.second, allowUndefinedValues);
    }
  } catch (...) {
    forced_.restore(previous);
    throw;
  }
}

VmClass* VmMap::getVmClass() const { return baseClass(BaseModule::ClassId::Map); }

}  // namespace vyl::core::runtime
