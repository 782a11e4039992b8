// The members of `Map`.
#include "core/stdlib/base/map_nodes.h"

#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_set.h"

namespace vyl::core::stdlib::base::map_members {

using runtime::VmFunction;
using runtime::VmMap;

namespace {

// Computes the `Map` members from values that are already evaluated: a function narrows the
// receiver to `VmMap`, reads or walks it, and wraps the answer in a `Value`. Members that take a
// callback get map and function from this helper, walk the entries with `forEachEntry` and call
// the function through `node.inner1()`; those that yield a map collect it in a fresh
// `VmMap::Builder`. On a wrong type the values go to `node.fallback`, which must not return,
// because callers dereference the pointers without a further check.
std::pair<VmMap*, VmFunction*> withFunction(M1F2& node, const Value& r, const Value& f) {
  auto* m = r.dyn<VmMap>();
  auto* function = f.dyn<VmFunction>();
  if (!m || !function) node.fallback(r, f);
  return {m, function};
}

// Visits entries in key order until `visit` answers false; answers whether it ran to the end.
template <class Visit>
bool forEachEntry(const VmMap& m, Visit visit) {
  for (auto it = m.iterator(); it.hasNext();) {
    auto [key, value] = it.next();
    // The visitor's answer is a continue flag, so visitors that need the whole map must end with
    // `return true`.
    if (!visit(key, value)) return false;
  }
  return true;
}

}  // namespace

Value length(P& node, const Value& r) { return Value::ofInt(receiverAs<VmMap>(node, r)->getLength()); }
Value isEmpty(P& node, const Value& r) { return Value::ofBoolean(receiverAs<VmMap>(node, r)->isEmpty()); }
Value isNotEmpty(P& node, const Value& r) { return Value::ofBoolean(!receiverAs<VmMap>(node, r)->isEmpty()); }
Value keys(P& node, const Value& r) { return Value::of(receiverAs<VmMap>(node, r)->keys()); }
Value values(P& node, const Value& r) { return Value::of(receiverAs<VmMap>(node, r)->values()); }
Value entries(P& node, const Value& r) { return Value::of(receiverAs<VmMap>(node, r)->entries()); }
// The comma operator runs `receiverAs` just for its type check; the answer is the receiver value
// itself.
Value toMap(M0& node, const Value& r) { return receiverAs<VmMap>(node, r), r; }
Value toDynamic(M0& node, const Value& r) { return Value::of(receiverAs<VmMap>(node, r)->toDynamic()); }
Value toMapping(M0& node, const Value& r) { return Value::of(receiverAs<VmMap>(node, r)->toMapping()); }

Value getOrNull(M1& node, const Value& r, const Value& key) {
  auto* m = r.dyn<VmMap>();
  if (!m) node.fallback(r, key);
  return m->getOrVmNull(key);
}
Value containsKey(M1& node, const Value& r, const Value& key) {
  auto* m = r.dyn<VmMap>();
  if (!m) node.fallback(r, key);
  return Value::ofBoolean(m->containsKey(key));
}
Value containsValue(M1& node, const Value& r, const Value& value) {
  auto* m = r.dyn<VmMap>();
  if (!m) node.fallback(r, value);
  return Value::ofBoolean(m->containsValue(value));
}
Value remove(M1& node, const Value& r, const Value& key) {
  auto* m = r.dyn<VmMap>();
  if (!m) node.fallback(r, key);
  return Value::of(m->remove(key));
}

Value filter(M1F2& node, const Value& r, const Value& p) {
  auto [m, f] = withFunction(node, r, p);
  VmMap::Builder out;
  forEachEntry(*m, [&](const Value& k, const Value& v) {
    // The predicate decides only whether an entry is added. The visitor returns true either way,
    // since returning the predicate's answer would end the walk at the first rejected entry.
    if (node.inner1()->executeBoolean(f, k, v)) out.add(k, v);
    return true;
  });
  return Value::of(out.build());
}
Value map(M1F2& node, const Value& r, const Value& t) {
  auto [m, f] = withFunction(node, r, t);
  VmMap::Builder out;
  forEachEntry(*m, [&](const Value& k, const Value& v) {
    Value pair = node.inner1()->executePair(f, k, v);
    // `p` is used without a null check, so this relies on `executePair` handing back a pair.
    auto* p = pair.as<runtime::VmPair>();
    out.add(p->getFirst(), p->getSecond());
    return true;
  });
  return Value::of(out.build());
}
Value mapKeys(M1F2& node, const Value& r, const Value& t) {
  auto [m, f] = withFunction(node, r, t);
  VmMap::Builder out;
  forEachEntry(*m, [&](const Value& k, const Value& v) {
    // The function may give the same key for several entries; each result is passed to the builder
    // in visiting order, and the builder settles the collision.
    out.add(node.inner1()->execute(f, k, v), v);
    return true;
  });
  return Value::of(out.build());
}
Value mapValues(M1F2& node, const Value& r, const Value& t) {
  auto [m, f] = withFunction(node, r, t);
  VmMap::Builder out;
  forEachEntry(*m, [&](const Value& k, const Value& v) {
    out.add(k, node.inner1()->execute(f, k, v));
    return true;
  });
  return Value::of(out.build());
}
Value flatMap(M1F2& node, const Value& r, const Value& t) {
  auto [m, f] = withFunction(node, r, t);
  VmMap::Builder out;
  forEachEntry(*m, [&](const Value& k, const Value& v) {
    Value part = node.inner1()->executeMap(f, k, v);
    // The nested walk adds the entries of each returned map before the outer walk moves on, so
    // additions follow the outer order first and the inner order second. Both visitors return true
    // because neither walk may stop early.
    forEachEntry(*part.as<VmMap>(), [&](const Value& pk, const Value& pv) {
      out.add(pk, pv);
      return true;
    });
    return true;
  });
  return Value::of(out.build());
}
Value every(M1F2& node, const Value& r, const Value& p) {
  auto [m, f] = withFunction(node, r, p);
  // The predicate's answer doubles as the continue flag: the first false ends the walk and becomes
  // the result. An empty map runs to the end and gives true.
  return Value::ofBoolean(forEachEntry(*m, [&](const Value& k, const Value& v) {
    return node.inner1()->executeBoolean(f, k, v);
  }));
}
Value any(M1F2& node, const Value& r, const Value& p) {
  auto [m, f] = withFunction(node, r, p);
  // Both negations are needed: the inner one stops the walk at the first match, the outer one
  // turns "stopped early" into true. An empty map runs to the end and so gives false.
  return Value::ofBoolean(!forEachEntry(*m, [&](const Value& k, const Value& v) {
    return !node.inner1()->executeBoolean(f, k, v);
  }));
}
Value put(M2& node, const Value& r, const Value& key, const Value& value) {
  auto* m = r.dyn<VmMap>();
  if (!m) node.fallback(r, key, value);
  return Value::of(m->put(key, value));
}
Value fold(M2F3& node, const Value& r, const Value& initial, const Value& op) {
  auto* m = r.dyn<VmMap>();
  auto* f = op.dyn<VmFunction>();
  if (!m || !f) node.fallback(r, initial, op);
  Value acc = initial;
  forEachEntry(*m, [&](const Value& k, const Value& v) {
    // The accumulator is passed before key and value, and each result feeds the next call. An
    // empty map returns `initial` untouched.
    acc = node.inner1()->execute(f, acc, k, v);
    return true;
  });
  return acc;
}

}  // namespace vyl::core::stdlib::base::map_members
