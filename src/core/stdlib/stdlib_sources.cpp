// Lookup over the table that the build generates from src/stdlib/*.vyl.
#include "core/stdlib/stdlib_sources.h"

#include <algorithm>
#include <utility>

namespace vyl::stdlib_embedded {
// Gives access to the standard module sources embedded in the program, either one source by exact
// name or the list of all names. The results are views into the embedded table, so nothing is
// copied.
extern const std::pair<std::string_view, std::string_view> modules[];
extern const unsigned moduleCount;
}  // namespace vyl::stdlib_embedded

namespace vyl::core::stdlib {

std::optional<std::string_view> stdlibSource(std::string_view name) {
  for (unsigned i = 0; i < stdlib_embedded::moduleCount; ++i) {
    if (stdlib_embedded::modules[i].first == name) return stdlib_embedded::modules[i].second;
  }
  // An unknown name gives no value, which differs from a module whose source is empty.
  return std::nullopt;
}

std::vector<std::string_view> stdlibModuleNames() {
  std::vector<std::string_view> names;
  for (unsigned i = 0; i < stdlib_embedded::moduleCount; ++i) names.push_back(stdlib_embedded::modules[i].first);
  // Sorting makes the result independent of the table's order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vyl::core::stdlib
