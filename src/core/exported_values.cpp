// Equality, hashes and text forms of the exported values.
#include "core/exported_values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/exported_declarations.h"
#include "core/runtime/vm_string.h"
#include "core/util/float_text.h"

namespace vyl::core {

namespace {

int32_t doubleHash(double d) {
  uint64_t bits = std::isnan(d) ? 0x7ff8000000000000ull : std::bit_cast<uint64_t>(d);
  return static_cast<int32_t>(bits ^ (bits >> 32));
}

std::string symbolOf(std::u16string_view symbol) { return runtime::utf16ToUtf8(symbol); }

int32_t int64Hash(int64_t v) {
  auto bits = static_cast<uint64_t>(v);
  return static_cast<int32_t>(bits ^ (bits >> 32));
}

}  // namespace

template <class Unit>
int32_t UnitAmount<Unit>::hashCode() const {
  return doubleHash(canonicalAmount());
}

template <class Unit>
std::string UnitAmount<Unit>::toString() const {
  return util::durationToVylString(value_, symbolOf(runtime::unitInfo(unit_).symbol));
}

template class UnitAmount<runtime::DataSizeUnit>;
template class UnitAmount<runtime::DurationUnit>;

std::optional<runtime::DataSizeUnit> parseDataSizeUnit(std::string_view symbol) {
  for (int i = 0; i <= static_cast<int>(runtime::DataSizeUnit::PEBIBYTES); ++i) {
    auto unit = static_cast<runtime::DataSizeUnit>(i);
    if (symbolOf(runtime::unitInfo(unit).symbol) == symbol) return unit;
  }
  return std::nullopt;
}

std::optional<runtime::DurationUnit> parseDurationUnit(std::string_view symbol) {
  for (int i = 0; i <= static_cast<int>(runtime::DurationUnit::DAYS); ++i) {
    auto unit = static_cast<runtime::DurationUnit>(i);
    if (symbolOf(runtime::unitInfo(unit).symbol) == symbol) return unit;
  }
  return std::nullopt;
}

ExportedValue ExportedValue::list(ExportedList elements) {
  return ExportedValue(std::make_shared<const ListValue>(ListValue{std::move(elements)}));
}

ExportedValue ExportedValue::set(ExportedList elements) {
  return ExportedValue(std::make_shared<const SetValue>(SetValue{std::move(elements)}));
}

ExportedValue ExportedValue::map(ExportedMap entries) {
  return ExportedValue(std::make_shared<const MapValue>(MapValue{std::move(entries)}));
}

ExportedValue ExportedValue::bytes(std::vector<uint8_t> bytes) {
  return ExportedValue(std::make_shared<const BytesValue>(BytesValue{std::move(bytes)}));
}

const VObject* ExportedValue::asObject() const {
  auto* p = std::get_if<std::shared_ptr<const VObject>>(&v_);
  return p ? p->get() : nullptr;
}

const ExportedList* ExportedValue::asList() const {
  if (auto* l = std::get_if<std::shared_ptr<const ListValue>>(&v_)) return &(*l)->elements;
  if (auto* s = std::get_if<std::shared_ptr<const SetValue>>(&v_)) return &(*s)->elements;
  return nullptr;
}

const VRegex* ExportedValue::asRegex() const {
  auto* r = std::get_if<std::shared_ptr<const VRegex>>(&v_);
  return r ? r->get() : nullptr;
}

const VClass* ExportedValue::asClass() const {
  auto* p = std::get_if<std::shared_ptr<const VClass>>(&v_);
  return p ? p->get() : nullptr;
}

const TypeAlias* ExportedValue::asTypeAlias() const {
  auto* p = std::get_if<std::shared_ptr<const TypeAlias>>(&v_);
  return p ? p->get() : nullptr;
}

const Reference* ExportedValue::asReference() const {
  auto* p = std::get_if<std::shared_ptr<const Reference>>(&v_);
  return p ? p->get() : nullptr;
}

const Pair* ExportedValue::asPair() const {
  auto* p = std::get_if<std::shared_ptr<const Pair>>(&v_);
  return p ? p->get() : nullptr;
}

const ExportedMap* ExportedValue::asMap() const {
  auto* m = std::get_if<std::shared_ptr<const MapValue>>(&v_);
  return m ? &(*m)->entries : nullptr;
}

namespace {

// The composites that the walks below step into; everything else is a leaf, compared, hashed and
// written by itself.
enum class Kind : uint8_t { Leaf, List, Set, Map, Object, Pair };

struct Node {
  Kind kind = Kind::Leaf;
  const void* p = nullptr;  // the ExportedList, ExportedMap, VObject or Pair; the ExportedValue of a leaf

  const ExportedList& list() const { return *static_cast<const ExportedList*>(p); }
  const ExportedMap& map() const { return *static_cast<const ExportedMap*>(p); }
  const VObject& object() const { return *static_cast<const VObject*>(p); }
  const Pair& pair() const { return *static_cast<const Pair*>(p); }
  const ExportedValue& leaf() const { return *static_cast<const ExportedValue*>(p); }
};

Node nodeOf(const ExportedValue& v) {
  const auto& variant = v.variant();
  switch (variant.index()) {
    case 5:
      return {Kind::List, &std::get<5>(variant)->elements};
    case 6:
      return {Kind::Set, &std::get<6>(variant)->elements};
    case 7:
      return {Kind::Map, &std::get<7>(variant)->entries};
    case 9:
      return {Kind::Object, std::get<9>(variant).get()};
    case 10:
      return {Kind::Pair, std::get<10>(variant).get()};
    default:
      return {Kind::Leaf, &v};
  }
}
static_assert(std::is_same_v<std::variant_alternative_t<5, ExportedValue::Variant>,
                             std::shared_ptr<const ExportedValue::ListValue>> &&
              std::is_same_v<std::variant_alternative_t<6, ExportedValue::Variant>,
                             std::shared_ptr<const ExportedValue::SetValue>> &&
              std::is_same_v<std::variant_alternative_t<7, ExportedValue::Variant>,
                             std::shared_ptr<const ExportedValue::MapValue>> &&
              std::is_same_v<std::variant_alternative_t<9, ExportedValue::Variant>, std::shared_ptr<const VObject>> &&
              std::is_same_v<std::variant_alternative_t<10, ExportedValue::Variant>, std::shared_ptr<const Pair>>);

// The walks' own stack: in place while the value is shallow, as it nearly always is. The items
// are trivial, and the place for them is left uninitialised until they are pushed.
template <class T, size_t N = 32>
class WorkStack {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  WorkStack() {}
  bool empty() const { return size_ == 0; }
  T& top() { return size_ <= N ? inline_[size_ - 1] : heap_[size_ - 1 - N]; }
  void push(const T& item) {
    if (size_ < N) {
      new (&inline_[size_]) T(item);
    } else if (heap_.size() > size_ - N) {
      heap_[size_ - N] = item;
    } else {
      heap_.push_back(item);
    }
    ++size_;
  }
  void pop() { --size_; }

 private:
  union {
    T inline_[N];
  };
  size_t size_ = 0;
  std::vector<T> heap_;
};

// Sets, maps and objects of more members than this find each member's partner on the other side
// through its hash instead of trying the other side's members one by one, which made comparing
// two wide values cost the square of their width.
constexpr size_t kIndexedWidth = 16;

// The members of one side by hash (of the element, the key or the name), in their order among
// equal hashes. A member equal to one of them has the same hash; where none of that hash is its
// partner, the comparison tries the rest too before it answers, so its answer is the one the
// plain search gives (data sizes of 0 and -0 are equal yet hash apart).
class PartnerIndex {
 public:
  template <class HashOf>
  PartnerIndex(size_t count, HashOf hashOf) {
    entries_.reserve(count);
    for (size_t i = 0; i < count; ++i) entries_.push_back({hashOf(i), i});
    std::sort(entries_.begin(), entries_.end());
  }
  // Calls `isPartner` on each index of hash `h` in order, then, when none was, on every index;
  // true as soon as one is.
  template <class IsPartner>
  bool find(int32_t h, IsPartner isPartner) const {
    for (size_t at = first(h); at < entries_.size() && entries_[at].first == h; ++at)
      if (isPartner(entries_[at].second)) return true;
    for (size_t i = 0; i < entries_.size(); ++i)
      if (isPartner(i)) return true;
    return false;
  }
  // For a walk that takes the candidates one at a time: the position of the first entry of hash
  // `h`, and the member index and hash at a position.
  size_t first(int32_t h) const {
    return static_cast<size_t>(std::lower_bound(entries_.begin(), entries_.end(), Entry{h, 0}) - entries_.begin());
  }
  size_t size() const { return entries_.size(); }
  int32_t hashOfEntry(size_t at) const { return entries_[at].first; }
  size_t memberAt(size_t at) const { return entries_[at].second; }

 private:
  using Entry = std::pair<int32_t, size_t>;
  std::vector<Entry> entries_;
};

// The first property named `name` of `properties`, which `index` holds by the names' hashes, as
// `VObject::findProperty` finds it; null where there is none.
const ExportedValue* indexedProperty(const PartnerIndex& index, const VObject::Properties& properties,
                                     const std::string& name) {
  const ExportedValue* found = nullptr;
  index.find(stringHash(name), [&](size_t k) {
    if (properties[k].first != name) return false;
    found = &properties[k].second;
    return true;
  });
  return found;
}

// ---- Equality ----

bool leafEquals(const ExportedValue& x, const ExportedValue& y) {
  return std::visit(
      [&](const auto& a) -> bool {
        using T = std::decay_t<decltype(a)>;
        const T& b = std::get<T>(y.variant());
        if constexpr (std::is_same_v<T, double>) {
          // As the hash has it: every NaN is one value and 0.0 is not -0.0, so that a value
          // equals its copy and equal values hash alike.
          return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const ExportedValue::BytesValue>>) {
          return a->bytes == b->bytes;
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const VRegex>> ||
                             std::is_same_v<T, std::shared_ptr<const Reference>>) {
          return *a == *b;
        } else {
          // Scalars by value; classes and type aliases by identity.
          return a == b;
        }
      },
      x.variant());
}

// What an object's equality checks before its properties: the same kind (object or module), the
// same class (and module identity) and as many properties.
bool objectHeadersEqual(const VObject& a, const VObject& b) {
  if (a.isModule() != b.isModule() || !(a.classInfo() == b.classInfo()) ||
      a.properties().size() != b.properties().size())
    return false;
  if (!a.isModule()) return true;
  const auto& ma = static_cast<const VModule&>(a);
  const auto& mb = static_cast<const VModule&>(b);
  return ma.moduleUri() == mb.moduleUri() && ma.moduleName() == mb.moduleName();
}

// One comparison in progress. Lists, pairs and objects need every child pair equal; a set needs
// each element of `a` to find an equal one in `b`, a map each entry (key, then value), so those
// go on with the next candidate when a child pair differs.
struct EqualFrame {
  Node a, b;
  size_t i = 0;
  size_t j = 0;          // the candidate in `b` (sets, maps)
  bool onValue = false;  // maps: the candidates' keys matched, their values are compared
  bool failed = false;
  // Wide sets, maps and objects: `b` by hash. A set's or map's candidates for element (or key) `i`
  // are then the `count` members of its hash from position `lo` of the index, then all in order.
  const PartnerIndex* index = nullptr;
  size_t lo = 0;
  size_t count = 0;
  bool ready = false;  // `lo` and `count` are those of element `i`
};

using PartnerIndexes = std::vector<std::unique_ptr<PartnerIndex>>;

// The member of `b` that is candidate `j` of the frame's element, or `npos` past the last.
size_t candidate(const EqualFrame& f, size_t size) {
  if (!f.index) return f.j < size ? f.j : std::string::npos;
  if (f.j < f.count) return f.index->memberAt(f.lo + f.j);
  return f.j - f.count < size ? f.j - f.count : std::string::npos;
}

// Finds the candidates of hash `h` for the frame's current element.
void prepareCandidates(EqualFrame& f, int32_t h) {
  f.lo = f.index->first(h);
  f.count = 0;
  while (f.lo + f.count < f.index->size() && f.index->hashOfEntry(f.lo + f.count) == h) ++f.count;
  f.ready = true;
}

enum class Step : uint8_t { Compare, True, False };

// Compares at once what needs no walk; otherwise fills `frame` for the walk and answers Compare.
// A wide set, map or object gets the index of `b`, kept in `indexes` while the walk runs.
Step startEquals(Node a, Node b, EqualFrame& frame, PartnerIndexes& indexes) {
  if (a.kind != b.kind) return Step::False;
  switch (a.kind) {
    case Kind::Leaf: {
      const ExportedValue& x = a.leaf();
      const ExportedValue& y = b.leaf();
      if (x.variant().index() != y.variant().index()) return Step::False;
      return leafEquals(x, y) ? Step::True : Step::False;
    }
    case Kind::List:
    case Kind::Set:
      if (a.list().size() != b.list().size()) return Step::False;
      if (a.list().empty()) return Step::True;
      break;
    case Kind::Map:
      if (a.map().size() != b.map().size()) return Step::False;
      if (a.map().empty()) return Step::True;
      break;
    case Kind::Object:
      if (a.p == b.p) return Step::True;
      if (!objectHeadersEqual(a.object(), b.object())) return Step::False;
      if (a.object().properties().empty()) return Step::True;
      break;
    case Kind::Pair:
      break;
  }
  frame = EqualFrame{a, b};
  if (a.kind == Kind::Set && b.list().size() > kIndexedWidth) {
    const ExportedList& others = b.list();
    indexes.push_back(std::make_unique<PartnerIndex>(others.size(), [&](size_t i) { return others[i].hashCode(); }));
    frame.index = indexes.back().get();
  } else if (a.kind == Kind::Object && b.object().properties().size() > kIndexedWidth) {
    const auto& properties = b.object().properties();
    indexes.push_back(std::make_unique<PartnerIndex>(properties.size(),
                                                     [&](size_t i) { return stringHash(properties[i].first); }));
    frame.index = indexes.back().get();
  } else if (a.kind == Kind::Map && b.map().size() > kIndexedWidth) {
    const ExportedMap& others = b.map();
    indexes.push_back(
        std::make_unique<PartnerIndex>(others.size(), [&](size_t i) { return others[i].first.hashCode(); }));
    frame.index = indexes.back().get();
  }
  return Step::Compare;
}

// The next two values the frame compares, or its answer.
Step nextPair(EqualFrame& f, const ExportedValue*& x, const ExportedValue*& y) {
  if (f.failed) return Step::False;
  switch (f.a.kind) {
    case Kind::List:
      if (f.i == f.a.list().size()) return Step::True;
      x = &f.a.list()[f.i];
      y = &f.b.list()[f.i];
      return Step::Compare;
    case Kind::Pair:
      if (f.i == 2) return Step::True;
      x = &f.a.pair().at(f.i);
      y = &f.b.pair().at(f.i);
      return Step::Compare;
    case Kind::Object: {
      const auto& properties = f.a.object().properties();
      if (f.i == properties.size()) return Step::True;
      const std::string& name = properties[f.i].first;
      x = &properties[f.i].second;
      y = f.index ? indexedProperty(*f.index, f.b.object().properties(), name) : f.b.object().findProperty(name);
      return y ? Step::Compare : Step::False;
    }
    case Kind::Set: {
      if (f.i == f.a.list().size()) return Step::True;
      if (f.index && !f.ready) prepareCandidates(f, f.a.list()[f.i].hashCode());
      size_t k = candidate(f, f.b.list().size());
      if (k == std::string::npos) return Step::False;
      x = &f.a.list()[f.i];
      y = &f.b.list()[k];
      return Step::Compare;
    }
    case Kind::Map: {
      if (f.i == f.a.map().size()) return Step::True;
      if (f.index && !f.ready) prepareCandidates(f, f.a.map()[f.i].first.hashCode());
      size_t k = candidate(f, f.b.map().size());
      if (k == std::string::npos) return Step::False;
      const auto& ea = f.a.map()[f.i];
      const auto& eb = f.b.map()[k];
      x = f.onValue ? &ea.second : &ea.first;
      y = f.onValue ? &eb.second : &eb.first;
      return Step::Compare;
    }
    case Kind::Leaf:
      break;
  }
  return Step::False;
}

// Takes the answer for the pair that `nextPair` gave.
void receive(EqualFrame& f, bool equal) {
  switch (f.a.kind) {
    case Kind::Set:
      if (equal) {
        ++f.i;
        f.j = 0;
        f.ready = false;
      } else {
        ++f.j;
      }
      return;
    case Kind::Map:
      if (equal && !f.onValue) {
        f.onValue = true;
      } else {
        if (equal) {
          ++f.i;
          f.j = 0;
          f.ready = false;
        } else {
          ++f.j;
        }
        f.onValue = false;
      }
      return;
    default:
      if (equal) {
        ++f.i;
      } else {
        f.failed = true;
      }
  }
}

bool nodesEqual(Node a, Node b) {
  WorkStack<EqualFrame> stack;
  PartnerIndexes indexes;
  EqualFrame frame;
  Step first = startEquals(a, b, frame, indexes);
  if (first != Step::Compare) return first == Step::True;
  stack.push(frame);
  for (;;) {
    const ExportedValue* x = nullptr;
    const ExportedValue* y = nullptr;
    Step step = nextPair(stack.top(), x, y);
    if (step == Step::Compare) {
      step = startEquals(nodeOf(*x), nodeOf(*y), frame, indexes);
      if (step == Step::Compare) {
        stack.push(frame);
        continue;
      }
      receive(stack.top(), step == Step::True);
      continue;
    }
    stack.pop();
    if (stack.empty()) return step == Step::True;
    receive(stack.top(), step == Step::True);
  }
}

// ---- Hashes ----

int32_t leafHash(const ExportedValue& v) {
  return std::visit(
      [](const auto& a) -> int32_t {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, VNull>) {
          return 0;
        } else if constexpr (std::is_same_v<T, int64_t>) {
          return int64Hash(a);
        } else if constexpr (std::is_same_v<T, double>) {
          return doubleHash(a);
        } else if constexpr (std::is_same_v<T, bool>) {
          return a ? 1231 : 1237;
        } else if constexpr (std::is_same_v<T, std::string>) {
          return stringHash(a);
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const ExportedValue::BytesValue>>) {
          int32_t h = 1;
          for (uint8_t b : a->bytes) h = hashCombine(h, static_cast<int8_t>(b));
          return h;
        } else if constexpr (std::is_same_v<T, DataSize> || std::is_same_v<T, Duration>) {
          return a.hashCode();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const VRegex>>) {
          return stringHash(a->pattern());
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const Reference>>) {
          return a->hashCode();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const VClass>> ||
                             std::is_same_v<T, std::shared_ptr<const TypeAlias>>) {
          return identityHash(a.get());
        } else {
          return 0;  // composites are hashed by the walk
        }
      },
      v.variant());
}

// One hash in progress: `acc` gathers the children's hashes in the way of the node's kind (31 ×
// h + x in order for lists, a sum for sets, the sum of key XOR value for maps and objects).
struct HashFrame {
  Node node;
  size_t index = 0;  // the next child; a map's children are key 0, value 0, key 1, ...
  uint32_t acc = 0;
  int32_t key = 0;  // maps: the hash of the key whose value comes next
};

size_t childCount(const HashFrame& f) {
  switch (f.node.kind) {
    case Kind::List:
    case Kind::Set:
      return f.node.list().size();
    case Kind::Map:
      return 2 * f.node.map().size();
    case Kind::Object:
      return f.node.object().properties().size();
    case Kind::Pair:
      return 2;
    case Kind::Leaf:
      break;
  }
  return 0;
}

const ExportedValue& child(const HashFrame& f) {
  switch (f.node.kind) {
    case Kind::Map: {
      const auto& entry = f.node.map()[f.index / 2];
      return f.index % 2 ? entry.second : entry.first;
    }
    case Kind::Object:
      return f.node.object().properties()[f.index].second;
    case Kind::Pair:
      return f.node.pair().at(f.index);
    default:
      return f.node.list()[f.index];
  }
}

void addChildHash(HashFrame& f, int32_t h) {
  auto u = static_cast<uint32_t>(h);
  switch (f.node.kind) {
    case Kind::List:
      f.acc = static_cast<uint32_t>(hashCombine(static_cast<int32_t>(f.acc), h));
      break;
    case Kind::Set:
      f.acc += u;
      break;
    case Kind::Map:
      if (f.index % 2 == 0) {
        f.key = h;
      } else {
        f.acc += static_cast<uint32_t>(f.key ^ h);
      }
      break;
    case Kind::Object:
      f.acc += static_cast<uint32_t>(stringHash(f.node.object().properties()[f.index].first) ^ h);
      break;
    case Kind::Pair:
      f.acc = f.index == 0 ? u : static_cast<uint32_t>(hashCombine(static_cast<int32_t>(f.acc), h));
      break;
    case Kind::Leaf:
      break;
  }
  ++f.index;
}

int32_t finishHash(const HashFrame& f) {
  auto acc = static_cast<int32_t>(f.acc);
  if (f.node.kind != Kind::Object) return acc;
  const VObject& o = f.node.object();
  if (!o.isModule()) return hashCombine(31 + o.classInfo().hashCode(), acc);
  const auto& m = static_cast<const VModule&>(o);
  int32_t h = 1;
  h = hashCombine(h, stringHash(m.moduleUri().toString()));
  h = hashCombine(h, stringHash(m.moduleName()));
  h = hashCombine(h, m.classInfo().hashCode());
  return hashCombine(h, acc);
}

HashFrame hashFrame(Node node) { return HashFrame{node, 0, node.kind == Kind::List ? 1u : 0u, 0}; }

int32_t nodeHash(Node root) {
  if (root.kind == Kind::Leaf) return leafHash(root.leaf());
  WorkStack<HashFrame> stack;
  stack.push(hashFrame(root));
  for (;;) {
    HashFrame& f = stack.top();
    if (f.index < childCount(f)) {
      const ExportedValue& c = child(f);
      Node n = nodeOf(c);
      if (n.kind == Kind::Leaf) {
        addChildHash(f, leafHash(c));
      } else {
        stack.push(hashFrame(n));
      }
      continue;
    }
    int32_t h = finishHash(f);
    stack.pop();
    if (stack.empty()) return h;
    addChildHash(stack.top(), h);
  }
}

// ---- Shallow values ----

// Most values are a few levels deep: equality and hashes recurse over them, which costs less than
// the walks above, and hand a part that lies deeper than this on to the walks.
constexpr unsigned kRecursiveDepth = 128;

bool equalAt(const ExportedValue& x, const ExportedValue& y, unsigned depth);
int32_t hashAt(const ExportedValue& v, unsigned depth);

bool objectsEqualAt(const VObject& a, const VObject& b, unsigned depth) {
  if (&a == &b) return true;
  if (!objectHeadersEqual(a, b)) return false;
  const auto& properties = b.properties();
  if (properties.size() > kIndexedWidth) {
    // The first property of each name, as `findProperty` finds it.
    PartnerIndex index(properties.size(), [&](size_t i) { return stringHash(properties[i].first); });
    for (const auto& [name, value] : a.properties()) {
      const ExportedValue* o = indexedProperty(index, properties, name);
      if (!o || !equalAt(value, *o, depth + 1)) return false;
    }
    return true;
  }
  for (const auto& [name, value] : a.properties()) {
    const ExportedValue* o = b.findProperty(name);
    if (!o || !equalAt(value, *o, depth + 1)) return false;
  }
  return true;
}

bool equalAt(const ExportedValue& x, const ExportedValue& y, unsigned depth) {
  if (x.variant().index() != y.variant().index()) return false;
  Node a = nodeOf(x);
  if (a.kind == Kind::Leaf) return leafEquals(x, y);
  Node b = nodeOf(y);
  if (depth >= kRecursiveDepth) return nodesEqual(a, b);
  switch (a.kind) {
    case Kind::List: {
      if (a.list().size() != b.list().size()) return false;
      for (size_t i = 0; i < a.list().size(); ++i)
        if (!equalAt(a.list()[i], b.list()[i], depth + 1)) return false;
      return true;
    }
    case Kind::Set: {
      const ExportedList& others = b.list();
      if (a.list().size() != others.size()) return false;
      if (others.size() > kIndexedWidth) {
        PartnerIndex index(others.size(), [&](size_t i) { return hashAt(others[i], depth + 1); });
        for (const ExportedValue& e : a.list())
          if (!index.find(hashAt(e, depth + 1), [&](size_t i) { return equalAt(e, others[i], depth + 1); }))
            return false;
        return true;
      }
      for (const ExportedValue& e : a.list()) {
        bool found = false;
        for (const ExportedValue& f : others)
          if ((found = equalAt(e, f, depth + 1))) break;
        if (!found) return false;
      }
      return true;
    }
    case Kind::Map: {
      const ExportedMap& others = b.map();
      if (a.map().size() != others.size()) return false;
      auto entriesEqual = [&](const auto& e, const auto& f) {
        return equalAt(e.first, f.first, depth + 1) && equalAt(e.second, f.second, depth + 1);
      };
      if (others.size() > kIndexedWidth) {
        PartnerIndex index(others.size(), [&](size_t i) { return hashAt(others[i].first, depth + 1); });
        for (const auto& e : a.map())
          if (!index.find(hashAt(e.first, depth + 1), [&](size_t i) { return entriesEqual(e, others[i]); }))
            return false;
        return true;
      }
      for (const auto& e : a.map()) {
        bool found = false;
        for (const auto& f : others)
          if ((found = entriesEqual(e, f))) break;
        if (!found) return false;
      }
      return true;
    }
    case Kind::Object:
      return objectsEqualAt(a.object(), b.object(), depth);
    case Kind::Pair:
      return equalAt(a.pair().first(), b.pair().first(), depth + 1) &&
             equalAt(a.pair().second(), b.pair().second(), depth + 1);
    case Kind::Leaf:
      break;
  }
  return false;
}

int32_t objectHashAt(const VObject& o, unsigned depth) {
  uint32_t acc = 0;
  for (const auto& [name, value] : o.properties())
    acc += static_cast<uint32_t>(stringHash(name) ^ hashAt(value, depth + 1));
  HashFrame f = hashFrame({Kind::Object, &o});
  f.acc = acc;
  return finishHash(f);
}

int32_t hashAt(const ExportedValue& v, unsigned depth) {
  Node n = nodeOf(v);
  if (n.kind == Kind::Leaf) return leafHash(v);
  if (depth >= kRecursiveDepth) return nodeHash(n);
  switch (n.kind) {
    case Kind::List: {
      int32_t h = 1;
      for (const ExportedValue& e : n.list()) h = hashCombine(h, hashAt(e, depth + 1));
      return h;
    }
    case Kind::Set: {
      uint32_t h = 0;
      for (const ExportedValue& e : n.list()) h += static_cast<uint32_t>(hashAt(e, depth + 1));
      return static_cast<int32_t>(h);
    }
    case Kind::Map: {
      uint32_t h = 0;
      for (const auto& [key, value] : n.map())
        h += static_cast<uint32_t>(hashAt(key, depth + 1) ^ hashAt(value, depth + 1));
      return static_cast<int32_t>(h);
    }
    case Kind::Object:
      return objectHashAt(n.object(), depth);
    case Kind::Pair:
      return hashCombine(hashAt(n.pair().first(), depth + 1), hashAt(n.pair().second(), depth + 1));
    case Kind::Leaf:
      break;
  }
  return 0;
}

// ---- Texts ----

// A piece of text still to be written: a value, or (value null) literal text.
struct TextTask {
  const ExportedValue* value;
  std::string_view text;
};

void pushText(std::vector<TextTask>& tasks, std::string_view text) { tasks.push_back({nullptr, text}); }
void pushValue(std::vector<TextTask>& tasks, const ExportedValue& v) { tasks.push_back({&v, {}}); }

void appendLeaf(const ExportedValue& v, std::string& out) {
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, VNull>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out += std::to_string(a);
        } else if constexpr (std::is_same_v<T, double>) {
          out += util::floatToString(a);
        } else if constexpr (std::is_same_v<T, bool>) {
          out += a ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::string>) {
          out += a;
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const ExportedValue::BytesValue>>) {
          out += '[';
          for (size_t i = 0; i < a->bytes.size(); ++i) {
            if (i) out += ", ";
            out += std::to_string(a->bytes[i]);
          }
          out += ']';
        } else if constexpr (std::is_same_v<T, DataSize> || std::is_same_v<T, Duration>) {
          out += a.toString();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const VRegex>> ||
                             std::is_same_v<T, std::shared_ptr<const VClass>> ||
                             std::is_same_v<T, std::shared_ptr<const TypeAlias>> ||
                             std::is_same_v<T, std::shared_ptr<const Reference>>) {
          out += a->toString();
        }
      },
      v.variant());
}

// Writes the opening of the composite and queues the rest, last piece first.
void openNode(Node n, const std::string* objectPrefix, std::string& out, std::vector<TextTask>& tasks) {
  switch (n.kind) {
    case Kind::List:
    case Kind::Set: {
      const ExportedList& elements = n.list();
      out += '[';
      pushText(tasks, "]");
      for (size_t i = elements.size(); i-- > 0;) {
        pushValue(tasks, elements[i]);
        if (i) pushText(tasks, ", ");
      }
      return;
    }
    case Kind::Map: {
      const ExportedMap& entries = n.map();
      out += '{';
      pushText(tasks, "}");
      for (size_t i = entries.size(); i-- > 0;) {
        pushValue(tasks, entries[i].second);
        pushText(tasks, "=");
        pushValue(tasks, entries[i].first);
        if (i) pushText(tasks, ", ");
      }
      return;
    }
    case Kind::Object: {
      const VObject& o = n.object();
      if (objectPrefix) {
        out += *objectPrefix;
        out += ' ';
      }
      out += "{ ";
      pushText(tasks, " }");
      const auto& properties = o.properties();
      for (size_t i = properties.size(); i-- > 0;) {
        pushValue(tasks, properties[i].second);
        pushText(tasks, " = ");
        pushText(tasks, properties[i].first);
        if (i) pushText(tasks, "; ");
      }
      return;
    }
    case Kind::Pair: {
      const Pair& p = n.pair();
      out += "Pair(";
      pushText(tasks, ")");
      pushValue(tasks, p.second());
      pushText(tasks, ", ");
      pushValue(tasks, p.first());
      return;
    }
    case Kind::Leaf:
      appendLeaf(n.leaf(), out);
      return;
  }
}

// The text of an object as its `toString` has it: the module name or the class's display name first.
std::string objectPrefix(const VObject& o) {
  if (o.isModule()) return static_cast<const VModule&>(o).moduleName();
  return o.classInfo().getDisplayName();
}

std::string nodeText(Node root, const std::string* rootPrefix) {
  std::string out;
  std::vector<TextTask> tasks;
  openNode(root, rootPrefix, out, tasks);
  std::string prefix;
  while (!tasks.empty()) {
    TextTask t = tasks.back();
    tasks.pop_back();
    if (!t.value) {
      out += t.text;
      continue;
    }
    Node n = nodeOf(*t.value);
    if (n.kind == Kind::Object) {
      prefix = objectPrefix(n.object());
      openNode(n, &prefix, out, tasks);
    } else {
      openNode(n, nullptr, out, tasks);
    }
  }
  return out;
}

// ---- Destruction ----

// A composite frees what it holds as usual (recursively) down to a fixed depth; below that, the
// values it held that hold composites themselves wait in a list, and the destruction at that
// depth frees them one at a time: freeing one may add its own.
constexpr unsigned kRecursiveRelease = 200;
thread_local unsigned releaseDepth = 0;
thread_local std::vector<ExportedValue>* pendingRelease = nullptr;

bool holdsComposite(const ExportedValue& v) {
  switch (v.variant().index()) {
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 16:
      return true;
    default:
      return false;
  }
}
static_assert(std::is_same_v<std::variant_alternative_t<16, ExportedValue::Variant>, std::shared_ptr<const Reference>>);

// `clear` frees the dying composite's values; `each` calls its argument with each of them.
template <class Clear, class Each>
void releaseChildren(Clear&& clear, Each&& each) {
  if (releaseDepth < kRecursiveRelease) {
    ++releaseDepth;
    clear();
    --releaseDepth;
    return;
  }
  auto defer = [](ExportedValue& v) {
    if (holdsComposite(v)) pendingRelease->push_back(std::move(v));
  };
  if (pendingRelease) {
    each(defer);
    return;
  }
  std::vector<ExportedValue> pending;
  pendingRelease = &pending;
  each(defer);
  while (!pending.empty()) {
    ExportedValue v = std::move(pending.back());
    pending.pop_back();
  }
  pendingRelease = nullptr;
}

}  // namespace

ExportedValue::ListValue::~ListValue() {
  releaseChildren([&] { elements.clear(); }, [&](auto&& defer) {
    for (ExportedValue& v : elements) defer(v);
  });
}

ExportedValue::SetValue::~SetValue() {
  releaseChildren([&] { elements.clear(); }, [&](auto&& defer) {
    for (ExportedValue& v : elements) defer(v);
  });
}

ExportedValue::MapValue::~MapValue() {
  releaseChildren([&] { entries.clear(); }, [&](auto&& defer) {
    for (auto& [key, value] : entries) {
      defer(key);
      defer(value);
    }
  });
}

bool ExportedValue::operator==(const ExportedValue& o) const { return equalAt(*this, o, 0); }

int32_t ExportedValue::hashCode() const { return hashAt(*this, 0); }

std::string ExportedValue::toString() const {
  Node n = nodeOf(*this);
  if (n.kind != Kind::Object) return nodeText(n, nullptr);
  std::string prefix = objectPrefix(n.object());
  return nodeText(n, &prefix);
}

VObject::VObject(std::shared_ptr<const VClassInfo> classInfo, Properties properties)
    : classInfo_(std::move(classInfo)), properties_(std::move(properties)) {
  if (!classInfo_) throw std::invalid_argument("classInfo");
}

const ExportedValue* VObject::findProperty(const std::string& name) const {
  for (const auto& [n, v] : properties_)
    if (n == name) return &v;
  return nullptr;
}

std::string VObject::availableNames() const {
  std::string out = "[";
  for (size_t i = 0; i < properties_.size(); ++i) out += (i ? ", " : "") + properties_[i].first;
  return out + "]";
}

const ExportedValue& VObject::getProperty(const std::string& name) const {
  if (const ExportedValue* v = findProperty(name)) return *v;
  throw NoSuchPropertyException("Object of type `" + classInfo_->qualifiedName() + "` does not have a property named `" +
                                name + "`. Available properties: " + availableNames());
}

VObject::~VObject() {
  releaseChildren([&] { properties_.clear(); }, [&](auto&& defer) {
    for (auto& property : properties_) defer(property.second);
  });
}

std::string VObject::render(const std::string* prefix) const { return nodeText({Kind::Object, this}, prefix); }

std::string VObject::toString() const {
  std::string name = classInfo_->getDisplayName();
  return render(&name);
}

int32_t VObject::hashCode() const { return objectHashAt(*this, 0); }

bool VObject::equals(const VObject& other) const { return objectsEqualAt(*this, other, 0); }

VModule::VModule(util::Uri moduleUri, std::string moduleName, std::shared_ptr<const VClassInfo> classInfo,
                 Properties properties)
    : VObject(std::move(classInfo), std::move(properties)),
      moduleUri_(std::move(moduleUri)),
      moduleName_(std::move(moduleName)) {}

const ExportedValue& VModule::getProperty(const std::string& name) const {
  if (const ExportedValue* v = findProperty(name)) return *v;
  throw NoSuchPropertyException("Module `" + moduleName_ + "` does not have a property named `" + name +
                                "`. Available properties: " + availableNames());
}

bool VModule::equals(const VObject& other) const { return objectsEqualAt(*this, other, 0); }

int32_t VModule::hashCode() const { return objectHashAt(*this, 0); }

const ExportedValue& Pair::at(size_t index) const {
  if (index > 1) throw std::out_of_range("Pair only has two elements.");
  return elements_[index];
}

Pair::~Pair() {
  releaseChildren([&] { elements_ = {}; }, [&](auto&& defer) {
    for (ExportedValue& v : elements_) defer(v);
  });
}

bool Pair::operator==(const Pair& o) const { return equalAt(first(), o.first(), 1) && equalAt(second(), o.second(), 1); }

int32_t Pair::hashCode() const { return hashCombine(hashAt(first(), 1), hashAt(second(), 1)); }

std::string Pair::toString() const { return nodeText({Kind::Pair, this}, nullptr); }

Reference::Reference(std::shared_ptr<const VObject> domain, ExportedValue data,
                     std::vector<std::shared_ptr<const VObject>> path, VTypePtr referentType)
    : domain_(std::move(domain)),
      data_(std::move(data)),
      path_(std::move(path)),
      referentType_(referentType ? std::move(referentType) : VType::UNKNOWN()) {
  if (!domain_) throw std::invalid_argument("domain");
}

Reference::~Reference() {
  releaseChildren(
      [&] {
        domain_.reset();
        data_ = ExportedValue();
      },
      [&](auto&& defer) {
    ExportedValue domain(std::move(domain_));
    defer(domain);
    defer(data_);
  });
}

bool Reference::operator==(const Reference& o) const {
  if (!domain_->equals(*o.domain_) || !(data_ == o.data_) || path_.size() != o.path_.size()) return false;
  for (size_t i = 0; i < path_.size(); ++i)
    if (!path_[i]->equals(*o.path_[i])) return false;
  return referentType_->equals(*o.referentType_);
}

int32_t Reference::hashCode() const {
  int32_t pathHash = 1;
  for (const auto& access : path_) pathHash = hashCombine(pathHash, access->hashCode());
  return hashCombine(hashCombine(hashCombine(domain_->hashCode(), data_.hashCode()), pathHash), referentType_->hashCode());
}

std::string Reference::toString() const {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<uint32_t>(hashCode()));
  return std::string("org.vyl.core.Reference@") + hex;
}

}  // namespace vyl::core
