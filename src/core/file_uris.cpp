// File URIs of paths.
#include "core/file_uris.h"

#include <system_error>

#include "core/util/io_utils.h"

namespace vyl::core {

// Builds the URI from a path string with forward slashes, first joining a relative path to the
// working directory: `a/b` under `/w` gives `/w/a/b`.
util::Uri fileUriOf(const std::filesystem::path& path) {
  std::filesystem::path absolute = path.is_absolute() ? path : util::IoUtils::getCurrentWorkingDir() / path;
  std::string text = util::IoUtils::toNormalizedPathString(absolute);
  std::error_code ec;
  // The error-code overload makes a path that cannot be examined count as no directory instead of
  // throwing.
  if (!text.ends_with('/') && std::filesystem::is_directory(absolute, ec)) text += '/';
  if (!text.starts_with('/')) text.insert(text.begin(), '/');  // a drive letter: "/C:/..."
  return util::Uri::fromComponents("file", std::nullopt, std::string(), -1, text, std::nullopt, std::nullopt);
}

}  // namespace vyl::core
