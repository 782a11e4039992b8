// `SecurityManagers`: the standard security manager (allow-lists, trust levels, root directory), its builder and defaults.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unicode/regex.h>

#include "core/security_manager.h"
#include "core/util/uri.h"

namespace vyl::core {

// An allow-list entry: a regular expression (the language's dialect) matched at the start of
// a URI's text.
class UriPattern {
 public:
  // Throws std::invalid_argument with the regular-expression engine's message.
  static UriPattern compile(const std::string& text);
  // "\Q" text "\E": matches exactly the text.
  static std::string quote(const std::string& text);

  const std::string& text() const { return text_; }
  // Whether the pattern matches a prefix of `text`.
  bool matchesPrefix(const std::string& text) const;
  bool operator==(const UriPattern& other) const { return text_ == other.text_; }

 private:
  std::string text_;
  std::shared_ptr<const icu::RegexPattern> pattern_;
  bool literal_ = false;  // no metacharacters: a plain prefix test, no matcher per check
};

namespace SecurityManagers {

using TrustLevels = std::function<int(const util::Uri&)>;

// The nine module patterns and the seven resource patterns every command starts from.
const std::vector<UriPattern>& defaultAllowedModules();
const std::vector<UriPattern>& defaultAllowedResources();
// By scheme: repl 40; file 30 (10 with a host); jar 20 for "nested:", else that of the inner
// URI; modulepath 20; vyl 0; any other 10.
int getDefaultTrustLevel(const util::Uri& uri);

class Standard final : public SecurityManager {
 public:
  // `rootDir` must already be normalised (see `normalizePath`).
  Standard(std::vector<UriPattern> allowedModules, std::vector<UriPattern> allowedResources, TrustLevels trustLevels,
           std::optional<std::filesystem::path> rootDir);

  void checkResolveModule(const util::Uri& uri) override;
  void checkImportModule(const util::Uri& importing, const util::Uri& imported) override;
  void checkResolveResource(const util::Uri& uri) override;
  void checkReadResource(const util::Uri& uri) override;
  std::optional<std::filesystem::path> resolveSecurePath(const util::Uri& uri, bool isResource) override;

  // Absent stays absent; an existing path becomes its real path, any other its absolute form.
  static std::optional<std::filesystem::path> normalizePath(const std::optional<std::filesystem::path>& path);

  const std::vector<UriPattern>& allowedModules() const { return allowedModules_; }
  const std::vector<UriPattern>& allowedResources() const { return allowedResources_; }
  const std::optional<std::filesystem::path>& rootDir() const { return rootDir_; }

 private:
  void checkRead(const util::Uri& uri, const std::vector<UriPattern>& patterns, bool isResource);
  void checkIsUnderRootDir(const util::Uri& uri, bool isResource);
  void doCheckIsUnderRootDir(const std::filesystem::path& path, const util::Uri& uri, bool isResource);

  std::vector<UriPattern> allowedModules_;
  std::vector<UriPattern> allowedResources_;
  TrustLevels trustLevels_;
  std::optional<std::filesystem::path> rootDir_;
};

// A `Standard` over the given lists and trust levels; the root directory is normalised first.
std::shared_ptr<Standard> standard(std::vector<UriPattern> allowedModules, std::vector<UriPattern> allowedResources,
                                   TrustLevels trustLevels, const std::optional<std::filesystem::path>& rootDir);
// The default lists and trust levels, no root directory.
std::shared_ptr<Standard> defaultManager();

class StandardBuilder {
 public:
  StandardBuilder& setAllowedModules(std::vector<UriPattern> patterns);
  StandardBuilder& setAllowedResources(std::vector<UriPattern> patterns);
  StandardBuilder& setRootDir(std::optional<std::filesystem::path> rootDir);
  // "No security manager set." (std::logic_error) when both lists are empty.
  std::shared_ptr<Standard> build() const;

 private:
  std::vector<UriPattern> allowedModules_;
  std::vector<UriPattern> allowedResources_;
  std::optional<std::filesystem::path> rootDir_;
};

// Whether `path` starts with `prefix`, compared element by element.
bool pathStartsWith(const std::filesystem::path& path, const std::filesystem::path& prefix);

}  // namespace SecurityManagers

}  // namespace vyl::core
