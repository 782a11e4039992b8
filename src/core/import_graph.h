// `ImportGraph` (which modules import which, and where each was read from) and `Analyzer`, the host-side import analysis.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/evaluator_builder.h"
#include "core/util/uri.h"

namespace vyl::core {

struct ImportGraph {
  struct Import {
    util::Uri uri;
    bool operator==(const Import& o) const { return uri == o.uri; }
    bool operator<(const Import& o) const { return uri.compareTo(o.uri) < 0; }
    std::string toString() const { return "Import[uri=" + uri.toString() + "]"; }
  };
  struct UriLess {
    bool operator()(const util::Uri& a, const util::Uri& b) const { return a.compareTo(b) < 0; }
  };

  std::map<util::Uri, std::set<Import>, UriLess> imports;
  std::map<util::Uri, util::Uri, UriLess> resolvedImports;

  bool operator==(const ImportGraph& o) const { return imports == o.imports && resolvedImports == o.resolvedImports; }
  std::string toString() const;
};

// Analyses imports in a short-lived context of its own, without evaluating anything.
class Analyzer {
 public:
  Analyzer(StackFrameTransformer frameTransformer, bool color, std::shared_ptr<SecurityManager> securityManager,
           std::vector<std::shared_ptr<module::ModuleKeyFactory>> moduleKeyFactories,
           std::optional<std::filesystem::path> moduleCacheDir, std::optional<DeclaredDependencies> projectDependencies,
           std::shared_ptr<http::HttpClient> httpClient, runtime::TraceMode traceMode);

  // The graph of the given absolute module URIs; failures are `VylException`s.
  ImportGraph importGraph(const std::vector<util::Uri>& moduleUris);

 private:
  StackFrameTransformer frameTransformer_;
  bool color_;
  std::shared_ptr<SecurityManager> securityManager_;
  std::vector<std::shared_ptr<module::ModuleKeyFactory>> moduleKeyFactories_;
  std::optional<std::filesystem::path> moduleCacheDir_;
  std::optional<DeclaredDependencies> projectDependencies_;
  std::shared_ptr<http::HttpClient> httpClient_;
  runtime::TraceMode traceMode_;
};

}  // namespace vyl::core
