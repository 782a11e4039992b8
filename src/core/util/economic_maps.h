// Helpers over insertion-ordered hash maps and sets: the member tables and caches of objects.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

namespace vyl::core::util {

// An insertion-ordered map: entries stay in the order their keys were first put, and putting a
// present key replaces its value in place. Entries are stored contiguously (a vector, not the
// library's default deque), so an empty map allocates nothing and small maps stay compact.
// Pointers to values are valid until the next put.
template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
using EconomicMap = tsl::ordered_map<K, V, Hash, Eq, std::allocator<std::pair<K, V>>, std::vector<std::pair<K, V>>, std::uint32_t>;

// An insertion-ordered set with the same storage.
template <class E, class Hash = std::hash<E>, class Eq = std::equal_to<E>>
using EconomicSet = tsl::ordered_set<E, Hash, Eq, std::allocator<E>, std::vector<E>, std::uint32_t>;

// A cursor over a map's entries in insertion order: advance, then read the current key and value.
template <class Map>
class MapCursor {
 public:
  explicit MapCursor(const Map& map) noexcept : next_(map.begin()), end_(map.end()) {}
  bool advance() {
    if (next_ == end_) return false;
    current_ = next_++;
    return true;
  }
  const typename Map::key_type& getKey() const { return current_->first; }
  const typename Map::mapped_type& getValue() const { return current_->second; }

 private:
  typename Map::const_iterator next_;
  typename Map::const_iterator end_;
  typename Map::const_iterator current_;
};

struct EconomicMaps {
  template <class Map>
  static Map create() {
    return Map();
  }
  // Sized for capacity entries; below 5 nothing is allocated up front.
  template <class Map>
  static Map create(std::int32_t capacity) {
    Map map;
    if (capacity >= 5) map.reserve(static_cast<typename Map::size_type>(capacity));
    return map;
  }
  // The four entries put in argument order.
  template <class Map>
  static Map of(typename Map::key_type k1, typename Map::mapped_type v1, typename Map::key_type k2,
                typename Map::mapped_type v2, typename Map::key_type k3, typename Map::mapped_type v3,
                typename Map::key_type k4, typename Map::mapped_type v4) {
    Map map;
    put(map, std::move(k1), std::move(v1));
    put(map, std::move(k2), std::move(v2));
    put(map, std::move(k3), std::move(v3));
    put(map, std::move(k4), std::move(v4));
    return map;
  }
  // The value for key, or null when key is absent.
  template <class Map>
  static const typename Map::mapped_type* get(const Map& map, const typename Map::key_type& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
  }
  template <class Map>
  static bool containsKey(const Map& map, const typename Map::key_type& key) {
    return map.find(key) != map.end();
  }
  // Puts the entry (a present key keeps its position); the previous value, or nothing for a new key.
  template <class Map>
  static std::optional<typename Map::mapped_type> put(Map& map, typename Map::key_type key, typename Map::mapped_type value) {
    auto it = map.find(key);
    if (it == map.end()) {
      map.emplace(std::move(key), std::move(value));
      return std::nullopt;
    }
    return std::exchange(it.value(), std::move(value));
  }
  // Puts every entry of source, in source's order, with the rule of put.
  template <class Map>
  static void putAll(Map& target, const Map& source) {
    for (const auto& [key, value] : source) target.insert_or_assign(key, value);
  }
  template <class Map>
  static std::int32_t size(const Map& map) {
    return static_cast<std::int32_t>(map.size());
  }
  template <class Map>
  static MapCursor<Map> getEntries(const Map& map) {
    return MapCursor<Map>(map);
  }
  // The same entries, in any order: equal sizes, and each key of a present in b with a value eq accepts.
  template <class Map, class ValueEq = std::equal_to<typename Map::mapped_type>>
  static bool equals(const Map& a, const Map& b, ValueEq eq = {}) {
    if (&a == &b) return true;
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
      auto it = b.find(key);
      if (it == b.end() || !eq(it->second, value)) return false;
    }
    return true;
  }
};

struct EconomicSets {
  template <class Set>
  static Set create() {
    return Set();
  }
  // Adds element at the end unless an equal one is present; true when it was added.
  template <class Set>
  static bool add(Set& set, typename Set::value_type element) {
    return set.insert(std::move(element)).second;
  }
};

}  // namespace vyl::core::util
