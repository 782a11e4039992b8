// `PathResolver`: pure-text POSIX and Windows path joining and normalising for the evaluator-settings module.
#pragma once

#include <string>
#include <string_view>

#include "core/util/uri.h"

namespace vyl::core::util {

// Resolves a settings path against the settings module's directory by the rules of a chosen
// operating system, not the host's. Nothing touches the file system.
class PathResolver {
 public:
  virtual ~PathResolver() = default;
  virtual std::string getRoot(std::string_view path) const = 0;
  virtual char getSeparator() const = 0;
  virtual bool isAbsolute(std::string_view path) const = 0;
  virtual std::string join(std::string_view base, std::string_view path) const = 0;
  // Drops "." and empty parts, cancels "name/..", never climbs above the root, drops a
  // trailing separator.
  virtual std::string normalize(std::string_view path) const;
  virtual std::string uriToPath(const Uri& uri) const = 0;

  // An absolute `path` normalised, else `path` joined to the base URI's path and normalised.
  std::string resolvePath(const Uri& baseUri, std::string_view path) const;

  static const PathResolver& posix();
  static const PathResolver& windows();
};

}  // namespace vyl::core::util
