// `NameCache`: the text a renderer writes for a property name, made once per name and call.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/runtime/identifier.h"

namespace vyl::core::stdlib {

// The objects of one listing mostly share their property names, so a renderer formats each
// name (quoting, escaping, the separator after it) once and appends the remembered text after
// that. A direct-mapped table by name address: a collision only costs a second formatting.
class NameCache {
 public:
  // The text for `name`; `make(text)` fills it on a miss.
  template <class Make>
  const std::string& get(const runtime::Identifier* name, Make&& make) {
    Entry& e = entries_[(reinterpret_cast<uintptr_t>(name) >> 4) & (kSize - 1)];
    if (e.name != name) {
      e.name = nullptr;
      e.text.clear();
      make(e.text);
      e.name = name;
    }
    return e.text;
  }

 private:
  static constexpr size_t kSize = 256;
  struct Entry {
    const runtime::Identifier* name = nullptr;
    std::string text;
  };
  std::array<Entry, kSize> entries_;
};

}  // namespace vyl::core::stdlib
