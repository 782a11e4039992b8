// The current release record, assembled from the facts the build records.
#include "core/release.h"

#include "vyl/build_info.h"

namespace vyl::core {

const Release& Release::current() {
  static const Release release = [] {
    Release r;
    r.version = build::version;
    r.os = std::string(build::osName) + " " + build::osVersion;
    r.flavor = "native";
    r.versionInfo = "Vyl " + r.version + " (" + r.os + ", " + r.flavor + ")";
    r.commitId = build::commitId;
    r.sourceCode = {build::sourceHomepage, r.version};
    return r;
  }();
  return release;
}

}  // namespace vyl::core
