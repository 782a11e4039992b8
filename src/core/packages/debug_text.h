// The pieces of the packages' debug text forms: absent values as "null", lists as "[a, b]".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/packages/package_services.h"
#include "core/util/uri.h"

namespace vyl::core::packages::debug {

inline std::string orNull(const std::optional<std::string>& text) { return text ? *text : std::string("null"); }
inline std::string orNull(const std::optional<util::Uri>& uri) { return uri ? uri->toString() : std::string("null"); }

// `text(item)` of each item, separated by a comma and a blank, in brackets.
template <class T, class Text>
std::string list(const std::vector<T>& items, Text text) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += text(items[i]);
  }
  return out + "]";
}

inline std::string list(const std::vector<std::string>& items) {
  return list(items, [](const std::string& s) { return s; });
}

// "{name=RemoteDependency{...}, ...}" in declaration order.
inline std::string remoteDependencies(const RemoteDependencies& dependencies) {
  std::string out = "{";
  for (size_t i = 0; i < dependencies.size(); ++i)
    out += (i ? ", " : "") + dependencies[i].first + "=" + dependencies[i].second.toDependency().toString();
  return out + "}";
}

}  // namespace vyl::core::packages::debug
