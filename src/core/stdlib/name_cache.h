// `NameCache`: the text a renderer writes for a property name, made once per name and call.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/runtime/identifier.h"

namespace vyl::core::stdlib {

// The objects of one listing mostly share their property names, so a renderer formats each
// name (quoting, escaping, the separator after it) once and appends the remembered text after
// that. A table by name address with a few probes per name: two names of one object that
// shared a slot would otherwise evict each other on every object.
class NameCache {
 public:
  // The text for `name`; `make(text)` fills it on a miss.
  template <class Make>
  const std::string& get(const runtime::Identifier* name, Make&& make) {
    size_t home = slotOf(name);
    for (size_t k = 0; k < kProbes; ++k) {
      Entry& e = entries_[(home + k) & (kSize - 1)];
      if (e.name == name) return e.text;
      if (e.name == nullptr) return fill(e, name, make);
    }
    return fill(entries_[home], name, make);  // all taken: the home slot changes hands
  }

 private:
  static constexpr size_t kSize = 256;
  static constexpr size_t kProbes = 4;
  struct Entry {
    const runtime::Identifier* name = nullptr;
    std::string text;
  };

  static size_t slotOf(const runtime::Identifier* name) {
    // Fibonacci hashing spreads addresses that differ only in a few middle bits.
    uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<size_t>(h >> 56);  // the top eight bits: one of 256 slots
  }

  template <class Make>
  static const std::string& fill(Entry& e, const runtime::Identifier* name, Make& make) {
    e.name = nullptr;
    e.text.clear();
    make(e.text);
    e.name = name;
    return e.text;
  }

  std::array<Entry, kSize> entries_;
};

}  // namespace vyl::core::stdlib
