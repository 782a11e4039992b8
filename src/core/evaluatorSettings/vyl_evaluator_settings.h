// `VylEvaluatorSettings`: the evaluator settings of a `vyl:EvaluatorSettings` object (project files, user settings), with `Http` and `Proxy`.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/evaluatorSettings/color.h"
#include "core/evaluatorSettings/external_reader.h"
#include "core/exported_values.h"
#include "core/runtime/module_loading_services.h"
#include "core/security_managers.h"
#include "core/util/uri.h"

namespace vyl::core::evaluatorSettings {

using TraceMode = runtime::TraceMode;

struct Proxy {
  std::optional<util::Uri> address;
  std::optional<std::vector<std::string>> noProxy;

  // None for null; an address that is no URI is the "invalidUri" error (VylException).
  static std::optional<Proxy> parse(const ExportedValue& input);
  bool operator==(const Proxy&) const = default;
  std::string toString() const;
};

struct Http {
  using Headers = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>>;

  std::optional<Proxy> proxy;
  std::optional<std::map<util::Uri, util::Uri>> rewrites;
  std::optional<Headers> headers;  // glob to header name to values, in declaration order

  static std::optional<Http> parse(const ExportedValue& input);
  static std::optional<std::map<util::Uri, util::Uri>> parseHttpRewrites(const ExportedValue& input);
  static std::optional<Headers> parseHttpHeaders(const ExportedValue& input);
  bool operator==(const Http&) const = default;
  std::string toString() const;
};

// Every component may be absent: the settings object does not set it.
struct VylEvaluatorSettings {
  std::optional<std::map<std::string, std::string>> externalProperties;
  std::optional<std::map<std::string, std::string>> env;
  std::optional<std::vector<UriPattern>> allowedModules;
  std::optional<std::vector<UriPattern>> allowedResources;
  std::optional<Color> color;
  std::optional<bool> noCache;
  std::optional<std::filesystem::path> moduleCacheDir;
  std::optional<std::vector<std::filesystem::path>> modulePath;
  std::optional<Duration> timeout;
  std::optional<std::filesystem::path> rootDir;
  std::optional<Http> http;
  std::optional<std::map<std::string, ExternalReader>> externalModuleReaders;
  std::optional<std::map<std::string, ExternalReader>> externalResourceReaders;
  std::optional<TraceMode> traceMode;

  // From the exported object; not an object is the internal error "Unreachable code.".
  static VylEvaluatorSettings parse(const ExportedValue& input);
  static ExternalReader parseExternalReader(const ExportedValue& input);

  // The module path and the external readers take no part.
  bool operator==(const VylEvaluatorSettings& o) const;
  std::string toString() const;
};

}  // namespace vyl::core::evaluatorSettings
