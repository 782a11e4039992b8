// The depth-first import-cycle search.
#include "core/util/import_graph_utils.h"

#include <algorithm>

namespace vyl::core::util {

namespace {
// `path` runs from the start module to `current`. On true it is left holding the whole cycle; on
// false it is back as the caller passed it.
bool doFindCycle(const Uri& current, const ImportGraphUtils::Imports& imports, std::vector<Uri>& path) {
  auto it = imports.find(current);
  if (it == imports.end()) return false;
  const Uri start = path.front();  // a copy: the path grows below
  for (const Uri& imported : it->second) {
    // Must precede the next test, because the start is itself on the path. If a and b import each
    // other, {a, b} is complete here.
    if (imported == start) return true;
    if (std::find(path.begin(), path.end(), imported) != path.end()) return false;
    path.push_back(imported);
    if (doFindCycle(imported, imports, path)) return true;
    path.pop_back();
  }
  return false;
}
}  // namespace

std::vector<std::vector<Uri>> ImportGraphUtils::findImportCycles(const Imports& imports) {
  std::vector<std::vector<Uri>> cycles;
  for (const auto& [uri, ignored] : imports) {
    // Without this skip, the cycle {a, b} would be found again from b as {b, a}.
    bool onCycle = std::any_of(cycles.begin(), cycles.end(),
                               [&](const auto& cycle) { return std::find(cycle.begin(), cycle.end(), uri) != cycle.end(); });
    if (onCycle) continue;
    std::vector<Uri> path{uri};
    if (doFindCycle(uri, imports, path)) cycles.push_back(std::move(path));
  }
  return cycles;
}

}  // namespace vyl::core::util
