// `ImportGraphUtils`: the import cycles of an import graph, found by a depth-first walk from each module.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "core/util/uri.h"

namespace vyl::core::util {

class ImportGraphUtils {
 public:
  ImportGraphUtils() = delete;
  // Module URI to the URIs it imports, both in URI order (the `imports` of an import graph).
  using Imports = std::map<Uri, std::set<Uri>>;

  // Each cycle once, as the modules along it from its start; a walk gives up on a module as
  // soon as it meets a module already on its path other than the start.
  static std::vector<std::vector<Uri>> findImportCycles(const Imports& imports);
};

}  // namespace vyl::core::util
