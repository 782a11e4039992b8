// `ModuleLoadingServices`: what the AST builder and the import, read and trace nodes need from
// module loading and the evaluator's settings, behind one interface that the evaluation context
// implements (`ContextServices`).
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <set>
#include <utility>
#include <vector>
#include <string>
#include <string_view>

#include "core/runtime/value.h"
#include "core/stack_frame.h"
#include "core/util/uri.h"

namespace vyl::core::ast {
class VylNode;
}

namespace vyl::core::runtime {

class VmTyped;

enum class TraceMode : uint8_t { COMPACT, PRETTY };

// How resolving an import or resource URI failed; the caller turns it into its own error.
class UriResolutionError : public std::exception {
 public:
  enum class Kind : uint8_t {
    FileNotFound,   // a triple-dot search found nothing
    InvalidSyntax,  // `detail` is the parser's reason, possibly empty
    Io,             // `detail` is the failure's message
    Security,       // `detail` is the refusal's message
    PackageLoad,    // `detail` is the package error's message
  };
  UriResolutionError(Kind kind, std::string detail, std::exception_ptr cause = nullptr)
      : kind_(kind), detail_(std::move(detail)), cause_(std::move(cause)) {}
  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  const char* what() const noexcept override { return detail_.c_str(); }
  // The failure this error stands for (an I/O error, for `Io`), so that a report names that
  // failure as the cause, not this wrapper; `fallback` when there is none.
  std::exception_ptr causeOr(std::exception_ptr fallback) const { return cause_ ? cause_ : fallback; }

 private:
  Kind kind_;
  std::string detail_;
  std::exception_ptr cause_;
};

class ModuleLoadingServices {
 public:
  virtual ~ModuleLoadingServices() = default;

  // The absolute URI of `text` (an import or resource URI as written) in the module of URI
  // `moduleUri`; relative references, triple-dot paths and dependency notation are resolved
  // against it. A result without a scheme is returned as such (the caller reports it). Throws
  // `UriResolutionError`, or a `VmException` for an evaluation error of the resolution.
  virtual std::string resolveUri(const std::string& moduleUri, std::u16string_view text) = 0;
  // Fails with the module resolver's error (`noModuleLoaderRegistered`, ...) when no module
  // loader serves the absolute URI's scheme; located at `node` when there is one.
  virtual void checkModuleUri(const std::string& uri, const ast::VylNode* node) = 0;
  // The module object of `uri`, loaded, built and initialised on its first request; a failed
  // load fails the same way on every request. `importingModuleUri` is checked against the
  // security manager's trust levels.
  virtual VmTyped* loadModule(const std::string& importingModuleUri, const std::string& uri,
                              const ast::VylNode* importingNode) = 0;
  // The matches of an `import*` or `read*` pattern (an absolute URI) in the module `moduleUri`:
  // key text to absolute URI, in the order the expansion gives them.
  virtual std::vector<std::pair<std::string, std::string>> resolveGlob(const std::string& moduleUri,
                                                                        const std::string& patternUri,
                                                                        std::u16string_view pattern, bool isModule,
                                                                        const ast::VylNode* node) = 0;
  // The resource at an absolute URI: a String for `env:` and `prop:`, else a `Resource`
  // object; absent when the reader has no such resource. Read at most once per context.
  virtual Value readResource(const std::string& uri, const ast::VylNode* node) = 0;

  // The import graph of modules given by absolute URIs: each module is resolved, read and
  // parsed, never evaluated, and its imports are followed transitively. Maps and sets are in
  // URI order. Failures of reading, security and packages pass as such; the errors of the
  // analysis itself are evaluation errors. Until the context's analyzer exists this is an
  // internal error that says so.
  struct ImportGraph {
    std::map<util::Uri, std::set<util::Uri>> imports;  // module to the modules it imports
    std::map<util::Uri, util::Uri> resolvedImports;     // module as written to where it was read from
  };
  virtual ImportGraph analyzeImports(const std::vector<util::Uri>& moduleUris, const ast::VylNode* node);

  virtual TraceMode traceMode() const = 0;
  // The evaluator's logger.
  virtual void trace(const std::string& message, const StackFrame& frame) = 0;
  virtual void warn(const std::string& message, const StackFrame& frame) = 0;

  // The services of the evaluation on this thread, or null.
  static ModuleLoadingServices* current();
  // Makes `services` current on this thread for the scope's lifetime.
  class Scope {
   public:
    explicit Scope(ModuleLoadingServices* services);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    ModuleLoadingServices* previous_;
  };
};

}  // namespace vyl::core::runtime
